#include "pictures/date_time_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace zantoria {
namespace {

constexpr DayNumber k27March1993 = 34053;  // a Saturday

TEST(DateText, Examples) {
  struct Case {
    const char* picture;
    DayNumber day;
    const char* text;
  };
  const Case cases[] = {
      {"mm/dd/yy", k27March1993, "03/27/93"},
      {"MM/DD/YY", k27March1993, " 3/27/93"},
      {"dd-nnn-yyyy", k27March1993, "27-Mar-1993"},
      {"www NNN d", k27March1993, "Sat MAR 7"},
      {"mm/dd/yy", kNoDate, "  /  /  "},
      {"www, dd NNN yyyy", kNoDate, "   ,            "},
      {"at 12/31", k27March1993, "at 12/31"},  // no field letters
      // Names are blank-filled or cut; capitals upper-case them.
      {"nnnnnnnnnn|", k27March1993, "March     |"},
      {"WWWWWWWWW|", k27March1993, "SATURDAY |"},
      // A field starts at the first lower-case letter when there is one.
      {"Www", k27March1993, "WSa"},
      {"wWW", k27March1993, "SAT"},
      // Numbers: lower case pads with "0", upper case with blanks.
      {"yyyyyy", k27March1993, "001993"},
      {"YYYYYY", k27March1993, "  1993"},
      {"yyy", k27March1993, "993"},
      {"Mm", k27March1993, "M3"},
      {"MM", k27March1993, " 3"},
      {"mM", k27March1993, "03"},
      {"D", k27March1993, "7"},
      {"m", DmyToDay(1, 12, 1999), "2"},
      // Only the first group of a letter is filled.
      {"mm-mm", k27March1993, "03-mm"},
      {"MM mm", k27March1993, "MM 03"},  // the lower-case letter is looked for first
      {"dd/mm/yyyy www", 0, "01/01/1900 Mon"},
      {"dd/mm/yyyy", 36583, "29/02/2000"},
      {"dd/mm/yyyy", kLastDayNumber, "31/12/2078"},
      {"", k27March1993, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(c.picture, c.day), c.text) << c.picture << " " << c.day;
  }
}

TEST(DateText, PictureIsCutTo40Bytes) {
  const std::string picture = std::string(38, '-') + "mmdd";
  EXPECT_EQ(DateText(picture, k27March1993), std::string(38, '-') + "03");
}

TEST(TimeText, Examples) {
  const SecondsOfDay t140509 = 14 * 3600 + 5 * 60 + 9;
  struct Case {
    const char* picture;
    SecondsOfDay time;
    const char* text;
  };
  const Case cases[] = {
      {"hh:mm", t140509, "14:05"},
      {"hh:mm:ss te", t140509, "02:05:09 pm"},
      {"hh:mm:ss te", 30 * 60, "12:30:00 am"},
      {"hh:mm:ss te", 43200, "12:00:00 pm"},
      {"hh:mm:ss te", 86399, "11:59:59 pm"},
      {"hh:mm:ss te", 11 * 3600, "11:00:00 am"},
      {"HH:MM te", 3600, " 1: 0 am"},
      {"h:mm", 9 * 3600 + 7 * 60, "9:07"},
      {"hh:mm e", t140509, "14:05 e"},  // no "t": no 12-hour form, "e" stays
      {"hh:mm T", t140509, "14:05 T"},  // only a lower-case "t" counts
      {"hh:mm", kNoTime, "  :  "},
      {"HH:MM:SS", kNoTime, "  :  :  "},
      {"hh:mm:ss te", kNoTime, "  :  :   am"},
      {"hh:mm", 90000, "  :  "},  // outside the day: no time
      {"hh:mm", -7, "  :  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeText(c.picture, c.time), c.text) << c.picture << " " << c.time;
  }
}

}  // namespace
}  // namespace zantoria
