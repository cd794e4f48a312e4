/*
 * Pins the conversions between day numbers, dates, weekdays and clock seconds, and the spans
 * between two days or two times. Day 0 is 1 January 1900 and the range ends at 31 December 2078. A
 * table fixes the numbering at known days, and the round trip then extends it to each day between
 * by stepping from one date to its successor. The date span cases get their day numbers from
 * DmyToDay, so they rest on those conversions.
 */
#include "pictures/calendar.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

TEST(Calendar, KnownDays) {
  struct Case {
    DayNumber day;
    CalendarDate date;
  };
  // 1900 is not a leap year, so 58 is 28 February and 59 is already 1 March; 2000 is one, so 36583
  // is 29 February.
  const Case cases[] = {
      {0, {1, 1, 1900}},     {30, {31, 1, 1900}},     {31, {1, 2, 1900}},     {58, {28, 2, 1900}},
      {59, {1, 3, 1900}},    {365, {1, 1, 1901}},     {34053, {27, 3, 1993}}, {36583, {29, 2, 2000}},
      {36584, {1, 3, 2000}}, {65378, {31, 12, 2078}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayToDmy(c.day), c.date) << c.day;
    EXPECT_EQ(DmyToDay(c.date.day, c.date.month, c.date.year), c.day) << c.day;
  }
}

TEST(Calendar, EveryDayRoundTripsAndFollowsTheDayBefore) {
  CalendarDate previous = DayToDmy(0);
  ASSERT_EQ(DmyToDay(previous.day, previous.month, previous.year), 0);
  for (int d = 1; d <= kLastDayNumber; ++d) {
    const CalendarDate date = DayToDmy(static_cast<DayNumber>(d));
    ASSERT_EQ(DmyToDay(date.day, date.month, date.year), d);
    // The calendar successor of the day before.
    CalendarDate next = previous;
    // The carry can run twice: 31 December 1999 becomes day 32, then month 13, and ends as 1
    // January 2000.
    if (++next.day > DaysInMonth(next.month, next.year)) {
      next.day = 1;
      if (++next.month > 12) {
        next.month = 1;
        ++next.year;
      }
    }
    ASSERT_EQ(date, next) << d;
    previous = date;
  }
}

TEST(Calendar, InvalidDatesGiveNoDate) {
  struct Case {
    int day, month, year;
  };
  // 31 December 1899 and 1 January 2079 are the nearest days outside the range.
  const Case cases[] = {
      {29, 2, 1900}, {29, 2, 1993}, {31, 4, 1993},  {0, 1, 1993}, {32, 1, 1993},
      {1, 0, 1993},  {1, 13, 1993}, {31, 12, 1899}, {1, 1, 2079}, {1, 1, -5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DmyToDay(c.day, c.month, c.year), kNoDate) << c.day << "/" << c.month << "/" << c.year;
  }
  EXPECT_EQ(DayToDmy(kNoDate), CalendarDate{});
}

TEST(Calendar, TwoDigitYearsAreThe1900s) {
  EXPECT_EQ(DmyToDay(27, 3, 93), 34053);
  EXPECT_EQ(DmyToDay(1, 1, 0), 0);
  EXPECT_EQ(DmyToDay(29, 2, 0), kNoDate);  // 1900, not 2000
}

TEST(Calendar, Weekdays) {
  // Weekdays count up from Monday as 1: 34053 % 7 is 5, five days after a Monday, hence 6.
  EXPECT_EQ(WeekdayOf(0), 1);      // Monday 1 January 1900
  EXPECT_EQ(WeekdayOf(34053), 6);  // Saturday 27 March 1993
  EXPECT_EQ(WeekdayOf(36583), 2);  // Tuesday 29 February 2000
}

TEST(Calendar, SecondsOfAClockReading) {
  EXPECT_EQ(SecondsOf(14, 5, 9), 50709);
  EXPECT_EQ(SecondsOf(0, 0, 0), 0);
  EXPECT_EQ(SecondsOf(23, 59, 59), 86399);
  // Totals wrap at 86400: 25:00:01 is 90001 seconds and leaves 3601, while -1 becomes 86399
  // instead of staying negative.
  EXPECT_EQ(SecondsOf(24, 0, 0), 0);
  EXPECT_EQ(SecondsOf(25, 0, 1), 3601);
  EXPECT_EQ(SecondsOf(23, 59, 60), 0);
  EXPECT_EQ(SecondsOf(0, 0, -1), 86399);
}

TEST(DateSpan, BorrowsTheMonthBeforeTheLaterDate) {
  struct Case {
    CalendarDate from, to;
    DateSpanResult span;
  };
  // Spans read days, months, years. The borrow happens once, so days can stay negative: 1 - 31 +
  // 28 = -2, with 3 - 1 - 1 = 1 month.
  const Case cases[] = {
      {{31, 1, 1993}, {1, 3, 1993}, {-2, 1, 0}},  // February has 28 days
      {{31, 1, 1996}, {1, 3, 1996}, {-1, 1, 0}},  // and 29 in a leap year
      {{15, 6, 1990}, {20, 8, 1993}, {5, 2, 3}},
      {{20, 11, 1992}, {5, 1, 1993}, {16, 1, 0}},  // borrows December of the year before
      {{20, 3, 1992}, {10, 2, 1993}, {21, 10, 0}},
      {{27, 3, 1993}, {27, 3, 1993}, {0, 0, 0}},
      {{1, 1, 1900}, {31, 12, 2078}, {30, 11, 178}},
  };
  for (const Case& c : cases) {
    const DayNumber a = DmyToDay(c.from.day, c.from.month, c.from.year);
    const DayNumber b = DmyToDay(c.to.day, c.to.month, c.to.year);
    EXPECT_EQ(DateSpan(a, b), c.span) << a << " " << b;
    EXPECT_EQ(DateSpan(b, a), c.span) << b << " " << a;
  }
}

TEST(DateSpan, NoDateHasNoSpan) {
  EXPECT_EQ(DateSpan(34053, kNoDate), DateSpanResult{});
  EXPECT_EQ(DateSpan(kNoDate, 0), DateSpanResult{});
}

TEST(TimeSpan, AbsoluteDifference) {
  EXPECT_EQ(TimeSpan(50709, 1800), (TimeSpanResult{13, 35, 9}));
  EXPECT_EQ(TimeSpan(1800, 50709), (TimeSpanResult{13, 35, 9}));
  EXPECT_EQ(TimeSpan(86399, 1), (TimeSpanResult{23, 59, 58}));  // across midnight: not corrected
  EXPECT_EQ(TimeSpan(5, 5), TimeSpanResult{});
}

}  // namespace
}  // namespace zantoria
