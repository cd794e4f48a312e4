#include "filedb/lock_retry.h"

#include "isam/error_codes.h"

namespace zantoria {

LockRetry::LockRetry(Screen& screen, Clock& clock, Random& random, ErrorLog& log)
    : screen_(screen), clock_(clock), random_(random), log_(log) {}

void LockRetry::RemoveMessage() {
  if (!saved_) return;
  screen_.RestoreCells(kMessageRow, kMessageColumn, *saved_);
  saved_.reset();
}

bool LockRetry::RetryDone(bool engine_ok, int16_t engine_error) {
  if (engine_ok || ErrorClassOf(engine_error) != ErrorClass::kBusy) {
    counter_ = 0;
    RemoveMessage();
    return true;
  }
  if (counter_ < kRetryLimit && log_.failure() == 0) {
    if (!saved_) saved_ = screen_.SaveCells(kMessageRow, kMessageColumn, kMessageWidth);
    screen_.WriteAt(kMessageRow, kMessageColumn, "Lock retry #" + std::to_string(counter_), kMessageAttr);
    ++counter_;
    clock_.SleepMs(500 + random_.Below(500));
    return false;
  }
  // The 51st conflict in a row: give up. The counter starts again from 0,
  // so that the next call gets its own 50 retries, and the message goes,
  // as no call is being repeated any more.
  log_.LogError("Unable to lock file " + lock_name_ + std::to_string(engine_error));
  counter_ = 0;
  RemoveMessage();
  return true;
}

}  // namespace zantoria
