/*
 * Decides after each engine call whether the caller should repeat it, and makes the wait itself.
 * The count of conflicts lives in the object between calls, so one call's loop must finish before
 * another call uses the same LockRetry.
 */
#include "filedb/lock_retry.h"

#include "isam/error_codes.h"
#include "platform/dos_error.h"

namespace zantoria {

bool RetryPolicy::Retries(int16_t code) const {
  if (ErrorClassOf(code) != ErrorClass::kBusy) return false;
  if (!locks_only) return true;
  return code != isam_error::kPathNotFound && code != isam_error::kReadOnly && code != isam_error::kDriveNotReady;
}

LockRetry::LockRetry(Clock& clock, Random& random, ErrorLog* log, RetryObserver* observer, RetryPolicy policy)
    : clock_(clock), random_(random), log_(log), observer_(observer), policy_(policy) {}

// Resets the counter before telling the observer, and stays silent when nothing was retried.
bool LockRetry::Done() {
  const bool retried = counter_ > 0;
  counter_ = 0;
  if (retried && observer_ != nullptr) observer_->OnDone();
  return true;
}

bool LockRetry::RetryDone(bool engine_ok, int16_t engine_error, uint16_t dos_error) {
  if (engine_ok || !policy_.Retries(engine_error) || dos_error == dos::kAccessDenied) return Done();
  const bool log_failed = log_ != nullptr && log_->failure() != 0;
  if (counter_ < policy_.limit && !log_failed) {
    // Told before the count goes up and before the sleep, so the first retry shows as 0 while
    // waiting.
    if (observer_ != nullptr) observer_->OnRetry(counter_);
    ++counter_;
    clock_.SleepMs(RetryPolicy::kMinWaitMs + random_.Below(RetryPolicy::kWaitSpreadMs));
    return false;
  }
  // The conflict after the last retry: give up. The counter starts again
  // from 0, so that the next call gets its own retries.
  if (log_ != nullptr) log_->LogError("Unable to lock file " + lock_name_ + std::to_string(engine_error));
  return Done();
}

}  // namespace zantoria
