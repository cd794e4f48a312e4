// The command line of a run and the scan mode it chooses.
//
//   zantoria <list configuration file> [GLOBAL | N]
//
// No second argument (or one that is neither GLOBAL nor a number) gives the
// area scan, GLOBAL in any letter case the global scan, a number N (read
// by the number reader: decimal, or hexadecimal as "1FH" or "0x1f") the
// recent-uploads scan over the last N days.
#ifndef ZANTORIA_DRIVER_COMMAND_LINE_H_
#define ZANTORIA_DRIVER_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

enum class ScanMode { kArea, kGlobal, kRecent };

struct CommandLine {
  std::string config_name;  // first argument (empty when missing)
  ScanMode scan_mode = ScanMode::kArea;
  // Recent-uploads scan only: the number of days. A number above 65535
  // counts as 65535, which reaches back past the first possible date.
  uint16_t recent_days = 0;
};

// Reads the arguments that follow the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The lowest upload day listed by the recent-uploads scan: `today` minus
// `days`, and day 0 when that would fall before the first day.
uint16_t RecentCutoffDay(uint16_t today, uint16_t days);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_COMMAND_LINE_H_
