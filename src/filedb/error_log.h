// The error log ERROR.LOG, where the file database layer writes what went
// wrong: one time-stamped line per event, CP437 text with CR LF line ends.
//
// The file lives in the current directory. When it does not exist it is
// created with the line "Log Created on " and the date and time; every
// entry is then "mm/dd/yy hh:mm:ss te", three blanks and the text. The file
// is opened, appended to and closed for each entry, so every entry is on
// disk when LogError returns.
//
// A failed create, open, write or close ends the run: LogError returns the
// DOS error number of the failed operation, and the log remembers it
// (failure()) and writes nothing more. The caller ends the run with that
// number as its exit code.
#ifndef ZANTORIA_FILEDB_ERROR_LOG_H_
#define ZANTORIA_FILEDB_ERROR_LOG_H_

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zantoria {

class ErrorLog {
 public:
  // `name` is a DOS name (the current directory's "ERROR.LOG" by default).
  explicit ErrorLog(Clock& clock, std::string name = "ERROR.LOG");

  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // Appends one entry. Returns 0, or the DOS error number of the failure.
  // After a failure nothing more is written and the same number returns.
  int LogError(std::string_view text);

  // The DOS error number of the failure that ends the run; 0 when none.
  int failure() const { return failure_; }

  // The date and time stamp of an entry: "mm/dd/yy hh:mm:ss te".
  static std::string Stamp(const CivilTime& now);

 private:
  Clock& clock_;
  std::string name_;
  int failure_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_ERROR_LOG_H_
