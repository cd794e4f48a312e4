// The bytes of the index file (.IX), described in docs/index-file.md: the
// key headers in row 0, the size of a key's pages, and the layout of a page
// and its entries. Only the engine and the tests' damage helpers
// (tests/support/database_damage.h) read these; everything else goes
// through isam/engine.h.
#ifndef ZANTORIA_ISAM_INDEX_FORMAT_H_
#define ZANTORIA_ISAM_INDEX_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zantoria {

constexpr int kMaxKeys = 10;
constexpr int kMaxKeyLength = 35;
constexpr int kMaxPageEntries = 62;
constexpr int kMinPageEntries = 31;

// The key header (docs/index-file.md, "Key header"): 26 bytes at the key's
// offset in row 0.
constexpr int kKeyHeaderSize = 26;
constexpr size_t kKeyHeaderFreeHead = 0;     // int32: first free page, -1 when none
constexpr size_t kKeyHeaderFreeCount = 4;    // int32
constexpr size_t kKeyHeaderInUse = 8;        // int32: highest page handed out
constexpr size_t kKeyHeaderPageSize = 12;    // int32: P, which gives the key length
constexpr size_t kKeyHeaderRoot = 16;        // int32: 0 while the key is empty
constexpr size_t kKeyHeaderDuplicates = 20;  // byte: 1 when equal strings are allowed
constexpr size_t kKeyHeaderSpare = 21;       // byte: not used, kept as read
constexpr size_t kKeyHeaderEntries = 22;     // int32: entries under the key

// A free page (docs/index-file.md, "Key header") holds the next free page
// in its first 4 bytes.
constexpr size_t kFreePageNext = 0;

// A page (docs/index-file.md, "Pages and entries"): a word count, the
// leftmost child and the entries, each a reference, a child page, a length
// byte and the key's L string bytes.
constexpr size_t kPageCount = 0;    // uint16
constexpr size_t kPageLeft = 2;     // int32: leftmost child, 0 in a leaf
constexpr size_t kPageEntries = 6;  // the first entry
constexpr size_t kEntryRef = 0;     // int32
constexpr size_t kEntryChild = 4;   // int32
constexpr size_t kEntryLength = 8;  // byte
constexpr size_t kEntryKey = 9;     // L bytes
constexpr size_t EntrySize(int key_length) { return static_cast<size_t>(key_length) + kEntryKey; }

// Size on disk of a page of a key with length `key_length`.
constexpr int32_t PageSizeFor(int key_length) {
  return static_cast<int32_t>(kPageEntries + kMaxPageEntries * EntrySize(key_length));
}
// The key length whose pages are `page_size` bytes, as a key header gives
// it; nullopt when no whole length gives that size. A result outside
// 1..kMaxKeyLength is for the caller to refuse.
constexpr std::optional<int> KeyLengthForPageSize(int32_t page_size) {
  const int32_t entries_at = static_cast<int32_t>(kPageEntries);
  if (page_size < entries_at || (page_size - entries_at) % kMaxPageEntries != 0) return std::nullopt;
  return (page_size - entries_at) / kMaxPageEntries - static_cast<int>(kEntryKey);
}
static_assert(KeyLengthForPageSize(PageSizeFor(15)) == 15);

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_INDEX_FORMAT_H_
