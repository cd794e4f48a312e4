// The formatting primitives every list line, log line and screen line is
// built from: text fields, number pictures, date and time pictures, the
// calendar and the code page's upper-case map. All are pure functions of
// their arguments; none reads the clock, a file or the screen.
#ifndef ZANTORIA_PICTURES_PICTURES_H_
#define ZANTORIA_PICTURES_PICTURES_H_

#include "pictures/calendar.h"
#include "pictures/date_time_picture.h"
#include "pictures/number_picture.h"
#include "pictures/text_fields.h"
#include "pictures/upper_case.h"

#endif  // ZANTORIA_PICTURES_PICTURES_H_
