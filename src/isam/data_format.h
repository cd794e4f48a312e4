// The bytes of the data file (.DAT), described in docs/data-file.md: the
// header in slot 0 and the layout of chained records. Only the engine and
// the tests' damage helpers (tests/support/database_damage.h) read these;
// everything else goes through isam/engine.h.
#ifndef ZANTORIA_ISAM_DATA_FORMAT_H_
#define ZANTORIA_ISAM_DATA_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace zantoria {

// A slot is at least as long as the header ("The header").
constexpr int kMinRecordLength = 21;

// The header (docs/data-file.md, "The header"): its size and the offsets
// of its fields in slot 0.
constexpr int kDataHeaderSize = 21;
constexpr size_t kDataHeaderFreeHead = 0;       // int32: first free slot, -1 when none
constexpr size_t kDataHeaderFreeCount = 4;      // int32
constexpr size_t kDataHeaderInUse = 8;          // int32: highest slot handed out
constexpr size_t kDataHeaderRecordLength = 12;  // int32: the slot length S
constexpr size_t kDataHeaderKeys = 16;          // int32: the number of keys
constexpr size_t kDataHeaderModified = 20;      // byte: 1 from a change until the file is closed

// A BBS node's record lock covers the first bytes of the record's slot.
constexpr size_t kRecordLockBytes = 4;

// A free slot (docs/data-file.md, "The free list") holds the next free
// slot in its first 4 bytes.
constexpr size_t kFreeSlotNext = 0;

// Chained records (docs/data-file.md, "Chained records"): the last 6 bytes
// of a slot hold the count of record bytes in it and the next slot; a
// continuation slot starts with the byte 1 and carries its bytes after it.
constexpr size_t kChainTrailerSize = 6;
constexpr uint8_t kContinuationMark = 1;
constexpr size_t kMaxChainedRecordLength = 0xFFFF;
// Where, in a slot of length `s`, the count of record bytes (uint16) and
// the next slot of the chain (int32, 0 at the end) lie, and where the
// record bytes start.
constexpr size_t ChainCountAt(int32_t s) { return static_cast<size_t>(s) - kChainTrailerSize; }
constexpr size_t ChainNextAt(int32_t s) { return ChainCountAt(s) + 2; }
constexpr size_t ChainDataAt(bool main) { return main ? 0 : 1; }
// The record bytes one slot of length `s` carries.
constexpr size_t ChainRoom(int32_t s, bool main) {
  return static_cast<size_t>(s) - kChainTrailerSize - (main ? 0 : 1);
}

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_DATA_FORMAT_H_
