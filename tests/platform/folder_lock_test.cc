// One run at a time finishes in a folder.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zantoria::testing {
namespace {

TEST(FolderLockTest, ASecondHolderWaitsUntilTheFirstLetsGo) {
  TempDir dir;
  FakeClock clock({2026, 12, 18, 5, 0, 0});
  FolderLock first, second;
  ASSERT_EQ(first.Take(dir.path(), clock, 0), FolderLock::Result::kLocked);
  const int64_t before = clock.MonotonicMs();
  EXPECT_EQ(second.Take(dir.path(), clock, 500), FolderLock::Result::kTimedOut);
  EXPECT_GE(clock.MonotonicMs() - before, 500) << "gave up before its wait";
  EXPECT_FALSE(second.held());
  // Told to stop, it gives up at once.
  int looks = 0;
  EXPECT_EQ(second.Take(dir.path(), clock, 60000, [&] { return ++looks > 1; }), FolderLock::Result::kTimedOut);
  EXPECT_EQ(looks, 2);
  first.Release();
  EXPECT_EQ(second.Take(dir.path(), clock, 0), FolderLock::Result::kLocked);
  EXPECT_TRUE(second.held());
  EXPECT_EQ(FolderLock().Take(dir.Join("missing"), clock, 0), FolderLock::Result::kUnsupported);
}

}  // namespace
}  // namespace zantoria::testing
