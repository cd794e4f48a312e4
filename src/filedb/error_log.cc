#include "filedb/error_log.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/text_file.h"

namespace zantoria {

ErrorLog::ErrorLog(Clock& clock, std::string name) : clock_(clock), name_(std::move(name)) {}

std::string ErrorLog::Stamp(const CivilTime& now) {
  int hour12 = now.hour % 12 == 0 ? 12 : now.hour % 12;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d %cm", now.month % 100, now.day % 100,
                now.year % 100, hour12 % 100, now.minute % 100, now.second % 100,
                now.hour < 12 ? 'a' : 'p');
  return buf;
}

int ErrorLog::LogError(std::string_view text) {
  if (failure_ != 0) return failure_;
  std::string stamp = Stamp(clock_.Now());
  TextWriter out;
  if (!FileExists(name_)) {
    if (out.Create(name_)) out.WriteLine("Log Created on " + stamp);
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
