// Little-endian numbers in the engine's files: every file format of the
// engine stores its words and long words low byte first.
#ifndef ZANTORIA_ISAM_BYTE_ORDER_H_
#define ZANTORIA_ISAM_BYTE_ORDER_H_

#include <cstdint>

namespace zantoria {

inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void PutI32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = u & 0xFF;
  p[1] = (u >> 8) & 0xFF;
  p[2] = (u >> 16) & 0xFF;
  p[3] = u >> 24;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_BYTE_ORDER_H_
