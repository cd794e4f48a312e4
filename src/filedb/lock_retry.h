// The lock-retry rule applied to every engine call of the file database
// layer that can meet another station's lock, for the run and the tools.
//
// A retried call is a loop: make the engine call, then ask RetryDone with
// the engine's result; repeat while it answers false. A failure the policy
// retries (by default every passing condition: an error of the class
// ErrorClass::kBusy) is retried after a random wait of 500 to 999 ms, at
// most 50 times in a row. An observer, when given, is told of each retry
// and of the end of a call that was retried (the run shows "Lock retry #"
// and the count on its screen: driver/retry_screen.h). The 51st conflict in
// a row gives up: the call fails with the engine's error, and the error
// log, when given, gets "Unable to lock file " + lock name + error.
//
// Example:
//   Status status;
//   do {
//     status = engine.TakeReadLock(f);
//   } while (!retry.RetryDone(status.ok(), status.code(), status.dos_error()));
#ifndef ZANTORIA_FILEDB_LOCK_RETRY_H_
#define ZANTORIA_FILEDB_LOCK_RETRY_H_

#include <cstdint>
#include <string>

#include "filedb/error_log.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zantoria {

// Which failures are retried and how often.
struct RetryPolicy {
  // Retries in a row before the call gives up.
  int limit = 50;
  // Only another station's lock is waited for; the other passing
  // conditions (a missing folder, a read-only file, a drive that is not
  // ready) are reported at once. For the tools, which tell the operator.
  bool locks_only = false;

  // Whether a call that failed with `code` is tried again.
  bool Retries(int16_t code) const;

  // The wait before a retry: kMinWaitMs plus a random part below
  // kWaitSpreadMs.
  static constexpr uint32_t kMinWaitMs = 500;
  static constexpr uint32_t kWaitSpreadMs = 500;
};

// Told about the retries of a call, to show them.
class RetryObserver {
 public:
  virtual ~RetryObserver() = default;
  // Retry `count` (0 for the first) is about to wait.
  virtual void OnRetry(int count) = 0;
  // The call that was retried is done: it succeeded, failed otherwise, or
  // gave up.
  virtual void OnDone() = 0;
};

class LockRetry {
 public:
  static constexpr int kRetryLimit = 50;

  // `log` and `observer` may be null; each must outlive this.
  LockRetry(Clock& clock, Random& random, ErrorLog* log = nullptr, RetryObserver* observer = nullptr,
            RetryPolicy policy = {});

  LockRetry(const LockRetry&) = delete;
  LockRetry& operator=(const LockRetry&) = delete;

  // Called right after a retried engine call with its outcome. True: the
  // call is done (succeeded, failed with an error that is not retried, or
  // gave up after the last retry). False: the wait has been made; make the
  // same call again. Nothing is retried once the error log has failed, nor
  // a failure whose DOS error `dos_error` is "access denied": on Linux
  // another station's lock is a lock violation, so access denied is the
  // file's permissions, which no wait changes.
  bool RetryDone(bool engine_ok, int16_t engine_error, uint16_t dos_error = 0);

  // Names the resource whose lock is requested next ("FILE").
  void set_lock_name(std::string name) { lock_name_ = std::move(name).substr(0, 80); }
  const std::string& lock_name() const { return lock_name_; }

  // Conflicts met in a row by the call under way.
  int counter() const { return counter_; }
  const RetryPolicy& policy() const { return policy_; }
  // The clock the waits are made on.
  Clock& clock() const { return clock_; }

 private:
  // The call is done: the counter starts again from 0.
  bool Done();

  Clock& clock_;
  Random& random_;
  ErrorLog* log_;
  RetryObserver* observer_;
  RetryPolicy policy_;
  int counter_ = 0;
  std::string lock_name_;
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_LOCK_RETRY_H_
