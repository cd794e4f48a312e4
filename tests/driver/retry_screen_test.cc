#include "driver/retry_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cell_screen.h"
#include "console/status_screen.h"
#include "filedb/db_result.h"
#include "filedb/lock_retry.h"
#include "platform/keyboard.h"
#include "support/screen_snapshot.h"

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

// On the run's status screen the counter borrows row 1, columns 65 to 80
// (the end of the banner's top border), and gives back exactly what was
// there; nothing else on the screen changes meanwhile.
TEST(RetryScreen, TheCounterSavesAndRestoresRowOneOfTheStatusScreen) {
  MemoryScreen screen;
  ScriptedKeyboard keys;
  FakeClock clock{{2026, 12, 16, 7, 0, 0}};
  StatusScreen status(screen, keys, clock);
  status.Start();
  status.drawBackground();
  status.drawStatusLine(2);
  status.openBuilderWindow(false);
  status.openCurrentListWindow("ALLFILES");
  const std::vector<Cell> before = testing::Snapshot(screen);
  const std::string border = std::string(15, char(196)) + "\xBF";
  ASSERT_EQ(screen.TextAt(1, 65, 16), border);

  Random random(1);
  RetryScreen shown(screen);
  LockRetry retry(clock, random, nullptr, &shown);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(retry.RetryDone(false, kConflict));
    const std::string message = "Lock retry #" + std::to_string(i);
    EXPECT_EQ(screen.TextAt(1, 65, 16), message + border.substr(message.size()));
    for (int col = 65; col < 65 + static_cast<int>(message.size()); ++col)
      EXPECT_EQ(screen.At(1, col).attr, 0x1F);
    // Everything but the message is as it was.
    std::vector<Cell> now = testing::Snapshot(screen);
    std::copy(before.begin() + 64, before.begin() + 64 + static_cast<long>(message.size()), now.begin() + 64);
    EXPECT_EQ(now, before);
  }
  EXPECT_TRUE(retry.RetryDone(true, 0));
  EXPECT_EQ(testing::Snapshot(screen), before);
  for (int col = 65; col <= 80; ++col)
    EXPECT_EQ(screen.At(1, col), (Cell{static_cast<unsigned char>(col == 80 ? 0xBF : 196), 0x31})) << col;
}

}  // namespace
}  // namespace zantoria
