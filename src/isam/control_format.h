// The bytes of the control file (.DIA), described in docs/control-file.md:
// the journal's entries and seals, the change table of a shared file, and
// where the stations' byte-range locks lie. Only the engine and the tests'
// damage helpers (tests/support/database_damage.h) read these; everything
// else goes through isam/engine.h.
#ifndef ZANTORIA_ISAM_CONTROL_FORMAT_H_
#define ZANTORIA_ISAM_CONTROL_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "isam/data_format.h"
#include "isam/index_format.h"

namespace zantoria {

// --- The journal (docs/control-file.md, "Journal entries") -----------------
// Entries follow each other from offset 1; an empty journal is a control
// file of 1 byte. The journal ends at the end of the file or at the word
// kChangeTableMark.
constexpr int64_t kJournalStart = 1;

// Header entry: tag, descriptor (0 the data header, k key k), the header's
// image as it would be written (the data header fills the first 21 bytes),
// and a free-list link to put back (kNoLink: none).
constexpr uint16_t kHeaderEntryTag = 1000;
constexpr size_t kHeaderEntryDescriptor = 2;                             // uint16
constexpr size_t kHeaderEntryImage = 4;                                  // kKeyHeaderSize bytes
constexpr size_t kHeaderEntryLink = kHeaderEntryImage + kKeyHeaderSize;  // int32
constexpr size_t kHeaderEntrySize = kHeaderEntryLink + 4;
constexpr int32_t kNoLink = -2;
static_assert(kHeaderEntrySize == 34);

// Page entry: the page's entry count (1..62, which is also the entry's
// tag), the key, 2 spare bytes, the entries packed as on disk, then the
// page number and its leftmost child.
constexpr size_t kPageEntryKey = 2;      // uint16
constexpr size_t kPageEntrySpare = 4;    // uint16, 0
constexpr size_t kPageEntryEntries = 6;  // count * EntrySize(L) bytes
constexpr size_t kPageEntryTrailer = 8;  // after the entries:
constexpr size_t kTrailerPage = 0;       //   int32 page number
constexpr size_t kTrailerLeft = 4;       //   int32 leftmost child
// The bytes of a page entry after its first kPageEntryEntries.
constexpr size_t PageEntryBody(int count, int key_length) {
  return static_cast<size_t>(count) * EntrySize(key_length) + kPageEntryTrailer;
}

// A seal (docs/control-file.md, "Seals") is a header entry of the data
// descriptor with the link kNoLink whose image is the data header, marked
// in its spare byte after the header and carrying the CRC-32 of the
// journal from kJournalStart up to the seal after that.
constexpr uint8_t kSealMark = 0x5A;
constexpr size_t kSealMarkAt = kHeaderEntryImage + kDataHeaderSize;  // in the entry
constexpr size_t kSealCrcAt = kSealMarkAt + 1;                       // int32
static_assert(kSealCrcAt + 4 <= kHeaderEntryLink, "the seal fits the image's spare bytes");

// --- The change table and the locks (docs/control-file.md, "Sharing") ------
// Station numbers 1..kStationSlots; the change table has one slot more
// (slot 0).
constexpr int kStationSlots = 250;
// The word at offset 1 that marks a valid change table; it is also the
// word that ends a journal.
constexpr int64_t kTableValidOffset = 1;
constexpr uint16_t kTableValid = 2000;
constexpr uint16_t kChangeTableMark = kTableValid;
// The change table starts at byte 3 with slot 0, whose first byte is also
// the open lock; station n's read lock is slot n, the exclusive lock every
// slot, and station n's station-number lock the byte kStationLockBase - n.
constexpr int64_t kChangeTableOffset = 3;
constexpr int64_t kOpenLockOffset = 3;
constexpr int64_t kStationLockBase = 0x7FFFFFFF;
// Bytes per slot of the change table of a file with `num_keys` keys: bit 0
// the data header, bit k key k, bit num_keys + 1 "something changed".
constexpr int32_t ChangeSlotSize(int num_keys) { return (num_keys + 1) / 8 + 1; }
// The "something changed" bit of a file with `num_keys` keys.
constexpr int ChangedBit(int num_keys) { return num_keys + 1; }
// The largest change set: bits 0..11 for 10 keys.
constexpr int kMaxChangeSetBytes = (kMaxKeys + 1) / 8 + 1;
// Where slot `slot` of a table with slots of `slot_size` bytes starts, and
// the bytes of the whole table.
constexpr int64_t ChangeSlotOffset(int32_t slot_size, int slot) {
  return kChangeTableOffset + int64_t{slot} * slot_size;
}
constexpr int64_t ChangeTableLength(int32_t slot_size) { return int64_t{slot_size} * (kStationSlots + 1); }

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_CONTROL_FORMAT_H_
