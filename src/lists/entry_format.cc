#include "lists/entry_format.h"

#include <algorithm>
#include <charconv>

#include "pictures/pictures.h"

namespace zantoria {
namespace {

// The flag byte of a standard entry's second line.
constexpr char kSecondLineFlag = '|';

// `text` followed by blanks up to `width` bytes (PadRight, in place).
void AppendPadRight(std::string& out, std::string_view text, size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// Blanks followed by `text` up to `width` bytes (PadLeft, in place).
void AppendPadLeft(std::string& out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

// The decimal digits of `value` (LongToText, without a string).
std::string_view Digits(int32_t value, std::array<char, 12>& room) {
  const auto result = std::to_chars(room.data(), room.data() + room.size(), value);
  return std::string_view(room.data(), static_cast<size_t>(result.ptr - room.data()));
}

std::string_view ShortDescription(std::string_view description) {
  return description.substr(0, kShortDescriptionBytes);
}

}  // namespace

bool ShowsContinuationLines(const ListSettings& s) { return s.oneLineEntries && s.extendedDescriptions; }

char FlagLetter(const FileRecord& r, bool one_line_entries) {
  if (r.IsBad()) return 'B';
  if (r.IsFree()) return 'F';
  if (r.HasPassword()) return 'P';
  if (r.IsOffline()) return 'O';
  return one_line_entries ? '-' : '|';
}

std::vector<std::string> EntryLines::ToVector() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < size(); ++i) lines.emplace_back(line(i));
  return lines;
}

EntryFormatter::EntryFormatter(const ListSettings& s) : s_(s) {}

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
    const std::string size = PictureLong("#,###,###", r.Size);
    size_.fill(' ');
    // The mask's result is always its 9 bytes.
    std::copy_n(size.data(), std::min(size.size(), size_.size()), size_.data());
    upload_.assign(DateField(r.UploadDate));
    last_download_.assign(DateField(r.LastDownloadDate));
    wrap_ = WrapSplit(description, kStandardDescriptionWidth);
  } else if (ShowsContinuationLines(s_)) {
    reflow_.Reflow(r.ExtDescLength, r.ExtDesc);
  }
}

void EntryFormatter::AppendAscii(const FileRecord& r, int32_t size_in_kb, EntryLines& out) {
  std::string& t = out.text();
  std::array<char, 12> room;
  if (!s_.oneLineEntries) {
    AppendPadRight(t, r.Name, 12);
    t.append(size_.data(), size_.size());
    t.append(upload_);
    t.push_back(' ');
    t.push_back(FlagLetter(r, false));
    t.push_back(' ');
    AppendPadRight(t, description_.substr(0, wrap_.head), kStandardDescriptionWidth);
    out.EndLine();
    t.append("DwnLds: ");
    AppendPadRight(t, Digits(r.Downloads, room), 6);
    t.append("LastDL:");
    t.append(last_download_);
    t.push_back(' ');
    t.push_back(kSecondLineFlag);
    t.push_back(' ');
    t.append(description_.substr(wrap_.rest));
    out.EndLine();
    out.EndLine();
    return;
  }
  AppendPadRight(t, r.Name, 13);
  AppendPadLeft(t, Digits(size_in_kb, room), 4);
  t.append("k ");
  t.push_back(FlagLetter(r, true));
  t.push_back(' ');
  t.append(ShortDescription(description_));
  out.EndLine();
  if (ShowsContinuationLines(s_)) {
    for (size_t i = 0; i < reflow_.count(); ++i) {
      t.append(static_cast<size_t>(kContinuationIndent), ' ');
      t.append(reflow_.line(i));
      out.EndLine();
    }
  }
}

void EntryFormatter::AppendColour(const FileRecord& r, int32_t size_in_kb, EntryLines& out) {
  auto code = [this](int k) -> const std::string& { return s_.ColourCode(k); };
  std::string& t = out.text();
  std::array<char, 12> room;
  if (!s_.oneLineEntries) {
    t.append(code(4));
    AppendPadRight(t, r.Name, 12);
    t.append(code(5));
    t.append(size_.data(), size_.size());
    t.append(code(7));
    t.append(upload_);
    t.append(code(8));
    t.push_back(' ');
    t.push_back(FlagLetter(r, false));
    t.push_back(' ');
    t.append(code(9));
    // The head's padding is blanks: trimmed, it is the head trimmed.
    t.append(TrimmedRight(description_.substr(0, wrap_.head)));
    out.EndLine();
    t.append(code(10));
    t.append("DwnLds: ");
    t.append(code(11));
    AppendPadRight(t, Digits(r.Downloads, room), 6);
    t.append(code(12));
    t.append("LastDL:");
    t.append(code(13));
    t.append(last_download_);
    t.append(code(8));
    t.push_back(' ');
    t.push_back(kSecondLineFlag);
    t.push_back(' ');
    t.append(code(9));
    t.append(TrimmedRight(description_.substr(wrap_.rest)));
    out.EndLine();
    out.EndLine();
    return;
  }
  t.append(code(4));
  AppendPadRight(t, r.Name, 13);
  t.append(code(5));
  AppendPadLeft(t, Digits(size_in_kb, room), 4);
  t.append(code(6));
  t.append("k ");
  t.append(code(8));
  t.push_back(FlagLetter(r, true));
  t.push_back(' ');
  t.append(code(9));
  t.append(ShortDescription(description_));
  out.EndLine();
  if (ShowsContinuationLines(s_)) {
    for (size_t i = 0; i < reflow_.count(); ++i) {
      t.append(static_cast<size_t>(kContinuationIndent), ' ');
      t.append(code(19));
      t.append(reflow_.line(i));
      out.EndLine();
    }
  }
}

std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description,
                                         int32_t size_in_kb, const ListSettings& s) {
  EntryFormatter formatter(s);
  EntryLines lines;
  formatter.Prepare(r, description);
  formatter.AppendAscii(r, size_in_kb, lines);
  return lines.ToVector();
}

std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description,
                                          int32_t size_in_kb, const ListSettings& s) {
  EntryFormatter formatter(s);
  EntryLines lines;
  formatter.Prepare(r, description);
  formatter.AppendColour(r, size_in_kb, lines);
  return lines.ToVector();
}

}  // namespace zantoria
