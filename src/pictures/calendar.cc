#include "pictures/calendar.h"

#include <cstdlib>
#include <utility>

namespace zantoria {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

DayNumber DmyToDay(int day, int month, int year) {
  if (year >= 0 && year < 100) year += 1900;
  if (year < 1900 || year > 2078 || day < 1 || day > DaysInMonth(month, year)) return kNoDate;
  if (year == 1900 && month == 1) return static_cast<DayNumber>(day - 1);
  if (year == 1900 && month == 2) return static_cast<DayNumber>(day + 30);
  // Years are counted from March, so that the leap day ends a counted year.
  int m = month - 3;
  int y = year - 1900;
  if (month < 3) {
    m = month + 9;
    y = year - 1901;
  }
  return static_cast<DayNumber>(day + (y * 1461) / 4 + (153 * m + 2) / 5 + 58);
}

CalendarDate DayToDmy(DayNumber day) {
  if (day == kNoDate) return {};
  if (day <= 30) return {day + 1, 1, 1900};
  if (day <= 58) return {day - 30, 2, 1900};
  const int t = day - 59;            // days since 1 March 1900
  const int y = (4 * t + 3) / 1461;  // years counted from March
  const int r = t - (1461 * y) / 4;  // day of that year, 0 = 1 March
  const int m = (5 * r + 2) / 153;   // 0 = March .. 11 = February
  CalendarDate out;
  out.day = r - (153 * m + 2) / 5 + 1;
  out.month = m < 10 ? m + 3 : m - 9;
  out.year = 1900 + y + (m < 10 ? 0 : 1);
  return out;
}

int WeekdayOf(DayNumber day) { return (day + 1) % 7; }

SecondsOfDay SecondsOf(int hours, int minutes, int seconds) {
  const long long total =
      static_cast<long long>(hours % 24) * 3600 + static_cast<long long>(minutes) * 60 + seconds;
  return static_cast<SecondsOfDay>(((total % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay);
}

DateSpanResult DateSpan(DayNumber a, DayNumber b) {
  // A missing date has no distance to anything; its all-zero calendar date
  // would otherwise borrow from a month that does not exist.
  if (a == kNoDate || b == kNoDate) return {};
  if (a > b) std::swap(a, b);
  const CalendarDate first = DayToDmy(a);
  CalendarDate second = DayToDmy(b);
  if (second.day < first.day) {
    if (--second.month == 0) {
      second.month = 12;
      --second.year;
    }
    second.day += DaysInMonth(second.month, second.year);
  }
  DateSpanResult out;
  out.days = second.day - first.day;
  if (second.month < first.month) {
    second.month += 12;
    --second.year;
  }
  out.months = second.month - first.month;
  out.years = second.year - first.year;
  return out;
}

TimeSpanResult TimeSpan(SecondsOfDay a, SecondsOfDay b) {
  const long long span = std::llabs(static_cast<long long>(a) - b);
  return {static_cast<int>(span / 3600), static_cast<int>(span % 3600 / 60), static_cast<int>(span % 60)};
}

}  // namespace zantoria
