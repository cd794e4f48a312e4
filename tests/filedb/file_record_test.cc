/*
 * Checks the bytes that file records become, both as index keys and as stored records, and the way
 * back. The key tests first pin the number encodings to exact bytes, then use WordKey and LongKey
 * to build the expected record keys and search bounds. The record tests encode a FileRecord, look
 * at single offsets and decode the result again. The last test gives random input to the decoder
 * and to the plain ReferenceDecode and compares both results. The random data comes from fixed
 * seeds, so a failure can be repeated.
 */
#include "filedb/file_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zantoria {
namespace {

// Takes ints so that values above 0x7F can be written in braces without a narrowing error where
// char is signed. Zero bytes are kept, which the date bound below needs.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The 16 bits are split 7, 7 and 2 from the top, one group per byte with the high bit set, the
// last two bits right below that high bit. For 1 they are 01, giving 0x80 | 0x20 = 0xA0; for 256
// the middle group is 1000000, giving 0xC0.
TEST(FileRecordKeys, WordKeyExamples) {
  struct Case {
    uint16_t w;
    std::string key;
  } cases[] = {
      {0, Bytes({0x80, 0x80, 0x80})},
      {1, Bytes({0x80, 0x80, 0xA0})},
      {256, Bytes({0x80, 0xC0, 0x80})},
      {65535, Bytes({0xFF, 0xFF, 0xE0})},
  };
  for (const auto& c : cases) EXPECT_EQ(WordKey(c.w), c.key) << c.w;
}

// The sign bit is flipped so that negative numbers sort first. The top four bits become the high
// half of the first byte, whose low half is 1; the other 28 follow in groups of seven with the
// high bit set. 3600 turns into 0x80000E10: 0x81, two empty groups, then 28 as 0x9C and 16 as
// 0x90.
TEST(FileRecordKeys, LongKeyExamples) {
  struct Case {
    int32_t n;
    std::string key;
  } cases[] = {
      {0, Bytes({0x81, 0x80, 0x80, 0x80, 0x80})},         {3600, Bytes({0x81, 0x80, 0x80, 0x9C, 0x90})},
      {86399, Bytes({0x81, 0x80, 0x85, 0xA2, 0xFF})},     {-1, Bytes({0x71, 0xFF, 0xFF, 0xFF, 0xFF})},
      {INT32_MIN, Bytes({0x01, 0x80, 0x80, 0x80, 0x80})},
  };
  for (const auto& c : cases) EXPECT_EQ(LongKey(c.n), c.key) << c.n;
}

// Byte-wise (unsigned) comparison of the encodings follows the numbers.
TEST(FileRecordKeys, EncodingsKeepTheNumbersOrder) {
  std::mt19937 gen(7);
  // The fixed values sit where an encoding could lose the order: at the change of sign, at the
  // step from one group to the next (127, 128) and where the first byte changes (0x0FFFFFFF,
  // 0x10000000).
  std::vector<int32_t> longs = {INT32_MIN,  INT32_MIN + 1, -86400,        -2,       -1, 0, 1, 15, 16, 127, 128,
                                0x0FFFFFFF, 0x10000000,    INT32_MAX - 1, INT32_MAX};
  for (int i = 0; i < 2000; ++i) longs.push_back(static_cast<int32_t>(gen()));
  for (size_t i = 0; i + 1 < longs.size(); ++i) {
    int32_t a = longs[i], b = longs[i + 1];
    std::string ka = LongKey(a), kb = LongKey(b);
    EXPECT_EQ(a < b, ka < kb) << a << " " << b;  // std::string compares as unsigned char
    EXPECT_EQ(a == b, ka == kb);
  }
  // Comparing each value with its successor is enough, because the order is transitive. The loop
  // ends at 65534, so a + 1 never wraps to 0.
  for (uint32_t a = 0; a < 65535; a += 1) {
    ASSERT_LT(WordKey(static_cast<uint16_t>(a)), WordKey(static_cast<uint16_t>(a + 1))) << a;
  }
}

// The name is in lower case and the text in mixed case, so the key tests can tell which keys turn
// letters into capitals.
FileRecord Readme() {
  FileRecord r;
  r.Name = "readme.txt";
  r.Area = 5;
  r.UploadDate = 34778;
  r.UploadTime = 3600;
  r.Key4Text = "Uploader Name";
  r.Key4Number = 42;
  return r;
}

TEST(FileRecordKeys, FourKeysOfARecord) {
  FileRecord r = Readme();
  std::string area5 = Bytes({0x80, 0x81, 0xA0});
  EXPECT_EQ(WordKey(5), area5);
  // Key 1 keeps the case of the name while key 2 raises it; both fill the name with spaces to 12
  // characters.
  EXPECT_EQ(FileKey(r, 1), area5 + "readme.txt  ");
  EXPECT_EQ(FileKey(r, 2), "README.TXT  " + area5);
  EXPECT_EQ(FileKey(r, 3), area5 + WordKey(34778) + LongKey(3600));
  EXPECT_EQ(FileKey(r, 3).size(), 11u);  // the key allows 12
  // The text is raised and filled to 25 characters, and the number adds five bytes, hence the 30
  // below.
  EXPECT_EQ(FileKey(r, 4), "UPLOADER NAME            " + LongKey(42));
  EXPECT_EQ(FileKey(r, 4).size(), 30u);
  // Key numbers outside 1 to 4 give an empty key.
  EXPECT_EQ(FileKey(r, 0), "");
  EXPECT_EQ(FileKey(r, 5), "");
  EXPECT_EQ(NameKey("readme.txt", 5), FileKey(r, 2));
  EXPECT_EQ(NameKey("README.TXT", 5), FileKey(r, 2));
  // A name of 13 or more characters is cut to 12.
  EXPECT_EQ(NameKey("abcdefghijklmnop", 5), "ABCDEFGHIJKL" + area5);
}

TEST(FileRecordKeys, SearchKeysFallBetweenTheRightEntries) {
  auto key3 = [](uint16_t area, uint16_t day, int32_t time) {
    FileRecord r;
    r.Area = area;
    r.UploadDate = day;
    r.UploadTime = time;
    return FileKey(r, 3);
  };
  // The bound has to fall between a day's negative times and its time 0. Its byte 0x80 after the
  // date does that: LongKey(-1) starts with 0x71 and LongKey(0) with 0x81.
  std::string bound = DateBoundKey(7, 1000);
  EXPECT_EQ(bound, WordKey(7) + WordKey(1000) + Bytes({0x80, 0, 0, 0}));
  EXPECT_LT(key3(7, 999, 86399), bound);
  EXPECT_LT(key3(7, 1000, -1), bound);
  EXPECT_GT(key3(7, 1000, 0), bound);
  EXPECT_GT(key3(7, 1001, -1), bound);
  // The area comes first in the key, so even the latest date and time of area 6 stay below the
  // bound, and the earliest of area 8 stay above it.
  EXPECT_LT(key3(6, 65535, INT32_MAX), bound);
  EXPECT_GT(key3(8, 0, INT32_MIN), bound);

  FileRecord r;
  r.Area = 7;
  std::string start = AreaStartKey(7);
  // '!' sorts before digits and letters, so the start key precedes the names tried here, yet
  // follows the whole of area 6.
  EXPECT_EQ(start, WordKey(7) + "!.!         ");
  r.Name = "ZZZZZZZZ.ZZZ";
  r.Area = 6;
  EXPECT_LT(FileKey(r, 1), start);
  for (const char* name : {"0.ZIP", "A", "FILE.ZIP", "readme.txt"}) {
    r.Name = name;
    r.Area = 7;
    EXPECT_GT(FileKey(r, 1), start) << name;
  }
}

TEST(FileRecord, DecodeEncodeKeepsEveryByte) {
  std::mt19937 gen(11);
  std::string stored(kFixedPartSize + 40, '\0');
  for (char& c : stored) c = static_cast<char>(gen());
  // Valid length bytes and an extended description length that fits.
  stored[8] = 12;
  // A password of 3 characters and an empty description leave random bytes behind the texts. The
  // equality below holds only if the record carries those bytes along.
  stored[21] = 3;
  stored[48] = 25;
  stored[78] = 0;
  stored[154] = 40;
  stored[155] = 0;
  auto span = std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  FileRecord r = DecodeFileRecord(span);
  EXPECT_EQ(r.Name.size(), 12u);
  EXPECT_EQ(r.Password.size(), 3u);
  EXPECT_EQ(r.ExtDescLength, 40);
  EXPECT_TRUE(r.ExtDescComplete());
  EXPECT_EQ(EncodeFileRecord(r), stored);

  // Changing fields changes only their bytes.
  r.Size = 0x01020304;
  r.UploadDate = 0xFFFF;
  r.UploadTime = -1;
  r.Name = "A.ZIP";
  std::string changed = EncodeFileRecord(r);
  ASSERT_EQ(changed.size(), stored.size());
  for (size_t i = 0; i < changed.size(); ++i) {
    // The ranges are the size, the name's length byte with its five new characters, and the upload
    // date and time.
    bool field = (i >= 4 && i < 8) || (i >= 8 && i < 14) || (i >= 36 && i < 42);
    if (!field) {
      EXPECT_EQ(changed[i], stored[i]) << "offset " << i;
    }
  }
  EXPECT_EQ(changed.substr(4, 4), Bytes({4, 3, 2, 1}));
  EXPECT_EQ(changed.substr(8, 6), Bytes({5}) + "A.ZIP");
  EXPECT_EQ(changed.substr(14, 7), stored.substr(14, 7));  // old bytes after the name
  EXPECT_EQ(changed.substr(36, 6), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(FileRecord, FieldOffsetsAndSizes) {
  FileRecord r;
  r.Status = 0;
  r.Size = 1234;
  r.Name = "FILE.ZIP";
  r.Description = "A file";
  // The two flags together give 0x44, the low byte expected at offset 156.
  r.Flags = kFlagFree | kFlagBad;
  r.Downloads = 0x0201;
  r.Area = 0x0403;
  r.LastDownloadDate = 0x0605;
  std::string s = EncodeFileRecord(r);
  EXPECT_EQ(s.size(), 310u);  // ExtDescLength 0: exactly the fixed part
  EXPECT_EQ(s.substr(78, 7), Bytes({6}) + "A file");
  EXPECT_EQ(s.substr(156, 2), Bytes({0x44, 0}));
  EXPECT_EQ(s.substr(158, 2), Bytes({1, 2}));
  EXPECT_EQ(s.substr(162, 2), Bytes({3, 4}));
  EXPECT_EQ(s.substr(42, 2), Bytes({5, 6}));
  FileRecord back = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  EXPECT_TRUE(back.IsFree());
  EXPECT_TRUE(back.IsBad());
  EXPECT_FALSE(back.IsOffline());
  EXPECT_FALSE(back.HasPassword());
  // Neither field was set above, so these are the defaults of a new record after a round trip.
  EXPECT_EQ(back.UploadDate, kNoDate);
  EXPECT_EQ(back.UploadTime, kNoTime);
  // The scan's look at the area without decoding.
  EXPECT_EQ(RecordAreaOf(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size())), 0x0403);
}

TEST(FileRecord, BufferHoldsAtMostItsCapacity) {
  FileRecord r = Readme();
  // 310 + 1500 bytes exceed the buffer, so the tail of the description is dropped: 1201 characters
  // remain.
  r.ExtDesc = std::string(1500, 'x');
  r.ExtDescLength = 1500;
  RecordBuffer buffer;
  buffer.fill(0xEE);
  EncodeIntoBuffer(r, buffer);
  FileRecord cut = DecodeFileRecord(buffer);
  EXPECT_EQ(cut.ExtDescLength, 1500);    // still the stored length
  EXPECT_EQ(cut.ExtDesc.size(), 1201u);  // but only what the buffer holds
  EXPECT_FALSE(cut.ExtDescComplete());

  // A text length byte above the capacity reads as the capacity.
  buffer[8] = 200;
  EXPECT_EQ(DecodeFileRecord(buffer).Name.size(), 12u);
  // A short input reads as zeros beyond its end.
  std::vector<uint8_t> shorter(20, 0);
  FileRecord empty = DecodeFileRecord(shorter);
  EXPECT_EQ(empty.Area, 0);
  EXPECT_EQ(empty.ExtDesc, "");
}

// The decoder as it was first written, byte by byte with bounds checks: the
// reference the faster decoder is held to.
FileRecord ReferenceDecode(std::span<const uint8_t> b) {
  // Reading zero past the end lets the lambdas below work on input of any length, even none.
  auto byte = [&](size_t off) -> uint8_t { return off < b.size() ? b[off] : 0; };
  auto get16 = [&](size_t off) { return static_cast<uint16_t>(byte(off) | (byte(off + 1) << 8)); };
  auto get32 = [&](size_t off) {
    // Each byte is widened to unsigned before the shift; a byte of 0x80 or more shifted by 24 as
    // an int would reach the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(byte(off)) | (static_cast<uint32_t>(byte(off + 1)) << 8) |
                                (static_cast<uint32_t>(byte(off + 2)) << 16) |
                                (static_cast<uint32_t>(byte(off + 3)) << 24));
  };
  auto text = [&](size_t off, size_t capacity) {
    std::string out;
    const size_t length = std::min<size_t>(byte(off), capacity);
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(byte(off + 1 + i)));
    return out;
  };
  namespace L = record_layout;
  FileRecord r;
  for (size_t i = 0; i < kFixedPartSize; ++i) r.fixed[i] = byte(i);
  r.Status = get32(L::kStatus);
  r.Size = get32(L::kSize);
  r.Name = text(L::kName, L::kNameCapacity);
  r.Password = text(L::kPassword, L::kPasswordCapacity);
  r.UploadDate = get16(L::kUploadDate);
  r.UploadTime = get32(L::kUploadTime);
  r.LastDownloadDate = get16(L::kLastDownloadDate);
  r.Key4Text = text(L::kKey4Text, L::kKey4TextCapacity);
  r.Key4Number = get32(L::kKey4Number);
  r.Description = text(L::kDescription, L::kDescriptionCapacity);
  r.ExtDescLength = get16(L::kExtDescLength);
  r.Flags = get16(L::kFlags);
  r.Downloads = get16(L::kDownloads);
  r.Area = get16(L::kArea);
  if (b.size() > kFixedPartSize) {
    // The size check above keeps this subtraction from wrapping. The stored length may exceed what
    // is there, so the smaller of the two counts.
    const size_t n = std::min<size_t>(b.size() - kFixedPartSize, r.ExtDescLength);
    r.ExtDesc.assign(reinterpret_cast<const char*>(b.data() + kFixedPartSize), n);
  }
  return r;
}

