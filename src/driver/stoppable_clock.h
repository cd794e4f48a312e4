// A clock whose waits end early once the run has been asked to stop (a
// signal), so that a signal that arrives during a lock-retry wait, the
// pause prompt or a pause for reading the screen ends the run promptly.
//
// The database close at the end of a run still waits its lock retries out:
// the finish routine turns the early end off around it.
#ifndef ZANTORIA_DRIVER_STOPPABLE_CLOCK_H_
#define ZANTORIA_DRIVER_STOPPABLE_CLOCK_H_

#include <functional>

#include "platform/clock.h"

namespace zantoria {

class StoppableClock : public Clock {
 public:
  // Waits are made in slices of this length, the stop looked at between.
  static constexpr int64_t kSliceMs = 50;

  // `stop_requested` may be empty (never stops). `inner` must outlive this.
  StoppableClock(Clock& inner, std::function<bool()> stop_requested)
      : inner_(inner), stop_requested_(std::move(stop_requested)) {}

  CivilTime Now() override { return inner_.Now(); }
  int64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  int64_t MonotonicUs() override { return inner_.MonotonicUs(); }
  void SleepMs(int64_t ms) override;

  // While off, waits run to their end whatever happens.
  void set_interruptible(bool on) { interruptible_ = on; }

  bool stop_requested() const { return stop_requested_ && stop_requested_(); }

 private:
  Clock& inner_;
  std::function<bool()> stop_requested_;
  bool interruptible_ = true;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_STOPPABLE_CLOCK_H_
