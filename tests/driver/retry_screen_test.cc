#include "driver/retry_screen.h"

#include <gtest/gtest.h>

#include "console/cell_screen.h"
#include "filedb/db_result.h"
#include "filedb/lock_retry.h"

namespace zantoria {
namespace {

constexpr int16_t kConflict = db_error::kLockTimeout;  // class 2

// The retry rule drawing on a screen whose row 1 holds text from column 60.
struct ScreenFixture {
  ScreenFixture() : random(1), shown(screen), retry(clock, random, nullptr, &shown) {
    screen.WriteAt(1, 60, "ABCDEFGHIJKLMNOPQRSTU", 0x4E);  // covers columns 60 to 80
  }
  std::string Row1(int col, int count) const { return screen.TextAt(1, col, count); }

  FakeClock clock{{2026, 12, 16, 7, 0, 0}};
  MemoryScreen screen;
  Random random;
  RetryScreen shown;
  LockRetry retry;
};

TEST(RetryScreen, ShowsTheCounterAndPutsTheRowBack) {
  ScreenFixture f;
  const auto before = f.screen.SaveCells(1, 65, 16);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(f.retry.RetryDone(false, kConflict));
    EXPECT_EQ(f.Row1(65, 13), "Lock retry #" + std::to_string(i));
    EXPECT_EQ(f.screen.At(1, 65).attr, 0x1F);
    EXPECT_EQ(f.Row1(60, 5), "ABCDE");  // nothing left of column 65 touched
    EXPECT_TRUE(f.shown.message_shown());
  }
  EXPECT_TRUE(f.retry.RetryDone(true, 0));
  EXPECT_FALSE(f.shown.message_shown());
  EXPECT_EQ(f.screen.SaveCells(1, 65, 16), before);
}

TEST(RetryScreen, NothingIsDrawnForCallsNotRetriedAndAGivenUpCallLeavesNoMessage) {
  ScreenFixture f;
  const auto before = f.screen.SaveCells(1, 1, 80);
  EXPECT_TRUE(f.retry.RetryDone(false, db_error::kKeyNotFound));
  EXPECT_EQ(f.screen.SaveCells(1, 1, 80), before);
  while (!f.retry.RetryDone(false, kConflict)) {
  }
  EXPECT_FALSE(f.shown.message_shown());
  EXPECT_EQ(f.screen.SaveCells(1, 1, 80), before);
}

}  // namespace
}  // namespace zantoria
