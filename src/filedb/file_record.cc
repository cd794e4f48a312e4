/*
 * Converts file records between their stored bytes and FileRecord, and builds the key strings from
 * a record's fields. Decoding leaves a copy of the raw fixed part in the record and encoding
 * starts from that copy, so an edit has to decode, change and encode the same FileRecord. Both the
 * stored form and the buffer form take their first 310 bytes from EncodeFixedPart. The search keys
 * are put together with the same number and padding helpers as FileKey, so the two compare byte by
 * byte.
 */
#include "filedb/file_record.h"

#include <algorithm>
#include <cstring>

#include "pictures/upper_case.h"

namespace zantoria {
namespace {

namespace L = record_layout;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Low byte first. The shifts work on the unsigned value, so a negative number keeps its bit
// pattern: -2 becomes FE FF FF FF.
void Put32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Writes the length byte and the text; the bytes after the text keep what
// they held.
void PutText(uint8_t* p, std::string_view text, size_t capacity) {
  // The cut keeps a long text from running into the next field.
  size_t len = std::min(text.size(), capacity);
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, text.data(), len);
}

}  // namespace

void DecodeFileRecordInto(std::span<const uint8_t> bytes, FileRecord& r) {
  if (bytes.size() < kFixedPartSize) {
    // A short record: its missing bytes read as zero.
    std::array<uint8_t, kFixedPartSize> padded{};
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    // Recurses once only, since the padded copy has exactly the fixed size. ExtDesc ends up empty
    // here, even if ExtDescLength is not 0.
    DecodeFileRecordInto(padded, r);
    return;
  }
  // Straight from the bytes: the strings keep their room from the record
  // decoded before, so a scan decodes without allocating.
  const uint8_t* b = bytes.data();
  std::memcpy(r.fixed.data(), b, kFixedPartSize);
  auto text = [b](std::string& out, size_t off, size_t capacity) {
    // clear() and append() rather than assign(): no overlap to allow for.
    out.clear();
    // A Name length byte of 200 yields 12 bytes, so a damaged length never reads into the
    // following field.
    out.append(reinterpret_cast<const char*>(b + off + 1), std::min<size_t>(b[off], capacity));
  };
  auto get16 = [b](size_t off) { return static_cast<uint16_t>(b[off] | (b[off + 1] << 8)); };
  auto get32 = [b](size_t off) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
                                (static_cast<uint32_t>(b[off + 2]) << 16) |
                                (static_cast<uint32_t>(b[off + 3]) << 24));
  };
  r.Status = get32(L::kStatus);
  r.Size = get32(L::kSize);
  text(r.Name, L::kName, L::kNameCapacity);
  text(r.Password, L::kPassword, L::kPasswordCapacity);
  r.UploadDate = get16(L::kUploadDate);
  r.UploadTime = get32(L::kUploadTime);
  r.LastDownloadDate = get16(L::kLastDownloadDate);
  text(r.Key4Text, L::kKey4Text, L::kKey4TextCapacity);
  r.Key4Number = get32(L::kKey4Number);
  text(r.Description, L::kDescription, L::kDescriptionCapacity);
  r.ExtDescLength = get16(L::kExtDescLength);
  r.Flags = get16(L::kFlags);
  r.Downloads = get16(L::kDownloads);
  r.Area = get16(L::kArea);
  // The subtraction cannot wrap, because shorter input returned above. A full 1511-byte buffer
  // with an ExtDescLength of 2000 gives 1201 bytes.
  const size_t n = std::min<size_t>(bytes.size() - kFixedPartSize, r.ExtDescLength);
  r.ExtDesc.clear();
  r.ExtDesc.append(reinterpret_cast<const char*>(b + kFixedPartSize), n);
}

FileRecord DecodeFileRecord(std::span<const uint8_t> bytes) {
  FileRecord r;
  DecodeFileRecordInto(bytes, r);
  return r;
}

