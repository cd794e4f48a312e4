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
//
// A scan formats every record, so EntryFormatter builds the lines straight
// into one reused buffer (EntryLines), formats what both lists show alike
// once per record, and keeps the dates it has formatted: once its buffers
// have grown it allocates nothing per entry.
#ifndef ZANTORIA_LISTS_ENTRY_FORMAT_H_
#define ZANTORIA_LISTS_ENTRY_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/file_record.h"
#include "lists/extended_description.h"
#include "lists/list_settings.h"
#include "pictures/text_fields.h"

namespace zantoria {

// Width at which a standard entry's description is split.
inline constexpr int kStandardDescriptionWidth = 40;
// Bytes of the description a short entry shows.
inline constexpr size_t kShortDescriptionBytes = 58;

// The flag letter of `r`: the first of B (bad), F (free), P (passworded),
// O (offline); otherwise the no-flag mark, "-" for one-line entries and
// "|" for standard entries.
char FlagLetter(const FileRecord& r, bool one_line_entries);

// The lines of one entry as the list stores them: each followed by CR LF.
class EntryLines {
 public:
  EntryLines() = default;
  EntryLines(const EntryLines&) = delete;
  EntryLines& operator=(const EntryLines&) = delete;

  void Clear() {
    size_ = 0;
    ends_.clear();
  }
  // Every line with its CR LF, ready to be written.
  std::string_view bytes() const { return std::string_view(data_.get(), size_); }
  size_t size() const { return ends_.size(); }
  // Line `i` without its CR LF. REQUIRES: i < size().
  std::string_view line(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1] + 2;
    return bytes().substr(begin, ends_[i] - begin);
  }
  std::vector<std::string> ToVector() const;

  // Appends lines, writing straight into the buffer: room for `bound`
  // bytes is made first (without filling it), and the bytes written are
  // counted when the builder goes.
  class Builder {
   public:
    // REQUIRES: what is appended through the builder fits `bound` bytes.
    Builder(EntryLines& lines, size_t bound) : lines_(lines) {
      lines_.Reserve(lines_.size_ + bound);
      w_ = lines_.data_.get() + lines_.size_;
    }
    ~Builder() { lines_.size_ = static_cast<size_t>(w_ - lines_.data_.get()); }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void Put(std::string_view text) {
      std::memcpy(w_, text.data(), text.size());
      w_ += text.size();
    }
    void Put(char c) { *w_++ = c; }
    void Blanks(size_t count) {
      std::memset(w_, ' ', count);
      w_ += count;
    }
    // `text` followed by blanks up to `width` bytes (PadRight).
    void PadRight(std::string_view text, size_t width) {
      Put(text);
      if (text.size() < width) Blanks(width - text.size());
    }
    // Blanks followed by `text` up to `width` bytes (PadLeft).
    void PadLeft(std::string_view text, size_t width) {
      if (text.size() < width) Blanks(width - text.size());
      Put(text);
    }
    void EndLine() {
      lines_.ends_.push_back(static_cast<size_t>(w_ - lines_.data_.get()));
      Put('\r');
      Put('\n');
    }

   private:
    EntryLines& lines_;
    char* w_;
  };

 private:
  // Room for `capacity` bytes, keeping the bytes held.
  void Reserve(size_t capacity);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<size_t> ends_;  // where each line ends, before its CR LF
};

class EntryFormatter {
 public:
  // `s` must outlive the formatter and stay unchanged.
  explicit EntryFormatter(const ListSettings& s);
  EntryFormatter(const EntryFormatter&) = delete;
  EntryFormatter& operator=(const EntryFormatter&) = delete;

  // Formats what both lists show alike for `r`, whose entry shows
  // `description` (the record's own or its replacement). Both must stay
  // unchanged until the entry's lines are appended.
  void Prepare(const FileRecord& r, std::string_view description);

  // Appends the entry of `r` in the ASCII list, or in the colour list with
  // the settings' colour codes. `size_in_kb` is Size div 1024.
  // REQUIRES: Prepare(r, description) was the last Prepare.
  void AppendAscii(const FileRecord& r, int32_t size_in_kb, EntryLines& out);
  void AppendColour(const FileRecord& r, int32_t size_in_kb, EntryLines& out);

 private:
  // DateText of the settings' picture for `day`, blank-filled on the left
  // to 11 bytes, from the dates kept.
  std::string_view DateField(uint16_t day);

  struct KeptDate {
    int32_t day = -1;  // none yet
    std::string text;
  };
  // Dates of eleven years and more, one place each.
  static constexpr size_t kKeptDates = 4096;

  // The most bytes an entry of `r` can take in either list.
  size_t EntryBound(const FileRecord& r) const;

  const ListSettings& s_;
  std::array<std::string_view, ListSettings::kColourCodes + 1> codes_;  // [k]: colour code k
  size_t codes_bytes_ = 0;                                              // of all colour codes together
  std::vector<KeptDate> dates_;                                         // kKeptDates places, [day % kKeptDates]

  // Of the record last prepared.
  std::string_view description_;
  WrapPoint wrap_;              // standard entries: the description split
  std::array<char, 9> size_{};  // standard entries: the size field
  std::string upload_;          // standard entries: the two date fields
  std::string last_download_;
  ContinuationReflow reflow_;  // long entries
};

// The entry of `r` in the ASCII list, line by line. `size_in_kb` is Size
// div 1024. (One EntryFormatter for one entry: for tests and tools.)
std::vector<std::string> AsciiEntryLines(const FileRecord& r, std::string_view description, int32_t size_in_kb,
                                         const ListSettings& s);

// The entry of `r` in the colour list, with the settings' colour codes.
std::vector<std::string> ColourEntryLines(const FileRecord& r, std::string_view description, int32_t size_in_kb,
                                          const ListSettings& s);

// True when entries show the extended description in continuation lines.
bool ShowsContinuationLines(const ListSettings& s);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_ENTRY_FORMAT_H_
