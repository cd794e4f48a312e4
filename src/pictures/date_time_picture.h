// Dates and times of day rendered through pictures such as "mm/dd/yy",
// "dd-nnn-yyyy" or "hh:mm:ss te".
//
// Date field letters: "m" month, "d" day, "y" year, "n" month name, "w"
// weekday name; time field letters: "h" hour, "m" minutes, "s" seconds. Only
// the first group of each letter is filled. A lower-case number position
// shows "0" where the number has no digit, an upper-case one a blank; a field
// shorter than the number shows its rightmost digits. Names are cut or
// blank-filled to the field, upper-cased under "N" or "W". In a time picture a
// lower-case "t" becomes "a" or "p" and turns the hour into 12-hour form, and
// the first "e" then becomes "m". The separators are "/" and ":"; pictures are
// cut to 40 bytes.
#ifndef ZANTORIA_PICTURES_DATE_TIME_PICTURE_H_
#define ZANTORIA_PICTURES_DATE_TIME_PICTURE_H_

#include <string>
#include <string_view>

#include "pictures/calendar.h"

namespace zantoria {

// The date `day` through `picture`; for kNoDate every field letter is blank.
std::string DateText(std::string_view picture, DayNumber day);

// The time `time` through `picture`; for kNoTime (or any value outside
// 0..86399) every "h", "m" and "s" is blank.
std::string TimeText(std::string_view picture, SecondsOfDay time);

}  // namespace zantoria

#endif  // ZANTORIA_PICTURES_DATE_TIME_PICTURE_H_
