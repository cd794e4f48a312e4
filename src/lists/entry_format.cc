#include "lists/entry_format.h"

#include "lists/extended_description.h"
#include "pictures/pictures.h"

namespace zantoria {
namespace {

// The flag byte of a standard entry's second line.
constexpr char kSecondLineFlag = '|';

// The fields of an entry before colour codes are put between them.
struct EntryFields {
  std::string name;
  std::string size;
  std::string upload;
  char flag = ' ';
  std::string downloads;
  std::string last_download;
};

EntryFields StandardFields(const FileRecord& r, const ListSettings& s) {
  EntryFields f;
  f.name = PadRight(r.Name, 12);
  f.size = PadLeft(PictureLong("#,###,###", r.Size), 9);
  f.upload = PadLeft(DateText(s.datePicture, r.UploadDate), 11);
  f.flag = FlagLetter(r, false);
  f.downloads = PadRight(LongToText(r.Downloads), 6);
  f.last_download = PadLeft(DateText(s.datePicture, r.LastDownloadDate), 11);
  return f;
}

std::string ShortDescription(std::string_view description) {
  return std::string(description.substr(0, kShortDescriptionBytes));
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

std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description,
                                         int32_t size_in_kb, const ListSettings& s,
                                         const std::vector<std::string>* continuation) {
  std::vector<std::string> lines;
  if (!s.oneLineEntries) {
    const EntryFields f = StandardFields(r, s);
    const WrappedText d = WrapAt(description, kStandardDescriptionWidth, true);
    lines.push_back(f.name + f.size + f.upload + " " + f.flag + " " + d.head);
    lines.push_back("DwnLds: " + f.downloads + "LastDL:" + f.last_download + " " +
                    kSecondLineFlag + " " + d.rest);
    lines.emplace_back();
    return lines;
  }
  lines.push_back(PadRight(r.Name, 13) + PadLeft(LongToText(size_in_kb), 4) + "k " +
                  FlagLetter(r, true) + " " + ShortDescription(description));
  if (ShowsContinuationLines(s)) {
    const std::string indent = RepeatChar(' ', kContinuationIndent);
    std::vector<std::string> own;
    if (continuation == nullptr) continuation = &(own = ContinuationTexts(r.ExtDescLength, r.ExtDesc));
    for (const std::string& text : *continuation) {
      lines.push_back(indent + text);
    }
  }
  return lines;
}

std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description,
                                          int32_t size_in_kb, const ListSettings& s,
                                          const std::vector<std::string>* continuation) {
  auto code = [&s](int k) -> const std::string& { return s.ColourCode(k); };
  std::vector<std::string> lines;
  if (!s.oneLineEntries) {
    const EntryFields f = StandardFields(r, s);
    const WrappedText d = WrapAt(description, kStandardDescriptionWidth, true);
    lines.push_back(code(4) + f.name + code(5) + f.size + code(7) + f.upload + code(8) + " " +
                    f.flag + " " + code(9) + TrimRight(d.head));
    lines.push_back(code(10) + "DwnLds: " + code(11) + f.downloads + code(12) + "LastDL:" +
                    code(13) + f.last_download + code(8) + " " + kSecondLineFlag + " " + code(9) +
                    TrimRight(d.rest));
    lines.emplace_back();
    return lines;
  }
  lines.push_back(code(4) + PadRight(r.Name, 13) + code(5) + PadLeft(LongToText(size_in_kb), 4) +
                  code(6) + "k " + code(8) + FlagLetter(r, true) + " " + code(9) +
                  ShortDescription(description));
  if (ShowsContinuationLines(s)) {
    const std::string indent = RepeatChar(' ', kContinuationIndent) + code(19);
    std::vector<std::string> own;
    if (continuation == nullptr) continuation = &(own = ContinuationTexts(r.ExtDescLength, r.ExtDesc));
    for (const std::string& text : *continuation) {
      lines.push_back(indent + text);
    }
  }
  return lines;
}

}  // namespace zantoria
