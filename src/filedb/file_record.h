// The file record of the BBS file database ALLFILES, and its key strings.
//
// A stored file record is a 310-byte fixed part followed by ExtDescLength
// bytes of extended description. FileRecord holds the fields the system
// gives a meaning to, and keeps the fixed part as it was decoded so that
// every byte no field covers (the unused ranges, the bytes after a text's
// length, the bits of Flags nobody reads) is written back unchanged.
//
// The key strings must equal the ones the BBS itself stores, byte for byte:
// they are built only here.
#ifndef ZANTORIA_FILEDB_FILE_RECORD_H_
#define ZANTORIA_FILEDB_FILE_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pictures/calendar.h"  // DayNumber, kNoDate, kNoTime

namespace zantoria {

inline constexpr size_t kFixedPartSize = 310;
inline constexpr size_t kRecordBufferSize = 1511;
inline constexpr size_t kExtDescCapacity = kRecordBufferSize - kFixedPartSize;  // 1201

// The in-memory record buffer: the fixed part and room for 1201 bytes of
// extended description. Reads never store more than this.
using RecordBuffer = std::array<uint8_t, kRecordBufferSize>;

// Flag bits of Flags that the lists show.
inline constexpr uint16_t kFlagFree = 0x0004;
inline constexpr uint16_t kFlagOffline = 0x0020;
inline constexpr uint16_t kFlagBad = 0x0040;

// Layout of the fixed part: offsets and text capacities.
namespace record_layout {
inline constexpr size_t kStatus = 0;
inline constexpr size_t kSize = 4;
inline constexpr size_t kName = 8;  // length byte + 12
inline constexpr size_t kNameCapacity = 12;
inline constexpr size_t kPassword = 21;  // length byte + 14
inline constexpr size_t kPasswordCapacity = 14;
inline constexpr size_t kUploadDate = 36;
inline constexpr size_t kUploadTime = 38;
inline constexpr size_t kLastDownloadDate = 42;
inline constexpr size_t kUnused44 = 44;  // 4 bytes, not interpreted
inline constexpr size_t kKey4Text = 48;  // length byte + 25
inline constexpr size_t kKey4TextCapacity = 25;
inline constexpr size_t kKey4Number = 74;
inline constexpr size_t kDescription = 78;  // length byte + 75
inline constexpr size_t kDescriptionCapacity = 75;
inline constexpr size_t kExtDescLength = 154;
inline constexpr size_t kFlags = 156;
inline constexpr size_t kDownloads = 158;
inline constexpr size_t kUnused160 = 160;  // 2 bytes, not interpreted
inline constexpr size_t kArea = 162;
inline constexpr size_t kUnused164 = 164;  // 146 bytes, not interpreted
inline constexpr size_t kUnused164Size = 146;
}  // namespace record_layout

struct FileRecord {
  int32_t Status = 0;    // 0 in a record in use
  int32_t Size = 0;      // file size in bytes
  std::string Name;      // CP437, at most 12 bytes
  std::string Password;  // at most 14 bytes; non-empty = passworded
  uint16_t UploadDate = kNoDate;
  int32_t UploadTime = kNoTime;  // seconds since midnight
  uint16_t LastDownloadDate = kNoDate;
  std::string Key4Text;  // at most 25 bytes
  int32_t Key4Number = 0;
  std::string Description;     // at most 75 bytes
  uint16_t ExtDescLength = 0;  // stored length of the extended description
  uint16_t Flags = 0;
  uint16_t Downloads = 0;
  uint16_t Area = 0;
  // The extended description bytes at hand: all ExtDescLength of them when
  // the record was read whole, fewer when it came from a cut buffer.
  std::string ExtDesc;

  // The fixed part as decoded (zeros for a new record). Encoding starts
  // from these bytes and overwrites the fields above, so the bytes no field
  // covers survive unchanged.
  std::array<uint8_t, kFixedPartSize> fixed{};

