/*
 * Turns the arguments into scan settings and works out the first day of a recent-uploads scan.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <optional>

#include "driver/config_text.h"
#include "pictures/upper_case.h"

namespace zantoria {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (!args.empty()) line.config_name = args[0];
  std::string mode = args.size() >= 2 ? UpperCase(args[1]) : std::string();
  if (mode == "GLOBAL") {
    line.scan_mode = ScanMode::kGlobal;
  } else if (!mode.empty()) {
    if (std::optional<uint32_t> days = ReadNumber(mode)) {
      line.scan_mode = ScanMode::kRecent;
      // Clamped before narrowing, since 65536 would otherwise wrap to 0.
      line.recent_days = static_cast<uint16_t>(std::min<uint32_t>(*days, UINT16_MAX));
    }
  }
  return line;
}

uint16_t RecentCutoffDay(uint16_t today, uint16_t days) {
  // Compared first because 10 - 20 would wrap to 65526 in the cast.
  return days >= today ? 0 : static_cast<uint16_t>(today - days);
}

}  // namespace zantoria
