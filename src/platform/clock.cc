#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/env.h"

namespace zantoria {
namespace {

bool ReadNumber(std::string_view text, size_t pos, size_t len, int& out) {
  if (pos + len > text.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<CivilTime> ParseClockSetting(std::string_view text) {
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  CivilTime t;
  if (!ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) || !ReadNumber(text, 8, 2, t.day) ||
      !ReadNumber(text, 11, 2, t.hour) || !ReadNumber(text, 14, 2, t.minute) ||
      !ReadNumber(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

SystemClock::SystemClock() {
  std::string setting = GetEnv("ZANTORIA_CLOCK");
  if (!setting.empty()) {
    fixed_ = ParseClockSetting(setting);
    if (!fixed_) {
      std::fprintf(stderr,
                   "zantoria: ZANTORIA_CLOCK=\"%s\" is not \"YYYY-MM-DD HH:MM:SS\"; using the real clock\n",
                   setting.c_str());
    }
  }
}

CivilTime SystemClock::Now() {
  if (fixed_) return *fixed_;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  CivilTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return t;
}

int64_t SystemClock::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SystemClock::MonotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace zantoria
