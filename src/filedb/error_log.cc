/*
 * Each entry reads the clock once, creates the file if absent, then reopens it to append; the
 * first DOS error stays in failure_ and blocks later entries.
 */
#include "filedb/error_log.h"

#include "pictures/calendar.h"
#include "pictures/date_time_picture.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zantoria {

ErrorLog::ErrorLog(Clock& clock, std::string name) : clock_(clock), name_(std::move(name)) {}

std::string ErrorLog::Stamp(const CivilTime& now) {
  return DateText("mm/dd/yy", DmyToDay(now.day, now.month, now.year)) + " " +
         TimeText("hh:mm:ss te", SecondsOf(now.hour, now.minute, now.second));
}

int ErrorLog::LogError(std::string_view text) {
  if (failure_ != 0) return failure_;
  // Taken once, so a new log's heading and its first entry carry the same time.
  std::string stamp = Stamp(clock_.Now());
  TextWriter out;
  if (!FileExists(name_)) {
    if (out.Create(name_)) out.WriteLine("Log Created on " + stamp);
    // Close alone decides the outcome, for a failed Create too; returning here skips the append.
    if (!out.Close()) return failure_ = out.dos_error();
  }
  if (out.OpenAppend(name_)) {
    std::string line = stamp + "   ";
    line.append(text);
    out.WriteLine(line);
  }
  if (!out.Close()) return failure_ = out.dos_error();
  return 0;
}

}  // namespace zantoria