void ExpectSameRecord(const FileRecord& a, const FileRecord& b) {
  EXPECT_EQ(a.fixed, b.fixed);
  // Status, Size, Area and most other numbers have no comparison of their own; a difference in
  // them has to show in these encoded bytes.
  EXPECT_EQ(EncodeFixedPart(a), EncodeFixedPart(b));
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Password, b.Password);
  EXPECT_EQ(a.Key4Text, b.Key4Text);
  EXPECT_EQ(a.Description, b.Description);
  EXPECT_EQ(a.ExtDesc, b.ExtDesc);
  EXPECT_EQ(a.ExtDescLength, b.ExtDescLength);
}

// Random bytes of every length around the fixed part and the buffer, with
// text lengths above their capacities: decoding into a record reused from
// the record before gives what the reference gives.
TEST(FileRecord, DecodingIntoAReusedRecordMatchesTheReference) {
  std::mt19937 random(1993);
  FileRecord reused;
  for (int round = 0; round < 4000; ++round) {
    const size_t lengths[] = {0, 1, 20, 309, 310, 311, kRecordBufferSize};
    // Every third round takes a length from the list, since an even draw would seldom hit the
    // limits at 309 to 311.
    size_t length = round % 3 == 0 ? lengths[random() % std::size(lengths)] : random() % (kRecordBufferSize + 1);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // Often a short extended description, so that it is taken whole.
    if (length > record_layout::kExtDescLength + 1 && random() % 2 == 0) {
      // The high byte is cleared next, so the length stays at or below 255.
      bytes[record_layout::kExtDescLength] = static_cast<uint8_t>(random() % 300);
      bytes[record_layout::kExtDescLength + 1] = 0;
    }
    // The record still holds the previous round's texts; anything not overwritten or cleared shows
    // up as a difference.
    DecodeFileRecordInto(bytes, reused);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(length) + " bytes");
    ExpectSameRecord(reused, ReferenceDecode(bytes));
    ExpectSameRecord(DecodeFileRecord(bytes), ReferenceDecode(bytes));
    // The comparisons don't stop the test themselves, so this ends it at the first bad round.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zantoria
