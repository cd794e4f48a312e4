/*
 * Orders index entries and converts pages between memory and their packed disk form. PackPage and
 * UnpackPage walk the same layout with a stride that depends on the key length, so a change to one
 * needs the same change in the other.
 */
#include "isam/page.h"

#include <algorithm>

namespace zantoria {

int CompareEntry(std::string_view s, int32_t ref, const PageEntry& entry, bool duplicates) {
  size_t n = std::min<size_t>(s.size(), entry.len);
  int c = n == 0 ? 0 : std::memcmp(s.data(), entry.key, n);  // memcmp compares unsigned bytes
  if (c != 0) return c;
  // "AB" sorts before "ABC": equal over two bytes, then the shorter one first.
  if (s.size() != entry.len) return s.size() < entry.len ? -1 : 1;
  if (!duplicates || ref == entry.ref) return 0;
  return ref < entry.ref ? -1 : 1;
}

size_t PackPage(const Page& page, int key_length, uint8_t* out) {
  PutU16(out + kPageCount, page.count);
  PutI32(out + kPageLeft, page.left);
  uint8_t* p = out + kPageEntries;
  const size_t stride = EntrySize(key_length);
  for (int i = 1; i <= page.count; ++i, p += stride) {
    const PageEntry& e = page.e[i];
    PutI32(p + kEntryRef, e.ref);
    PutI32(p + kEntryChild, e.child);
    p[kEntryLength] = e.len;
    // Copies the full key length, not just e.len, so the zeroed tail is written too.
    std::memcpy(p + kEntryKey, e.key, static_cast<size_t>(key_length));
  }
  return kPageEntries + page.count * stride;
}

bool UnpackPage(const uint8_t* in, int key_length, Page* page) {
  uint16_t count = GetU16(in + kPageCount);
  // The count stays 0 until the last entry has passed its checks, so a damaged page never shows
  // partly read entries.
  page->count = 0;
  page->left = GetI32(in + kPageLeft);
  if (count > kMaxPageEntries) return false;
  const uint8_t* p = in + kPageEntries;
  const size_t stride = EntrySize(key_length);
  for (int i = 1; i <= count; ++i, p += stride) {
    PageEntry& e = page->e[i];
    e.ref = GetI32(p + kEntryRef);
    e.child = GetI32(p + kEntryChild);
    e.len = p[kEntryLength];
    // Must precede the copy, since the length byte comes from disk and sets how much is written
    // into e.key.
    if (e.len > key_length) return false;
    std::memcpy(e.key, p + kEntryKey, e.len);
    std::memset(e.key + e.len, 0, kMaxKeyLength - e.len);
  }
  page->count = count;
  return true;
}

}  // namespace zantoria