std::array<uint8_t, kFixedPartSize> EncodeFixedPart(const FileRecord& r) {
  // Replacing README.TXT by A.ZIP writes length 5 and five letters; the old E.TXT stays behind
  // them.
  std::array<uint8_t, kFixedPartSize> out = r.fixed;
  uint8_t* p = out.data();
  Put32(p + L::kStatus, r.Status);
  Put32(p + L::kSize, r.Size);
  PutText(p + L::kName, r.Name, L::kNameCapacity);
  PutText(p + L::kPassword, r.Password, L::kPasswordCapacity);
  Put16(p + L::kUploadDate, r.UploadDate);
  Put32(p + L::kUploadTime, r.UploadTime);
  Put16(p + L::kLastDownloadDate, r.LastDownloadDate);
  PutText(p + L::kKey4Text, r.Key4Text, L::kKey4TextCapacity);
  Put32(p + L::kKey4Number, r.Key4Number);
  PutText(p + L::kDescription, r.Description, L::kDescriptionCapacity);
  Put16(p + L::kExtDescLength, r.ExtDescLength);
  Put16(p + L::kFlags, r.Flags);
  Put16(p + L::kDownloads, r.Downloads);
  Put16(p + L::kArea, r.Area);
  return out;
}

std::string EncodeFileRecord(const FileRecord& r) {
  auto fixed = EncodeFixedPart(r);
  std::string out(reinterpret_cast<const char*>(fixed.data()), fixed.size());
  out.append(r.ExtDesc, 0, r.ExtDescLength);
  return out;
}

void EncodeIntoBuffer(const FileRecord& r, RecordBuffer& buffer) {
  // Clears what an earlier, longer description may have left in a reused buffer.
  buffer.fill(0);
  auto fixed = EncodeFixedPart(r);
  std::copy(fixed.begin(), fixed.end(), buffer.begin());
  // Only the copy is limited: with an ExtDescLength of 1300 the length field still says 1300.
  size_t n = std::min({r.ExtDesc.size(), static_cast<size_t>(r.ExtDescLength), kExtDescCapacity});
  std::memcpy(buffer.data() + kFixedPartSize, r.ExtDesc.data(), n);
}

// Spreads the 16 bits as 7, 7 and 2, highest first, with the top bit set in each byte. 5 gives 80
// 81 A0.
std::string WordKey(uint16_t w) {
  std::string out(3, '\0');
  out[0] = static_cast<char>(0x80 | (w >> 9));
  out[1] = static_cast<char>(0x80 | ((w >> 2) & 0x7F));
  out[2] = static_cast<char>(0x80 | ((w & 0x03) << 5));
  return out;
}

std::string LongKey(int32_t n) {
  // Flipping the sign bit makes negative numbers sort below 0 when compared as unsigned bytes: -1
  // starts with 71, 0 with 81.
  uint32_t u = static_cast<uint32_t>(n) ^ 0x80000000u;
  std::string out(5, '\0');
  out[0] = static_cast<char>(((u >> 24) & 0xF0) | 0x01);
  out[1] = static_cast<char>(0x80 | ((u >> 21) & 0x7F));
  out[2] = static_cast<char>(0x80 | ((u >> 14) & 0x7F));
  out[3] = static_cast<char>(0x80 | ((u >> 7) & 0x7F));
  out[4] = static_cast<char>(0x80 | (u & 0x7F));
  return out;
}

std::string BlankPad(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string FileKey(const FileRecord& r, int k) {
  switch (k) {
    case 1:
      // Key 1 keeps the name's case, while key 2 folds it to upper case.
      return WordKey(r.Area) + BlankPad(r.Name, 12);
    case 2:
      return UpperCase(BlankPad(r.Name, 12)) + WordKey(r.Area);
    case 3:
      return WordKey(r.Area) + WordKey(r.UploadDate) + LongKey(r.UploadTime);
    case 4:
      return BlankPad(UpperCase(r.Key4Text), 25) + LongKey(r.Key4Number);
    default:
      return std::string();
  }
}

std::string NameKey(std::string_view name, uint16_t area) {
  // Has to match case 2 of FileKey byte for byte, or a lookup by name misses.
  return UpperCase(BlankPad(name.substr(0, 12), 12)) + WordKey(area);
}

std::string AreaStartKey(uint16_t area) { return WordKey(area) + BlankPad("!.!", 12); }

std::string DateBoundKey(uint16_t area, uint16_t day) {
  // The byte 80 falls between the first byte of a negative time, at most 71, and that of time 0,
  // which is 81.
  return WordKey(area) + WordKey(day) + std::string("\x80\x00\x00\x00", 4);
}

}  // namespace zantoria
