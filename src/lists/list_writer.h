// The list writers of one run: the ASCII list and the colour list.
//
// The driver creates the two list files (the colour list already holding
// its "@CLS@" line), then makes one ListWriter and calls, in this order:
//   WriteListHeader()                  once, before the scan;
//   WriteFileEntry(record, kilobytes)  for every record of a selected area;
//   WriteListEnd(aborted)              once, from the finish routine.
// The writer runs the area breaks itself when the area changes, keeps the
// run's counters (per-area totals, listed files, listed bytes, files
// written since the rate was shown), the previous area and the top-ten
// table, and closes both lists at the end.
//
// A list line that cannot be written (a full disk, an I/O error) is a
// failure of the run: every call returns false from the first failure on,
// and failure() says which list failed and why, so that the driver can stop
// the scan, say so and set the abort flag. The lists are written through a
// buffer, so a failure shows at the latest when the buffer is flushed or the
// list is closed.
#ifndef ZANTORIA_LISTS_LIST_WRITER_H_
#define ZANTORIA_LISTS_LIST_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/file_record.h"
#include "lists/area_info.h"
#include "lists/entry_format.h"
#include "lists/list_progress.h"
#include "lists/list_settings.h"
#include "lists/top_ten.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace zantoria {

// The list files the driver created, with the names it created them under
// (for messages).
struct ListOutputs {
  TextWriter* ascii = nullptr;  // REQUIRES: open when writeAsciiList is on
  std::string ascii_name;
  TextWriter* colour = nullptr;  // REQUIRES: open when writeColourList is on
  std::string colour_name;
};

// The first list line that could not be written.
struct ListWriteFailure {
  ListKind list = ListKind::kAscii;
  std::string name;   // the list's file name
  int error = 0;      // errno
  int dos_error = 0;  // the DOS error number for it
};

// Listed files and bytes of one area in this run.
struct AreaTotals {
  int32_t files = 0;
  int64_t bytes = 0;
};

class ListWriter {
 public:
  static constexpr int kAreaCapacity = 999;

  // `settings` are copied; `areas`, `progress`, `clock` and the writers in
  // `outputs` must outlive the ListWriter.
  ListWriter(const ListSettings& settings, const AreaInfo& areas, ListProgress& progress, Clock& clock,
             ListOutputs outputs);
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;

  // Writes the colour list's header and then the ASCII list's. False once
  // a list line could not be written.
  bool WriteListHeader();

  // Handles one delivered record of a selected area: the area break when
  // its area differs from the previous one, the colour entry, the ASCII
  // list's selection, the counters, the top-ten table and the ASCII entry.
  // `size_in_kb` is the record's Size div 1024. False once a list line
  // could not be written.
  bool WriteFileEntry(const FileRecord& record, int32_t size_in_kb);

  // Writes the end totals of both lists (with the last area's top ten), the
  // footer files (not when `aborted`) or the colour list's "@PAUSE@", and
  // closes both lists. False when a list line could not be written or a
  // list could not be closed cleanly, now or before.
  bool WriteListEnd(bool aborted);

  bool failed() const { return failure_.has_value(); }
  // REQUIRES: failed().
  const ListWriteFailure& failure() const { return *failure_; }
  // One console line saying which list could not be written and why.
  // REQUIRES: failed().
  std::string FailureMessage() const;

  // Run counters.
  AreaTotals area_totals(int area) const;
  int32_t listed_file_count() const { return listed_files_; }
  double listed_byte_total() const { return listed_bytes_; }
  // Files written since the status line last showed the rate; the status
  // line sets it back to 0 when it shows a rate, through either of the two
  // below.
  int32_t written_file_count() const { return written_files_; }
  int32_t& mutable_written_file_count() { return written_files_; }
  void ResetWrittenFileCount() { written_files_ = 0; }
  std::optional<int> previous_area() const { return previous_area_; }
  const TopTenTable& top_ten() const { return top_ten_; }

 private:
  void AreaBreak(int area);
  void ColourAreaBreak(int area);
  void WriteColourEntry(const FileRecord& r, int32_t size_in_kb);
  bool RecentForColourList(const FileRecord& r);
  void Count(const FileRecord& r);
  bool PreviousAreaSelected() const;
  AreaTotals PreviousTotals() const;

  void Write(ListKind list, const std::vector<std::string>& lines);
  void Write(ListKind list, std::string_view line);
  // Writes the lines in entry_.
  void WriteEntry(ListKind list);
  void CopyFile(ListKind list, std::string_view name, size_t max_line);
  void CheckList(ListKind list);
  void CloseList(ListKind list);
  TextWriter* Writer(ListKind list) const;

  ListSettings s_;
  const AreaInfo& areas_;
  ListProgress& progress_;
  Clock& clock_;
  ListOutputs out_;
  EntryFormatter formatter_;  // reads s_
  EntryLines entry_;          // the entry being written, reused

  std::vector<AreaTotals> area_totals_;  // index 1 to 999
  int32_t listed_files_ = 0;
  double listed_bytes_ = 0;
  int32_t written_files_ = 0;         // since the status line last showed the rate
  std::optional<int> previous_area_;  // the area whose header was written last
  TopTenTable top_ten_;
  std::optional<ListWriteFailure> failure_;
};

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_LIST_WRITER_H_
