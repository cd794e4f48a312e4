#include "filedb/lock_retry.h"

#include <gtest/gtest.h>

#include "console/cell_screen.h"
#include "isam/error_codes.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::ScopedCwd;
using testing::TempDir;

constexpr int16_t kConflict = isam_error::kLockTimeout;  // class 2

struct RetryFixture {
  RetryFixture() : cwd(dir.path()), log(clock), random(1), retry(screen, clock, random, log) {
    screen.WriteAt(1, 60, "ABCDEFGHIJKLMNOPQRSTU", 0x4E);  // covers columns 60 to 80
  }
  std::string Row1(int col, int count) const {
    std::string s;
    for (const Cell& c : screen.SaveCells(1, col, count)) s.push_back(static_cast<char>(c.ch));
    return s;
  }
  std::string Log() const { return dir.Read("ERROR.LOG").value_or(""); }

  TempDir dir;
  ScopedCwd cwd;
  FakeClock clock{{2026, 12, 16, 7, 0, 0}};
  ErrorLog log;
  MemoryScreen screen;
  Random random;
  LockRetry retry;
};

TEST(LockRetry, ThreeConflictsThenSuccessRestoresTheRow) {
  RetryFixture f;
  const auto before = f.screen.SaveCells(1, 65, 16);
  for (int i = 0; i < 3; ++i) {
    int64_t slept = f.clock.slept_ms();
    EXPECT_FALSE(f.retry.RetryDone(false, kConflict));
    int64_t wait = f.clock.slept_ms() - slept;
    EXPECT_GE(wait, 500);
    EXPECT_LE(wait, 999);
    EXPECT_EQ(f.Row1(65, 13), "Lock retry #" + std::to_string(i));
    EXPECT_EQ(f.screen.At(1, 65).attr, 0x1F);
    EXPECT_EQ(f.Row1(60, 5), "ABCDE");  // nothing left of column 65 touched
  }
  EXPECT_EQ(f.retry.counter(), 3);
  EXPECT_TRUE(f.retry.RetryDone(true, 0));
  EXPECT_EQ(f.retry.counter(), 0);
  EXPECT_FALSE(f.retry.message_shown());
  EXPECT_EQ(f.screen.SaveCells(1, 65, 16), before);
  EXPECT_EQ(f.Log(), "");
}

TEST(LockRetry, OtherErrorsAreNotRepeated) {
  RetryFixture f;
  const auto before = f.screen.SaveCells(1, 1, 80);
  for (int16_t error : {isam_error::kKeyNotFound, isam_error::kEndOfKey, isam_error::kAddKeyUndone,
                        isam_error::kOpenFailed, isam_error::kDosFailure}) {
    EXPECT_TRUE(f.retry.RetryDone(false, error)) << error;
  }
  EXPECT_EQ(f.clock.slept_ms(), 0);
  EXPECT_EQ(f.screen.SaveCells(1, 1, 80), before);
  EXPECT_EQ(f.Log(), "");
}

TEST(LockRetry, FiftyOneConflictsLogOnceAndTheNextCallStartsAfresh) {
  RetryFixture f;
  const auto before = f.screen.SaveCells(1, 65, 16);
  f.retry.set_lock_name("FILE");
  int attempts = 1;
  while (!f.retry.RetryDone(false, kConflict)) ++attempts;
  EXPECT_EQ(attempts, 51);
  EXPECT_EQ(f.Log(),
            "Log Created on 12/16/26 07:00:00 am\r\n"
            "12/16/26 07:00:00 am   Unable to lock file FILE10330\r\n");
  EXPECT_GE(f.clock.slept_ms(), 50 * 500);
  EXPECT_LE(f.clock.slept_ms(), 50 * 999);
  // The last message shown was "Lock retry #49"; once given up it is gone.
  EXPECT_EQ(f.screen.SaveCells(1, 65, 16), before);
  // The next call that meets a passing conflict is retried, not given up.
  EXPECT_EQ(f.retry.counter(), 0);
  EXPECT_FALSE(f.retry.RetryDone(false, isam_error::kSharedDosFailure));
  EXPECT_EQ(f.Row1(65, 13), "Lock retry #0");
  EXPECT_TRUE(f.retry.RetryDone(true, 0));
  EXPECT_EQ(f.screen.SaveCells(1, 65, 16), before);
}

TEST(LockRetry, NoLockNameBeforeTheFirstRequest) {
  RetryFixture f;
  while (!f.retry.RetryDone(false, isam_error::kSyncFailed)) {
  }
  EXPECT_NE(f.Log().find("   Unable to lock file 10399\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zantoria
