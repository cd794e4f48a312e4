/*
 * Checks that an environment setting pins the wall clock while the monotonic clock runs on, that
 * malformed settings are refused, and that a clock reading turns into a day number and seconds.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

TEST(Clock, ZantoriaClockFixesTheWallClock) {
  // Set before the clock is built, so the test holds whether the variable is read at construction
  // or in Now().
  testing::ScopedEnv env("ZANTORIA_CLOCK", "1995-03-21 13:05:09");
  SystemClock clock;
  CivilTime t = clock.Now();
  EXPECT_EQ(t.year, 1995);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 21);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
  // The monotonic clock still runs.
  int64_t before = clock.MonotonicMs();
  clock.SleepMs(20);
  // Only a lower bound, since a sleep may last longer than asked.
  EXPECT_GE(clock.MonotonicMs() - before, 20);
}

TEST(Clock, MalformedSettingsAreRefused) {
  for (const char* bad : {"", "1995-03-21", "1995-13-01 00:00:00", "1995-03-21 24:00:00", "1995/03/21 13:05:09",
                          "95-03-21 13:05:09x"}) {
    EXPECT_FALSE(ParseClockSetting(bad).has_value()) << bad;
  }
}

TEST(Env, TrailingEqualsIsRemoved) {
  testing::ScopedEnv env("ZANTORIA_TEST_VAR", "value");
  EXPECT_EQ(GetEnv("ZANTORIA_TEST_VAR="), "value");
  EXPECT_EQ(GetEnv("ZANTORIA_NOT_SET_ANYWHERE"), "");
}

}  // namespace
}  // namespace zantoria

#include "platform/today.h"

namespace zantoria {
namespace {

TEST(Today, DayNumberAndSecondsOfTheClock) {
  FakeClock clock(CivilTime{1993, 3, 27, 14, 5, 9});
  EXPECT_EQ(TodayDayNumber(clock), 34053);
  EXPECT_EQ(SecondsNow(clock), 14 * 3600 + 5 * 60 + 9);
}

}  // namespace
}  // namespace zantoria
