#include "driver/file_scan.h"

#include <optional>
#include <span>

namespace zantoria {

FileScan::FileScan(FileDatabase& db, const AreaTable& areas, ListWriter& writer, StatusScreen& status,
                   std::function<bool()> stop_requested)
    : db_(db), areas_(areas), writer_(writer), status_(status), stop_requested_(std::move(stop_requested)) {}

int FileScan::NextSelectedArea(int area) const {
  for (int a = area + 1; a <= areas_.highest_area(); ++a) {
    if (areas_.IsSelected(a)) return a;
  }
  return 0;
}

bool FileScan::Aborted() {
  if (stop_requested_ && stop_requested_()) return true;
  return status_.CheckForEsc() == StatusScreen::PauseAnswer::kAbort;
}

FileScan::HandOn FileScan::HandOnRecord() {
  if (!areas_.IsSelected(RecordAreaOf(buffer_))) return HandOn::kNotSelected;
  DecodeFileRecordInto(std::span<const uint8_t>(buffer_), record_);
  size_in_kb_ = record_.Size / 1024;
  return writer_.WriteFileEntry(record_, size_in_kb_) ? HandOn::kHanded : HandOn::kWriteFailed;
}

ScanEnd FileScan::AreaScan() {
  for (;;) {
    if (!db_.NextFileRecord(FileKeyId::kAreaName, buffer_, ref_, key_text_) || EngineFailed()) {
      return ScanEnd::kEnded;
    }
    if (Aborted()) return ScanEnd::kAborted;
    HandOn handed = HandOnRecord();
    if (handed == HandOn::kWriteFailed) return ScanEnd::kListWriteFailed;
    if (handed == HandOn::kNotSelected) {
      status_.ShowScanning();
      const int next = NextSelectedArea(RecordAreaOf(buffer_));
      if (next == 0) return ScanEnd::kEnded;
      // The search starts from the area number alone, so that it lands on
      // the area's first file whatever its name (names such as "!!!READ.ME"
      // sort below every other text the search could add).
      key_text_ = WordKey(static_cast<uint16_t>(next));
      db_.SearchFileKey(FileKeyId::kAreaName, key_text_, ref_);
      if (EngineFailed()) return ScanEnd::kEnded;
      // The record found is handed on only when it could be read: the
      // buffer would otherwise still hold the record passed over.
      db_.ReadFileRecord(ref_, buffer_);
      if (!EngineFailed() && HandOnRecord() == HandOn::kWriteFailed) return ScanEnd::kListWriteFailed;
    }
    status_.updateStatusLine(writer_.listed_file_count(), writer_.mutable_written_file_count());
    if (EngineFailed()) return ScanEnd::kEnded;
  }
}

ScanEnd FileScan::GlobalScan(int32_t record_count) {
  records_scanned_ = 0;
  status_.DrawGlobalBarFrame();
  for (;;) {
    if (!db_.NextFileRecord(FileKeyId::kAreaName, buffer_, ref_, key_text_) || EngineFailed()) {
      return ScanEnd::kEnded;
    }
    if (Aborted()) return ScanEnd::kAborted;
    status_.ShowGlobalBar(records_scanned_, record_count);
    if (HandOnRecord() == HandOn::kWriteFailed) return ScanEnd::kListWriteFailed;
    ++records_scanned_;
    status_.updateStatusLine(writer_.listed_file_count(), writer_.mutable_written_file_count());
    if (EngineFailed()) return ScanEnd::kEnded;
  }
}

ScanEnd FileScan::RecentScan(uint16_t cutoff_day, uint16_t today) {
  // The uploads of one area lie between its date bound keys of the cutoff
  // day and of tomorrow.
  const uint16_t tomorrow = today == kNoDate ? today : static_cast<uint16_t>(today + 1);
  db_.RewindKey(FileKeyId::kAreaDate);
  for (int area = 1;; ++area) {
    while (area <= areas_.highest_area() && !areas_.IsSelected(area)) ++area;
    if (area > areas_.highest_area()) return ScanEnd::kEnded;
    std::optional<ScanEnd> end;
    const bool walked =
        db_.ScanKeyRange(FileKeyId::kAreaDate, DateBoundKey(static_cast<uint16_t>(area), cutoff_day),
                         DateBoundKey(static_cast<uint16_t>(area), tomorrow), [&](int32_t ref) {
                           if (Aborted()) {
                             end = ScanEnd::kAborted;
                             return false;
                           }
                           db_.ReadFileRecord(ref, buffer_);
                           if (!EngineFailed()) {
                             const HandOn handed = HandOnRecord();
                             if (handed == HandOn::kWriteFailed) {
                               end = ScanEnd::kListWriteFailed;
                               return false;
                             }
                             if (handed == HandOn::kNotSelected) status_.ShowScanning();
                           }
                           if (EngineFailed()) {
                             end = ScanEnd::kEnded;
                             return false;
                           }
                           return true;
                         });
    if (end) return *end;
    // No entry at or after the area's first bound (no later area has any),
    // the end of the key, or an error.
    if (!walked) return ScanEnd::kEnded;
  }
}

}  // namespace zantoria
