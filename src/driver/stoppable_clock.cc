/*
 * Splits a wait into 50 ms slices: SleepMs(120) sleeps 50, 50 and 20, checking for a stop before
 * each.
 */
#include "driver/stoppable_clock.h"

#include <algorithm>

namespace zantoria {

void StoppableClock::SleepMs(int64_t ms) {
  if (!interruptible_) {
    inner_.SleepMs(ms);
    return;
  }
  while (ms > 0 && !stop_requested()) {
    const int64_t slice = std::min(ms, kSliceMs);
    inner_.SleepMs(slice);
    ms -= slice;
  }
}

}  // namespace zantoria
