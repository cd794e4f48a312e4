#include "pictures/date_time_picture.h"

#include <cstddef>

#include "pictures/upper_case.h"

namespace zantoria {
namespace {

constexpr std::size_t kMaxPicture = 40;

constexpr const char* kMonthNames[13] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                         "July", "August",  "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The first field of `letter` (lower case given): from the first lower-case
// occurrence, or failing that the first upper-case one, over the following
// bytes whose upper-case form is the same letter. Empty when absent.
struct Field {
  std::size_t begin = 0;
  std::size_t end = 0;
};

Field FindField(const std::string& picture, char letter) {
  std::size_t begin = picture.find(letter);
  if (begin == std::string::npos) begin = picture.find(Upper(letter));
  if (begin == std::string::npos) return {};
  std::size_t end = begin;
  while (end < picture.size() &&
         UpperCaseByte(static_cast<unsigned char>(picture[end])) == static_cast<unsigned char>(Upper(letter))) {
    ++end;
  }
  return {begin, end};
}

// Writes `number` right-aligned into the field of `letter`: lower-case
// positions without a digit get "0", upper-case ones a blank.
void MergeNumber(std::string& picture, char letter, int number) {
  const Field field = FindField(picture, letter);
  std::string digits = std::to_string(number);
  std::size_t left = digits.size();
  for (std::size_t i = field.end; i-- > field.begin;) {
    const bool lower = picture[i] == letter;
    if (left > 0) {
      picture[i] = digits[--left];
    } else {
      picture[i] = lower ? '0' : ' ';
    }
  }
}

// Writes `name` from the left into the field of `letter`, cut or
// blank-filled to it, upper-casing under an upper-case letter.
void MergeName(std::string& picture, char letter, std::string_view name) {
  const Field field = FindField(picture, letter);
  for (std::size_t i = field.begin, k = 0; i < field.end; ++i, ++k) {
    const char c = k < name.size() ? name[k] : ' ';
    picture[i] = picture[i] == letter ? c : static_cast<char>(UpperCaseByte(c));
  }
}

// Every occurrence of the letters `letters` (lower case given), in either
// case, becomes a blank.
void BlankLetters(std::string& picture, std::string_view letters) {
  for (char& c : picture) {
    if (letters.find(Lower(c)) != std::string_view::npos) c = ' ';
  }
}

}  // namespace

std::string DateText(std::string_view picture_in, DayNumber day) {
  std::string picture(picture_in.substr(0, kMaxPicture));
  if (day == kNoDate) {
    BlankLetters(picture, "mdynw");
  } else {
    const CalendarDate date = DayToDmy(day);
    MergeNumber(picture, 'm', date.month);
    MergeNumber(picture, 'd', date.day);
    MergeNumber(picture, 'y', date.year);
    MergeName(picture, 'n', kMonthNames[date.month]);
    MergeName(picture, 'w', kWeekdayNames[WeekdayOf(day)]);
  }
  // The date separator is "/" itself, so "/" stays as it is.
  return picture;
}

std::string TimeText(std::string_view picture_in, SecondsOfDay time) {
  std::string picture(picture_in.substr(0, kMaxPicture));
  const bool known = time >= 0 && time < kSecondsPerDay;
  const int t = known ? time : 0;
  int hours = t / 3600;
  const int minutes = t % 3600 / 60;
  const int seconds = t % 60;

  const std::size_t am_pm = picture.find('t');
  std::size_t e_at = std::string::npos;
  if (am_pm != std::string::npos) {
    picture[am_pm] = hours < 12 ? 'a' : 'p';
    e_at = picture.find('e');
    if (hours == 0) {
      hours = 12;
    } else if (hours > 12) {
      hours -= 12;
    }
  }
  if (known) {
    MergeNumber(picture, 'h', hours);
    MergeNumber(picture, 'm', minutes);
    MergeNumber(picture, 's', seconds);
  } else {
    BlankLetters(picture, "hms");
  }
  // The time separator is ":" itself, so ":" stays as it is.
  if (e_at != std::string::npos) picture[e_at] = 'm';
  return picture;
}

}  // namespace zantoria
