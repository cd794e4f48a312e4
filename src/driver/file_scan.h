// The three ways a run walks the BBS file database, handing every record of
// a selected area to the list writers:
//
//   AreaScan    key 1 (area, name) from the start; where an unselected area
//               begins, it jumps straight to the next selected area.
//   GlobalScan  key 1 record by record, with the progress bar.
//   RecentScan  key 3 (area, upload date and time) of each selected area,
//               from the cutoff day up to today (a key range).
//
// Before each record (the recent scan) or right after reading it (the
// others) the scan looks for Esc and, when it is pressed, opens the pause
// prompt; a stop request (a signal) counts as Esc, Esc. A database error
// ends the scan too: the database's result then tells the finish routine.
// Every database call goes through the lock-retry rule.
#ifndef ZANTORIA_DRIVER_FILE_SCAN_H_
#define ZANTORIA_DRIVER_FILE_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>

#include "console/status_screen.h"
#include "driver/area_table.h"
#include "filedb/file_database.h"
#include "filedb/file_record.h"
#include "lists/list_writer.h"

namespace zantoria {

// How a scan ended.
enum class ScanEnd {
  kEnded,            // the records ran out, or a database error (see its result)
  kAborted,          // Esc at the pause prompt, or a stop request
  kListWriteFailed,  // a list line could not be written (see the writer)
};

class FileScan {
 public:
  // Every reference must outlive the scan. `stop_requested` may be empty.
  FileScan(FileDatabase& db, const AreaTable& areas, ListWriter& writer, StatusScreen& status,
           std::function<bool()> stop_requested);

  FileScan(const FileScan&) = delete;
  FileScan& operator=(const FileScan&) = delete;

  // REQUIRES: RewindKey(1) has been done.
  ScanEnd AreaScan();
  // `record_count` is the number of records the bar runs up to.
  // REQUIRES: RewindKey(1) has been done.
  ScanEnd GlobalScan(int32_t record_count);
  // Lists the uploads dated `cutoff_day` to `today`.
  ScanEnd RecentScan(uint16_t cutoff_day, uint16_t today);

  // Records read so far by the global scan.
  int32_t records_scanned() const { return records_scanned_; }
  // The size in kilobytes last handed on with a record.
  int32_t size_in_kilobytes() const { return size_in_kb_; }

  // The first selected area after `area`, up to the BBS's highest area;
  // 0 when there is none.
  int NextSelectedArea(int area) const;

 private:
  enum class HandOn { kHanded, kNotSelected, kWriteFailed };

  // The Esc check: true when the scan is to end.
  bool Aborted();
  // Hands the record in the buffer to the list writers when its area is
  // selected, with its size in kilobytes.
  HandOn HandOnRecord();
  bool EngineFailed() const { return db_.result().code() != 0; }

  FileDatabase& db_;
  const AreaTable& areas_;
  ListWriter& writer_;
  StatusScreen& status_;
  std::function<bool()> stop_requested_;

  // The one record buffer, zero-filled before the scan.
  RecordBuffer buffer_{};
  // The record handed on last; decoded into again for every record, so
  // that the scan allocates nothing per record.
  FileRecord record_;
  // The entry of key 1 last returned, for the next step.
  int32_t ref_ = 0;
  std::string key_text_;
  int32_t records_scanned_ = 0;
  int32_t size_in_kb_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_FILE_SCAN_H_
