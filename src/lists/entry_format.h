// The lines of one file's entry in the ASCII list and in the colour list.
//
// Three styles, chosen by the settings:
//  - standard (oneLineEntries off): two lines and an empty line, with the
//    size in bytes, the upload date, the flag letter and the description
//    wrapped at 40 columns, then the download count and the last download;
//  - short (oneLineEntries on): one line with the size in kilobytes, the
//    flag letter and the first 58 bytes of the description;
//  - long (oneLineEntries and extendedDescriptions on): the short line
//    followed by the extended description's continuation lines.
// The colour list's entries have the same fields, each preceded by its
// colour code. Fields are filled to fixed widths but never cut, so an
// over-long value shifts the rest of its line.
#ifndef ZANTORIA_LISTS_ENTRY_FORMAT_H_
#define ZANTORIA_LISTS_ENTRY_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/file_record.h"
#include "lists/list_settings.h"

namespace zantoria {

// Width at which a standard entry's description is split.
inline constexpr int kStandardDescriptionWidth = 40;
// Bytes of the description a short entry shows.
inline constexpr size_t kShortDescriptionBytes = 58;

// The flag letter of `r`: the first of B (bad), F (free), P (passworded),
// O (offline); otherwise the no-flag mark, "-" for one-line entries and
// "|" for standard entries.
char FlagLetter(const FileRecord& r, bool one_line_entries);

// The parts of an entry that both lists show alike, formatted once per
// record: the colour list only puts its colour codes between them.
struct EntryParts {
  // Standard entries: the fields filled to their widths, and the
  // description wrapped at 40 columns.
  std::string name;
  std::string size;
  std::string upload;
  std::string downloads;
  std::string last_download;
  std::string description_head;
  std::string description_rest;
  // Long entries: ContinuationTexts of the record.
  std::vector<std::string> continuation;
};

// The parts of `r`'s entry in the style the settings choose. `description`
// is the description to show (the record's own or its replacement).
EntryParts FormatEntryParts(const FileRecord& r, std::string_view description, const ListSettings& s);

// The entry of `r` in the ASCII list. `size_in_kb` is Size div 1024.
// REQUIRES: parts == FormatEntryParts(r, description, s).
std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description,
                                         int32_t size_in_kb, const ListSettings& s, const EntryParts& parts);
std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description,
                                         int32_t size_in_kb, const ListSettings& s);

// The entry of `r` in the colour list, with the settings' colour codes.
// REQUIRES: parts == FormatEntryParts(r, description, s).
std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description,
                                          int32_t size_in_kb, const ListSettings& s, const EntryParts& parts);
std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description,
                                          int32_t size_in_kb, const ListSettings& s);

// True when entries show the extended description in continuation lines.
bool ShowsContinuationLines(const ListSettings& s);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_ENTRY_FORMAT_H_
