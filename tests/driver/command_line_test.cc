/*
 * Checks how the arguments choose the scan and how a number of days becomes the first day to list.
 * Both are plain functions of their input, so the tests are tables and single comparisons.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

struct ModeCase {
  std::vector<std::string> args;
  ScanMode mode;
  uint16_t days;
};

TEST(CommandLineTest, SecondArgumentChoosesTheScan) {
  // GLOBAL must match as a whole, whatever its case, so a trailing blank spoils it, though not a
  // number. Hexadecimal is accepted: 1FH is 16 + 15 = 31. 70000 stops at 65535 and does not wrap
  // to 4464. Anything else, a negative number included, means an area scan.
  const ModeCase cases[] = {
      {{"Files.cfg"}, ScanMode::kArea, 0},
      {{"Files.cfg", ""}, ScanMode::kArea, 0},
      {{"Files.cfg", "GLOBAL"}, ScanMode::kGlobal, 0},
      {{"Files.cfg", "global"}, ScanMode::kGlobal, 0},
      {{"Files.cfg", "GloBal"}, ScanMode::kGlobal, 0},
      {{"Files.cfg", "GLOBAL2"}, ScanMode::kArea, 0},
      {{"Files.cfg", "GLOBAL "}, ScanMode::kArea, 0},
      {{"Files.cfg", "7"}, ScanMode::kRecent, 7},
      {{"Files.cfg", "0"}, ScanMode::kRecent, 0},
      {{"Files.cfg", "1FH"}, ScanMode::kRecent, 31},
      {{"Files.cfg", "1fh"}, ScanMode::kRecent, 31},
      {{"Files.cfg", "0x1f"}, ScanMode::kRecent, 31},
      {{"Files.cfg", "30 "}, ScanMode::kRecent, 30},
      {{"Files.cfg", "65535"}, ScanMode::kRecent, 65535},
      {{"Files.cfg", "70000"}, ScanMode::kRecent, 65535},
      {{"Files.cfg", "-3"}, ScanMode::kArea, 0},
      {{"Files.cfg", "7days"}, ScanMode::kArea, 0},
  };
  for (const ModeCase& c : cases) {
    CommandLine line = ParseCommandLine(c.args);
    // A label for failures; the second argument may not exist.
    std::string shown = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(line.config_name, "Files.cfg");
    EXPECT_EQ(line.scan_mode, c.mode) << shown;
    EXPECT_EQ(line.recent_days, c.days) << shown;
  }
}

TEST(CommandLineTest, MissingFirstArgumentIsEmpty) {
  EXPECT_EQ(ParseCommandLine({}).config_name, "");
  EXPECT_EQ(ParseCommandLine({}).scan_mode, ScanMode::kArea);
}

TEST(RecentCutoffDayTest, CountsBackAndStopsAtTheFirstDay) {
  EXPECT_EQ(RecentCutoffDay(34053, 7), 34046);
  EXPECT_EQ(RecentCutoffDay(34053, 0), 34053);
  // The boundary itself: going back exactly as many days as there are gives day 0.
  EXPECT_EQ(RecentCutoffDay(34053, 34053), 0);
  // Asking for more days than exist lists everything instead of wrapping
  // round to a date in the far future, which would list nothing.
  EXPECT_EQ(RecentCutoffDay(34053, 65535), 0);
  EXPECT_EQ(RecentCutoffDay(0, 1), 0);
}

}  // namespace
}  // namespace zantoria
