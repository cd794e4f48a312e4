// The wall clock and the monotonic clock.
//
// Dates and times that the system writes or shows come from Now(). The
// environment variable ZANTORIA_CLOCK="YYYY-MM-DD HH:MM:SS" fixes that wall
// clock, so that runs and tests are reproducible. Waits and elapsed times
// use the monotonic clock, which ZANTORIA_CLOCK does not touch, so a run
// across midnight or a clock change still measures real time.
#ifndef ZANTORIA_PLATFORM_CLOCK_H_
#define ZANTORIA_PLATFORM_CLOCK_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace zantoria {

struct CivilTime {
  int year = 1900;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time of day.
  virtual CivilTime Now() = 0;
  // Milliseconds on a clock that never goes back.
  virtual int64_t MonotonicMs() = 0;
  // The same clock in microseconds (for the short spans of a scan's
  // batches); by default MonotonicMs in microseconds.
  virtual int64_t MonotonicUs() { return MonotonicMs() * 1000; }
  // Waits about `ms` milliseconds (nothing for ms <= 0).
  virtual void SleepMs(int64_t ms) = 0;
};

// The real clocks, with ZANTORIA_CLOCK honoured (read when constructed).
class SystemClock : public Clock {
 public:
  SystemClock();
  CivilTime Now() override;
  int64_t MonotonicMs() override;
  int64_t MonotonicUs() override;
  void SleepMs(int64_t ms) override;

 private:
  std::optional<CivilTime> fixed_;
};

// A clock for tests: the wall clock stands where it is set, and sleeping
// only advances the monotonic clock (instantly).
class FakeClock : public Clock {
 public:
  explicit FakeClock(CivilTime now = {}) : now_(now) {}
  CivilTime Now() override { return now_; }
  int64_t MonotonicMs() override { return mono_ms_; }
  void SleepMs(int64_t ms) override {
    if (ms > 0) {
      mono_ms_ += ms;
      slept_ms_ += ms;
    }
  }

  void Set(CivilTime now) { now_ = now; }
  void Advance(int64_t ms) { mono_ms_ += ms; }
  int64_t slept_ms() const { return slept_ms_; }

 private:
  CivilTime now_;
  int64_t mono_ms_ = 0;
  int64_t slept_ms_ = 0;
};

// Parses "YYYY-MM-DD HH:MM:SS"; nullopt when malformed or out of range.
std::optional<CivilTime> ParseClockSetting(std::string_view text);

// The process's clock (a SystemClock made on first use).
Clock& DefaultClock();

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_CLOCK_H_
