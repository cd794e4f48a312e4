/*
 * Drives the retry rule by hand, without a database: each RetryDone call reports one attempt's
 * outcome, and the answer says whether the caller is finished (true) or should try again (false).
 * The rule waits inside that call, on a fake clock that adds up the waits, so the tests run at
 * once. What it did is read from the counter, the observer's notes and ERROR.LOG.
 */
#include "filedb/lock_retry.h"

#include <gtest/gtest.h>

#include "file_db_fixture.h"
#include "isam/error_codes.h"
#include "platform/dos_error.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::RetryNotes;
using testing::ScopedCwd;
using testing::TempDir;

constexpr int16_t kConflict = isam_error::kLockTimeout;  // class 2

// The order of the members matters: they are built as declared, so the folder exists before it
// becomes the current directory, and the clock, log, notes and random source exist before the rule
// that refers to them.
struct RetryFixture {
  explicit RetryFixture(RetryPolicy policy = {})
      : cwd(dir.path()), log(clock), random(1), retry(clock, random, &log, &notes, policy) {}
  // A log that was never created reads as empty too.
  std::string Log() const { return dir.Read("ERROR.LOG").value_or(""); }

  TempDir dir;
  ScopedCwd cwd;
  FakeClock clock{{2026, 12, 16, 7, 0, 0}};
  ErrorLog log;
  RetryNotes notes;
  Random random;
  LockRetry retry;
};

TEST(LockRetry, ThreeConflictsThenSuccess) {
  RetryFixture f;
  for (int i = 0; i < 3; ++i) {
    int64_t slept = f.clock.slept_ms();
    EXPECT_FALSE(f.retry.RetryDone(false, kConflict));
    int64_t wait = f.clock.slept_ms() - slept;
    EXPECT_GE(wait, 500);
    EXPECT_LE(wait, 999);
  }
  EXPECT_EQ(f.retry.counter(), 3);
  EXPECT_TRUE(f.retry.RetryDone(true, 0));
  EXPECT_EQ(f.retry.counter(), 0);
  EXPECT_EQ(f.notes.notes, (std::vector<std::string>{"Lock retry #0", "Lock retry #1", "Lock retry #2", "done"}));
  EXPECT_EQ(f.Log(), "");
}

TEST(LockRetry, OtherErrorsAreNotRepeated) {
  RetryFixture f;
  for (int16_t error : {isam_error::kKeyNotFound, isam_error::kEndOfKey, isam_error::kAddKeyUndone,
                        isam_error::kOpenFailed, isam_error::kDosFailure}) {
    // True here means "stop trying", not success: the error is left to the caller. The observer
    // hears nothing, not even "done", as no retry took place.
    EXPECT_TRUE(f.retry.RetryDone(false, error)) << error;
  }
  // A lock call refused for the file's permissions: no wait changes them.
  EXPECT_TRUE(f.retry.RetryDone(false, kConflict, dos::kAccessDenied));
  EXPECT_EQ(f.clock.slept_ms(), 0);
  EXPECT_TRUE(f.notes.notes.empty());
  EXPECT_EQ(f.Log(), "");
}

TEST(LockRetry, FiftyOneConflictsLogOnceAndTheNextCallStartsAfresh) {
  RetryFixture f;
  f.retry.set_lock_name("FILE");
  // Counts the first attempt, which comes before any retry: 50 answers of false make 51 attempts.
  int attempts = 1;
  while (!f.retry.RetryDone(false, kConflict)) ++attempts;
  EXPECT_EQ(attempts, 51);
  // The error number follows the lock name with no space between. The stamp is still the starting
  // time, so the waits don't move the clock's date.
  EXPECT_EQ(f.Log(),
            "Log Created on 12/16/26 07:00:00 am\r\n"
            "12/16/26 07:00:00 am   Unable to lock file FILE10330\r\n");
  EXPECT_GE(f.clock.slept_ms(), 50 * 500);
  EXPECT_LE(f.clock.slept_ms(), 50 * 999);
  // The last retry shown was #49; once given up the observer hears so.
  ASSERT_EQ(f.notes.notes.size(), 51u);
  EXPECT_EQ(f.notes.notes[49], "Lock retry #49");
  EXPECT_EQ(f.notes.notes.back(), "done");
  // The next call that meets a passing conflict is retried, not given up.
  EXPECT_EQ(f.retry.counter(), 0);
  // A different error, also retried; the numbering starts again at #0.
  EXPECT_FALSE(f.retry.RetryDone(false, isam_error::kSharedDosFailure));
  EXPECT_EQ(f.notes.notes.back(), "Lock retry #0");
  EXPECT_TRUE(f.retry.RetryDone(true, 0));
}

TEST(LockRetry, NoLockNameBeforeTheFirstRequest) {
  RetryFixture f;
  // The loop needs no body: each condition check is one failed attempt, until the rule gives up
  // and logs.
  while (!f.retry.RetryDone(false, isam_error::kSyncFailed)) {
  }
  EXPECT_NE(f.Log().find("   Unable to lock file 10399\r\n"), std::string::npos);
}

// The tools' policy: only another station's lock is waited for, as often as
// asked, and nothing is logged without a log.
TEST(LockRetry, LocksOnlyPolicyReportsOtherPassingConditionsAtOnce) {
  RetryPolicy policy;
  policy.limit = 2;
  policy.locks_only = true;
  EXPECT_TRUE(policy.Retries(isam_error::kLockTimeout));
  EXPECT_TRUE(policy.Retries(isam_error::kOpenLockFailed));
  for (int16_t passing : {isam_error::kPathNotFound, isam_error::kReadOnly, isam_error::kDriveNotReady}) {
    EXPECT_FALSE(policy.Retries(passing)) << passing;
    EXPECT_TRUE(RetryPolicy{}.Retries(passing)) << passing;
  }
  FakeClock clock({2026, 12, 16, 7, 0, 0});
  Random random(1);
  // With neither log nor observer, the loop below still runs through retries and giving up.
  LockRetry retry(clock, random, nullptr, nullptr, policy);
  int attempts = 1;
  while (!retry.RetryDone(false, kConflict)) ++attempts;
  // The first attempt plus the two retries allowed by the limit.
  EXPECT_EQ(attempts, 3);
  EXPECT_TRUE(retry.RetryDone(false, isam_error::kPathNotFound));
  EXPECT_GE(clock.slept_ms(), 2 * 500);
  EXPECT_LE(clock.slept_ms(), 2 * 999);
}

}  // namespace
}  // namespace zantoria
