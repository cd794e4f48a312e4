// Today's date and the time of day from a Clock, in the forms the lists,
// logs and database records use.
#ifndef ZANTORIA_PLATFORM_TODAY_H_
#define ZANTORIA_PLATFORM_TODAY_H_

#include "pictures/calendar.h"
#include "platform/clock.h"

namespace zantoria {

// Today's date as a day number (0xFFFF when the clock's year lies outside
// what a day number can hold).
inline DayNumber TodayDayNumber(Clock& clock) {
  CivilTime t = clock.Now();
  return DmyToDay(t.day, t.month, t.year);
}

// The time of day in seconds since midnight.
inline SecondsOfDay SecondsNow(Clock& clock) {
  CivilTime t = clock.Now();
  return SecondsOf(t.hour, t.minute, t.second);
}

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_TODAY_H_
