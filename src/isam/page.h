// An index page in its in-memory form, and its packing to and from disk
// (docs/index-file.md, "Pages and entries").
//
// On disk a page of a key with length L is a 16-bit entry count, a 32-bit
// leftmost child and `count` entries of L + 9 bytes (reference number,
// child page, length byte, L key bytes). In memory every page uses the same
// entry layout whatever L is, so that entries of every key are moved and
// compared alike. A page has room for one entry more than the 62 a page may
// hold, so that a split can first place the new entry and then cut.
#ifndef ZANTORIA_ISAM_PAGE_H_
#define ZANTORIA_ISAM_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "isam/byte_order.h"
#include "isam/cursor.h"
#include "isam/index_format.h"

namespace zantoria {

// kMaxTreeDepth: see isam/cursor.h; the page's sizes: isam/index_format.h.

struct PageEntry {
  int32_t ref = 0;    // reference number of the data slot
  int32_t child = 0;  // page with the entries between this and the next
  uint8_t len = 0;    // key string length
  uint8_t key[kMaxKeyLength] = {};

  std::string_view Key() const { return {reinterpret_cast<const char*>(key), len}; }
  // Sets the key string; bytes after it are zeroed so that packed pages
  // carry no stale bytes. REQUIRES: s.size() <= kMaxKeyLength.
  void SetKey(std::string_view s) {
    len = static_cast<uint8_t>(s.size());
    std::memcpy(key, s.data(), s.size());
    std::memset(key + s.size(), 0, kMaxKeyLength - s.size());
  }
};

struct Page {
  uint16_t count = 0;
  int32_t left = 0;                  // leftmost child, 0 in a leaf
  PageEntry e[kMaxPageEntries + 2];  // e[1..count]; e[0] unused

  // Child page to the left of entry i (i = 1..count+1): the leftmost
  // child for i = 1, else entry i-1's child.
  int32_t ChildBefore(int i) const { return i <= 1 ? left : e[i - 1].child; }
};

// Compares key string `s` with reference `ref` to `entry` in entry order:
// unsigned bytes over the shorter length, then shorter first, then (keys
// with duplicates only) reference numbers. Returns <0, 0, >0.
int CompareEntry(std::string_view s, int32_t ref, const PageEntry& entry, bool duplicates);

// Packs `page` into `out` (room for PageSizeFor(key_length) bytes) and
// returns the number of meaningful bytes (6 + count * (L + 9)).
size_t PackPage(const Page& page, int key_length, uint8_t* out);

// Unpacks a page read from disk. Returns false when the count is above 62
// or a key string is longer than the key (a damaged page); `page` is then
// left with count 0.
bool UnpackPage(const uint8_t* in, int key_length, Page* page);

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_PAGE_H_
