/*
 * Checks the text ErrorLog writes to ERROR.LOG in the current directory and the codes it returns.
 * Each entry is stamped from the clock; the first creates the file when there is none, later ones
 * append. LogError gives 0 on success, or a DOS error that failure() then reports.
 */
#include "filedb/error_log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::ScopedCwd;
using testing::TempDir;

// Hour 13 becomes 01 pm, hour 0 becomes 12 am and hour 12 stays 12 pm; the year keeps two digits,
// so 2026 gives 26.
TEST(ErrorLog, StampUsesTheTwelveHourClock) {
  struct Case {
    CivilTime t;
    const char* stamp;
  } cases[] = {
      {{1995, 3, 21, 13, 5, 9}, "03/21/95 01:05:09 pm"}, {{2026, 12, 1, 0, 30, 0}, "12/01/26 12:30:00 am"},
      {{2000, 1, 2, 12, 0, 0}, "01/02/00 12:00:00 pm"},  {{1999, 10, 31, 23, 59, 59}, "10/31/99 11:59:59 pm"},
      {{2001, 7, 4, 11, 0, 1}, "07/04/01 11:00:01 am"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorLog::Stamp(c.t), c.stamp);
}

TEST(ErrorLog, FirstEntryCreatesTheLogThenAppends) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  FakeClock clock({1995, 3, 21, 13, 5, 9});
  ErrorLog log(clock);
  EXPECT_EQ(log.LogError("NoNet"), 0);
  EXPECT_EQ(*dir.Read("ERROR.LOG"),
            "Log Created on 03/21/95 01:05:09 pm\r\n"
            "03/21/95 01:05:09 pm   NoNet\r\n");
  // With the clock moved on, the creation line keeps its old time and only the new entry shows
  // 01:06:00 pm.
  clock.Set({1995, 3, 21, 13, 6, 0});
  EXPECT_EQ(log.LogError("Error closing database10445"), 0);
  EXPECT_EQ(*dir.Read("ERROR.LOG"),
            "Log Created on 03/21/95 01:05:09 pm\r\n"
            "03/21/95 01:05:09 pm   NoNet\r\n"
            "03/21/95 01:06:00 pm   Error closing database10445\r\n");
}

TEST(ErrorLog, AnExistingLogIsNeverTruncated) {
  TempDir dir;
  dir.Write("error.log", "old line\r\n");  // any case matches the DOS name
  ScopedCwd cwd(dir.path());
  FakeClock clock({2026, 1, 5, 8, 0, 0});
  ErrorLog log(clock);
  EXPECT_EQ(log.LogError("MsNet"), 0);
  EXPECT_EQ(*dir.Read("error.log"), "old line\r\n01/05/26 08:00:00 am   MsNet\r\n");
  EXPECT_FALSE(dir.Exists("ERROR.LOG"));
}

TEST(ErrorLog, AFailedWriteGivesTheDosErrorAndStopsTheLog) {
  TempDir dir;
  dir.MakeDir("ERROR.LOG");  // a directory does not count as the log file
  ScopedCwd cwd(dir.path());
  FakeClock clock;
  ErrorLog log(clock);
  EXPECT_EQ(log.LogError("NoNet"), 5);  // access denied
  EXPECT_EQ(log.failure(), 5);
  // The first error sticks: a later entry returns the same 5.
  EXPECT_EQ(log.LogError("again"), 5);
}

}  // namespace
}  // namespace zantoria
