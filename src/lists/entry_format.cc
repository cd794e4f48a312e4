/*
 * Turns a file record into the lines of its list entry. Prepare does the work both lists share
 * (size, dates, wrapping or reflow) and keeps it in the formatter; AppendAscii and AppendColour
 * then write it into an EntryLines buffer. The buffer is written without bounds checks, so
 * EntryBound has to cover whatever the two append methods put there. Prepare must therefore come
 * first for each record: the bound and the fields are both read from what it left.
 */
#include "lists/entry_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "pictures/pictures.h"

namespace zantoria {
namespace {

// The flag byte of a standard entry's second line.
constexpr char kSecondLineFlag = '|';

// The decimal digits of `value` (LongToText, without a string).
std::string_view Digits(int32_t value, std::array<char, 12>& room) {
  // The longest value, -2147483648, takes 11 bytes, so the conversion cannot run out of room. The
  // view points into `room` and holds until that is used again.
  const auto result = std::to_chars(room.data(), room.data() + room.size(), value);
  return std::string_view(room.data(), static_cast<size_t>(result.ptr - room.data()));
}

std::string_view ShortDescription(std::string_view description) {
  return description.substr(0, kShortDescriptionBytes);
}

// The size in bytes through the mask "#,###,###" (PictureLong's result,
// written straight into the field): seven digit positions, a separator
// before the fourth and seventh digit from the right, a "-" just before a
// negative number's first digit, and stars where the number does not fit.
void SizeField(int32_t value, std::array<char, 9>& out) {
  const bool negative = value < 0;
  // Negating as unsigned keeps the lowest int32_t value defined; as a signed number it would
  // overflow.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Nine places hold seven digits and two separators, so 9,999,999 is the largest number. A sign
  // needs a place too, which makes -999,999 the lowest.
  if (magnitude >= 10000000u || (negative && magnitude >= 1000000u)) {
    out = {'*', ',', '*', '*', '*', ',', '*', '*', '*'};
    return;
  }
  out.fill(' ');
  size_t at = out.size();
  int digits = 0;
  // Written from the right: 1234567 puts down 567, a separator, 234, a separator and 1, filling
  // all nine bytes. The test at the end lets zero still write its one digit.
  do {
    if (digits == 3 || digits == 6) out[--at] = ',';
    out[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (negative) out[--at] = '-';
}

// Room for the fixed texts, fields and line ends of any entry: the name,
// descriptions and colour codes are added to it.
constexpr size_t kFixedEntryBytes = 256;

}  // namespace

bool ShowsContinuationLines(const ListSettings& s) { return s.oneLineEntries && s.extendedDescriptions; }

char FlagLetter(const FileRecord& r, bool one_line_entries) {
  if (r.IsBad()) return 'B';
  if (r.IsFree()) return 'F';
  if (r.HasPassword()) return 'P';
  if (r.IsOffline()) return 'O';
  return one_line_entries ? '-' : '|';
}

void EntryLines::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  // At least doubling keeps the copying rare as entries are added. Growing moves the bytes, so
  // views taken from bytes() or line() before it no longer hold.
  capacity = std::max(capacity, 2 * capacity_);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  // Before the first growth data_ is null, and memcpy must not be given a null pointer.
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

std::vector<std::string> EntryLines::ToVector() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < size(); ++i) lines.emplace_back(line(i));
  return lines;
}

EntryFormatter::EntryFormatter(const ListSettings& s) : s_(s), dates_(kKeptDates) {
  // Codes count from 1, so place 0 stays an empty view. The views point into the settings' strings
  // rather than copying them.
  for (int k = 1; k <= ListSettings::kColourCodes; ++k) {
    codes_[static_cast<size_t>(k)] = s_.ColourCode(k);
    codes_bytes_ += codes_[static_cast<size_t>(k)].size();
  }
}

// A field added to either list must fit in this sum. Doubling all the codes covers the two that
// repeat, and the fixed part covers padding and labels.
size_t EntryFormatter::EntryBound(const FileRecord& r) const {
  // Codes 8 and 9 stand twice in a standard entry.
  size_t bound =
      kFixedEntryBytes + 2 * codes_bytes_ + r.Name.size() + description_.size() + 2 * s_.datePicture.size();
  if (ShowsContinuationLines(s_)) {
    // The 2 is the CR LF of each continuation line.
    bound += reflow_.bytes() + reflow_.count() * (kContinuationIndent + codes_[kColourContinuation].size() + 2);
  }
  return bound;
}

std::string_view EntryFormatter::DateField(uint16_t day) {
  // A file list holds few distinct dates; DateText is a pure function of
  // the picture and the day, so a date formatted once is kept.
  KeptDate& kept = dates_[day % kKeptDates];
  if (kept.day != day) {
    kept.day = day;
    kept.text = PadLeft(DateText(s_.datePicture, day), 11);
  }
  return kept.text;
}

void EntryFormatter::Prepare(const FileRecord& r, std::string_view description) {
  description_ = description;
  if (!s_.oneLineEntries) {
    SizeField(r.Size, size_);
    // Copied, because the second date may fall on the same place and overwrite the first one's
    // text.
    upload_.assign(DateField(r.UploadDate));
    last_download_.assign(DateField(r.LastDownloadDate));
    wrap_ = WrapSplit(description, kStandardDescriptionWidth);
  } else if (ShowsContinuationLines(s_)) {
    reflow_.Reflow(r.ExtDescLength, r.ExtDesc);
  }
}

void EntryFormatter::AppendAscii(const FileRecord& r, int32_t size_in_kb, EntryLines& out) {
  EntryLines::Builder b(out, EntryBound(r));
  std::array<char, 12> room;
  if (!s_.oneLineEntries) {
    // Name, size, date and flag take 12 + 9 + 11 + 3 = 35 columns. The second line's fields, 8 + 6
    // + 7 + 11 + 3, come to 35 as well, so both parts of the description start in the same column.
    b.PadRight(r.Name, 12);
    b.Put(std::string_view(size_.data(), size_.size()));
    b.Put(upload_);
    b.Put(' ');
    b.Put(FlagLetter(r, false));
    b.Put(' ');
    b.PadRight(description_.substr(0, wrap_.head), kStandardDescriptionWidth);
    b.EndLine();
    b.Put("DwnLds: ");
    b.PadRight(Digits(r.Downloads, room), 6);
    b.Put("LastDL:");
    b.Put(last_download_);
    b.Put(' ');
    b.Put(kSecondLineFlag);
    b.Put(' ');
    b.Put(description_.substr(wrap_.rest));
    b.EndLine();
    b.EndLine();
    return;
  }
  // 13 + 4 + 2 + 2 = 21 columns come before the description, so its 58 bytes end the line at
  // column 79.
  b.PadRight(r.Name, 13);
  b.PadLeft(Digits(size_in_kb, room), 4);
  b.Put("k ");
  b.Put(FlagLetter(r, true));
  b.Put(' ');
  b.Put(ShortDescription(description_));
  b.EndLine();
  if (ShowsContinuationLines(s_)) {
    for (size_t i = 0; i < reflow_.count(); ++i) {
      b.Blanks(kContinuationIndent);
      b.Put(reflow_.line(i));
      b.EndLine();
    }
  }
}

void EntryFormatter::AppendColour(const FileRecord& r, int32_t size_in_kb, EntryLines& out) {
  EntryLines::Builder b(out, EntryBound(r));
  std::array<char, 12> room;
  if (!s_.oneLineEntries) {
    b.Put(codes_[kColourFileName]);
    // Padding the name by itself keeps the code in front of it out of the width, so the columns
    // match the ASCII list.
    b.PadRight(r.Name, 12);
    b.Put(codes_[kColourSize]);
    b.Put(std::string_view(size_.data(), size_.size()));
    b.Put(codes_[kColourUploadDate]);
    b.Put(upload_);
    b.Put(codes_[kColourFlag]);
    b.Put(' ');
    b.Put(FlagLetter(r, false));
    b.Put(' ');
    b.Put(codes_[kColourDescription]);
    // The head's padding is blanks: trimmed, it is the head trimmed.
    b.Put(TrimmedRight(description_.substr(0, wrap_.head)));
    b.EndLine();
    b.Put(codes_[kColourDownloadsLabel]);
    b.Put("DwnLds: ");
    b.Put(codes_[kColourDownloads]);
    b.PadRight(Digits(r.Downloads, room), 6);
    b.Put(codes_[kColourLastDownloadLabel]);
    b.Put("LastDL:");
    b.Put(codes_[kColourLastDownload]);
    b.Put(last_download_);
    // The flag and description codes are written again because the label and date codes changed
    // the colour in between.
    b.Put(codes_[kColourFlag]);
    b.Put(' ');
    b.Put(kSecondLineFlag);
    b.Put(' ');
    b.Put(codes_[kColourDescription]);
    b.Put(TrimmedRight(description_.substr(wrap_.rest)));
    b.EndLine();
    b.EndLine();
    return;
  }
  b.Put(codes_[kColourFileName]);
  b.PadRight(r.Name, 13);
  b.Put(codes_[kColourSize]);
  b.PadLeft(Digits(size_in_kb, room), 4);
  b.Put(codes_[kColourKilobyteMark]);
  b.Put("k ");
  b.Put(codes_[kColourFlag]);
  b.Put(FlagLetter(r, true));
  b.Put(' ');
  b.Put(codes_[kColourDescription]);
  b.Put(ShortDescription(description_));
  b.EndLine();
  if (ShowsContinuationLines(s_)) {
    for (size_t i = 0; i < reflow_.count(); ++i) {
      b.Blanks(kContinuationIndent);
      b.Put(codes_[kColourContinuation]);
      b.Put(reflow_.line(i));
      b.EndLine();
    }
  }
}

std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description, int32_t size_in_kb,
                                         const ListSettings& s) {
  // Each call sets up the whole table of kept dates for a single entry; a scan should keep one
  // formatter instead.
  EntryFormatter formatter(s);
  EntryLines lines;
  formatter.Prepare(r, description);
  formatter.AppendAscii(r, size_in_kb, lines);
  return lines.ToVector();
}

std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description, int32_t size_in_kb,
                                          const ListSettings& s) {
  EntryFormatter formatter(s);
  EntryLines lines;
  formatter.Prepare(r, description);
  formatter.AppendColour(r, size_in_kb, lines);
  return lines.ToVector();
}

}  // namespace zantoria
