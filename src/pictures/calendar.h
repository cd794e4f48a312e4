// Day numbers and times of day, and the conversions and spans between them.
//
// A DayNumber counts days from 1 January 1900 (day 0, a Monday) to
// 31 December 2078 (day 65378), with the Gregorian leap years (1900 is not a
// leap year, 2000 is). A SecondsOfDay counts seconds since midnight. The
// functions here never read the clock: the platform's clock turns the wall
// clock into these values with DmyToDay and SecondsOf.
#ifndef ZANTORIA_PICTURES_CALENDAR_H_
#define ZANTORIA_PICTURES_CALENDAR_H_

#include <cstdint>

namespace zantoria {

using DayNumber = uint16_t;
using SecondsOfDay = int32_t;

inline constexpr DayNumber kNoDate = 0xFFFF;
inline constexpr SecondsOfDay kNoTime = -1;
inline constexpr DayNumber kLastDayNumber = 65378;  // 31 December 2078
inline constexpr SecondsOfDay kSecondsPerDay = 86400;

// A calendar date; all zero for "no date".
struct CalendarDate {
  int day = 0;    // 1..31
  int month = 0;  // 1..12
  int year = 0;   // four digits
  bool operator==(const CalendarDate&) const = default;
};

// The day number of a calendar date. A year below 100 means 1900 plus the
// year. Dates before 1900 or after 2078, months outside 1..12 and days
// outside the month give kNoDate.
DayNumber DmyToDay(int day, int month, int year);

// The calendar date of a day number (the exact inverse of DmyToDay);
// kNoDate gives the all-zero date. Numbers past kLastDayNumber continue the
// calendar into 2079.
CalendarDate DayToDmy(DayNumber day);

// 0 (Sunday) .. 6 (Saturday).
int WeekdayOf(DayNumber day);

// Days in `month` (1..12) of `year`; 0 for a month outside 1..12.
int DaysInMonth(int month, int year);

// The time of day of a clock reading: (hours mod 24) * 3600 + minutes * 60 +
// seconds, taken mod 86400 (never negative).
SecondsOfDay SecondsOf(int hours, int minutes, int seconds);

// The distance between two dates in calendar units. `days` may come out
// negative: when the later day of month is smaller, a month is borrowed with
// the length of the month before the later date (31 January to 1 March of a
// non-leap year gives days -2, months 1).
struct DateSpanResult {
  int days = 0;
  int months = 0;
  int years = 0;
  bool operator==(const DateSpanResult&) const = default;
};

// The span between two day numbers, whichever order they come in. When
// either is kNoDate the span is all zero.
DateSpanResult DateSpan(DayNumber a, DayNumber b);

struct TimeSpanResult {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  bool operator==(const TimeSpanResult&) const = default;
};

// Hours, minutes and seconds of the absolute difference of two times; a span
// that crosses midnight is not corrected.
TimeSpanResult TimeSpan(SecondsOfDay a, SecondsOfDay b);

}  // namespace zantoria

#endif  // ZANTORIA_PICTURES_CALENDAR_H_
