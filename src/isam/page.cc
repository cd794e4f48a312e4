#include "isam/page.h"

#include <algorithm>

namespace zantoria {

int CompareEntry(std::string_view s, int32_t ref, const PageEntry& entry, bool duplicates) {
  size_t n = std::min<size_t>(s.size(), entry.len);
  int c = n == 0 ? 0 : std::memcmp(s.data(), entry.key, n);  // memcmp compares unsigned bytes
  if (c != 0) return c;
  if (s.size() != entry.len) return s.size() < entry.len ? -1 : 1;
  if (!duplicates || ref == entry.ref) return 0;
  return ref < entry.ref ? -1 : 1;
}

size_t PackPage(const Page& page, int key_length, uint8_t* out) {
  PutU16(out, page.count);
  PutI32(out + 2, page.left);
  uint8_t* p = out + 6;
  const size_t stride = static_cast<size_t>(key_length) + 9;
  for (int i = 1; i <= page.count; ++i, p += stride) {
    const PageEntry& e = page.e[i];
    PutI32(p, e.ref);
    PutI32(p + 4, e.child);
    p[8] = e.len;
    std::memcpy(p + 9, e.key, static_cast<size_t>(key_length));
  }
  return 6 + page.count * stride;
}

bool UnpackPage(const uint8_t* in, int key_length, Page* page) {
  uint16_t count = GetU16(in);
  page->count = 0;
  page->left = GetI32(in + 2);
  if (count > kMaxPageEntries) return false;
  const uint8_t* p = in + 6;
  const size_t stride = static_cast<size_t>(key_length) + 9;
  for (int i = 1; i <= count; ++i, p += stride) {
    PageEntry& e = page->e[i];
    e.ref = GetI32(p);
    e.child = GetI32(p + 4);
    e.len = p[8];
    if (e.len > key_length) return false;
    std::memcpy(e.key, p + 9, e.len);
    std::memset(e.key + e.len, 0, kMaxKeyLength - e.len);
  }
  page->count = count;
  return true;
}

}  // namespace zantoria