  bool IsFree() const { return (Flags & kFlagFree) == kFlagFree; }
  bool IsOffline() const { return (Flags & kFlagOffline) == kFlagOffline; }
  bool IsBad() const { return (Flags & kFlagBad) == kFlagBad; }
  bool HasPassword() const { return !Password.empty(); }
  // True when ExtDesc holds all ExtDescLength bytes.
  bool ExtDescComplete() const { return ExtDesc.size() == ExtDescLength; }
};

// The fixed part's length-prefixed text fields: a length byte at `offset`
// and `capacity` bytes after it. `tail_name` names the bytes after the text
// (kept as found) where the tools show them.
struct RecordTextField {
  const char* name;
  const char* tail_name;
  std::string FileRecord::*member;
  size_t offset;
  size_t capacity;
};
inline const RecordTextField kRecordTextFields[] = {
    {"Name", "NameTail", &FileRecord::Name, record_layout::kName, record_layout::kNameCapacity},
    {"Password", "PasswordTail", &FileRecord::Password, record_layout::kPassword,
     record_layout::kPasswordCapacity},
    {"Key4Text", "Key4TextTail", &FileRecord::Key4Text, record_layout::kKey4Text,
     record_layout::kKey4TextCapacity},
    {"Description", "DescriptionTail", &FileRecord::Description, record_layout::kDescription,
     record_layout::kDescriptionCapacity},
};

// The byte ranges of the fixed part that no field interprets (kept as
// found).
struct RecordUnusedField {
  const char* name;
  size_t offset;
  size_t size;
};
inline const RecordUnusedField kRecordUnusedFields[] = {
    {"Unused44", record_layout::kUnused44, 4},
    {"Unused160", record_layout::kUnused160, 2},
    {"Unused164", record_layout::kUnused164, record_layout::kUnused164Size},
};

// The area of the record whose stored bytes (or record buffer) start at
// `fixed`, read without decoding it: most records of an area scan are
// passed over. REQUIRES: fixed.size() >= kFixedPartSize.
inline uint16_t RecordAreaOf(std::span<const uint8_t> fixed) {
  return static_cast<uint16_t>(fixed[record_layout::kArea] | (fixed[record_layout::kArea + 1] << 8));
}

// Decodes a record from its stored bytes (or from a record buffer). Missing
// bytes read as zero; a text length byte above the field's capacity is
// taken as the capacity. ExtDesc receives at most ExtDescLength bytes of
// what follows the fixed part.
FileRecord DecodeFileRecord(std::span<const uint8_t> bytes);

// DecodeFileRecord into `r`, whose strings are reused: a scan that decodes
// every record into one FileRecord allocates nothing once they have grown.
// Every field of `r` is overwritten.
void DecodeFileRecordInto(std::span<const uint8_t> bytes, FileRecord& r);

// The fixed part of `r`: its `fixed` bytes with every field written over.
// REQUIRES: each text fits its capacity (longer texts are cut).
std::array<uint8_t, kFixedPartSize> EncodeFixedPart(const FileRecord& r);

// The record as stored: the fixed part followed by ExtDesc. The
// ExtDescLength field is written as r.ExtDescLength.
// REQUIRES: r.ExtDescComplete(), so the length field agrees with the bytes.
std::string EncodeFileRecord(const FileRecord& r);

// Writes the record into a record buffer: the fixed part, then at most
// 1201 bytes of ExtDesc; the rest of the buffer is zeroed.
void EncodeIntoBuffer(const FileRecord& r, RecordBuffer& buffer);

// Number encodings whose byte order equals the numbers' order.
std::string WordKey(uint16_t w);  // 3 bytes
std::string LongKey(int32_t n);   // 5 bytes

// `text` with blanks appended up to `width` bytes (never cut).
std::string BlankPad(std::string_view text, size_t width);

// The key string of key `k` (1 to 4) of `r`; empty for any other number.
std::string FileKey(const FileRecord& r, int k);

// Key 2 of a file named `name` in `area`: the form FindFile searches.
// The name is cut to 12 bytes first.
std::string NameKey(std::string_view name, uint16_t area);

// Key 1 search key that finds the first file of area `area` (or of a later
// area when it has none).
std::string AreaStartKey(uint16_t area);

// Key 3 search key between the files of `area` dated before `day` and those
// dated `day` with a time of 0 or more.
std::string DateBoundKey(uint16_t area, uint16_t day);

// Key lengths and duplicate rules of the four keys.
struct FileKeySpec {
  int length;
  bool duplicates;
};
inline constexpr std::array<FileKeySpec, 4> kFileKeys = {{{15, false}, {15, false}, {12, true}, {30, true}}};

// Slot length of the ALLFILES data file.
inline constexpr int kFileDataRecordLength = 291;

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_FILE_RECORD_H_
