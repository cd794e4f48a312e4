#include "lists/entry_format.h"

#include "lists/extended_description.h"
#include "pictures/pictures.h"

namespace zantoria {
namespace {

// The flag byte of a standard entry's second line.
constexpr char kSecondLineFlag = '|';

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

EntryParts FormatEntryParts(const FileRecord& r, std::string_view description, const ListSettings& s) {
  EntryParts p;
  if (!s.oneLineEntries) {
    p.name = PadRight(r.Name, 12);
    p.size = PadLeft(PictureLong("#,###,###", r.Size), 9);
    p.upload = PadLeft(DateText(s.datePicture, r.UploadDate), 11);
    p.downloads = PadRight(LongToText(r.Downloads), 6);
    p.last_download = PadLeft(DateText(s.datePicture, r.LastDownloadDate), 11);
    WrappedText d = WrapAt(description, kStandardDescriptionWidth, true);
    p.description_head = std::move(d.head);
    p.description_rest = std::move(d.rest);
  } else if (ShowsContinuationLines(s)) {
    p.continuation = ContinuationTexts(r.ExtDescLength, r.ExtDesc);
  }
  return p;
}

std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description,
                                         int32_t size_in_kb, const ListSettings& s, const EntryParts& p) {
  std::vector<std::string> lines;
  if (!s.oneLineEntries) {
    lines.push_back(p.name + p.size + p.upload + " " + FlagLetter(r, false) + " " + p.description_head);
    lines.push_back("DwnLds: " + p.downloads + "LastDL:" + p.last_download + " " + kSecondLineFlag + " " +
                    p.description_rest);
    lines.emplace_back();
    return lines;
  }
  lines.push_back(PadRight(r.Name, 13) + PadLeft(LongToText(size_in_kb), 4) + "k " + FlagLetter(r, true) + " " +
                  ShortDescription(description));
  if (ShowsContinuationLines(s)) {
    const std::string indent = RepeatChar(' ', kContinuationIndent);
    for (const std::string& text : p.continuation) lines.push_back(indent + text);
  }
  return lines;
}

std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description,
                                         int32_t size_in_kb, const ListSettings& s) {
  return AsciiEntryLines(r, description, size_in_kb, s, FormatEntryParts(r, description, s));
}

std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description,
                                          int32_t size_in_kb, const ListSettings& s, const EntryParts& p) {
  auto code = [&s](int k) -> const std::string& { return s.ColourCode(k); };
  std::vector<std::string> lines;
  if (!s.oneLineEntries) {
    lines.push_back(code(4) + p.name + code(5) + p.size + code(7) + p.upload + code(8) + " " +
                    FlagLetter(r, false) + " " + code(9) + TrimRight(p.description_head));
    lines.push_back(code(10) + "DwnLds: " + code(11) + p.downloads + code(12) + "LastDL:" + code(13) +
                    p.last_download + code(8) + " " + kSecondLineFlag + " " + code(9) +
                    TrimRight(p.description_rest));
    lines.emplace_back();
    return lines;
  }
  lines.push_back(code(4) + PadRight(r.Name, 13) + code(5) + PadLeft(LongToText(size_in_kb), 4) + code(6) +
                  "k " + code(8) + FlagLetter(r, true) + " " + code(9) + ShortDescription(description));
  if (ShowsContinuationLines(s)) {
    const std::string indent = RepeatChar(' ', kContinuationIndent) + code(19);
    for (const std::string& text : p.continuation) lines.push_back(indent + text);
  }
  return lines;
}

std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description,
                                          int32_t size_in_kb, const ListSettings& s) {
  return ColourEntryLines(r, description, size_in_kb, s, FormatEntryParts(r, description, s));
}

}  // namespace zantoria
