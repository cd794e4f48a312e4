#include "pictures/number_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace zantoria {
namespace {

// Expected results are written with "_" for a blank, to keep widths visible.
std::string Blanks(std::string s) {
  for (char& c : s) {
    if (c == '_') c = ' ';
  }
  return s;
}

TEST(NumberText, LongToText) {
  EXPECT_EQ(LongToText(0), "0");
  EXPECT_EQ(LongToText(-5), "-5");
  EXPECT_EQ(LongToText(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(LongToText(std::numeric_limits<int32_t>::min()), "-2147483648");
}

// Whole numbers take a short way to their text; it must be printf's.
TEST(NumberText, WholeNumbersReadAsPrintfWritesThem) {
  std::mt19937_64 random(2026);
  const double edges[] = {
      1,     -1,           0.0,          -0.0, 9007199254740991.0, -9007199254740991.0, 9007199254740992.0,
      1e300, 2147483647.0, -2147483648.0};
  auto printed = [](double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return std::string(buf);
  };
  for (double v : edges) {
    for (int d = 0; d <= 3; ++d) EXPECT_EQ(RealToText(v, 0, d), printed(v, d)) << v << " " << d;
  }
  for (int i = 0; i < 20000; ++i) {
    const int bits = 1 + static_cast<int>(random() % 53);
    double v = static_cast<double>(random() >> (64 - bits));
    if (random() % 2) v = -v;
    const int d = static_cast<int>(random() % 5);
    ASSERT_EQ(RealToText(v, 0, d), printed(v, d)) << v << " " << d;
  }
}

TEST(NumberText, RealToText) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {3.14159, 0, 2, "3.14"}, {12, 0, 0, "12"},
      {2.5, 0, 0, "3"},  // halves go away from zero
      {-2.5, 0, 0, "-3"},      {0.125, 6, 2, "__0.13"},
      {1.005, 0, 2, "1.00"},                              // the stored value lies below the half
      {0.5, 5, 2, "_0.50"},    {1234.5, 3, 1, "1234.5"},  // never cut
      {-1.5, 0, 1, "-1.5"},    {1e20, 0, 0, "100000000000000000000"},
      {7, -4, -1, "7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealToText(c.value, c.width, c.decimals), Blanks(c.text)) << c.value;
  }
  EXPECT_EQ(RealToText(std::nan(""), 0, 2), "nan");
  EXPECT_EQ(RealToText(-std::numeric_limits<double>::infinity(), 5, 2), " -inf");
}

struct LongCase {
  const char* mask;
  int32_t value;
  const char* result;
};

TEST(PictureLong, MasksOfTheLists) {
  const LongCase cases[] = {
      {"#,###,###", 0, "________0"},
      {"#,###,###", 999, "______999"},
      {"#,###,###", 1000, "____1,000"},
      {"#,###,###", 1234567, "1,234,567"},
      {"#,###,###", 9999999, "9,999,999"},
      {"#,###,###", 10000000, "*,***,***"},
      {"#,###,###", -1234, "___-1,234"},
      {"#,###,###", -123, "_____-123"},  // "-" lands on a separator position
      {"#,###,###", -123456, "_-123,456"},
      {"#,###,###", -1234567, "*,***,***"},  // no room for the "-"
      {"###,###,###,###", 1234567, "______1,234,567"},
      {"###,###,###,###,###", 2147483647, "______2,147,483,647"},
      {"###,###,###,###,###", std::numeric_limits<int32_t>::min(), "_____-2,147,483,648"},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(PictureLong(c.mask, c.value), Blanks(c.result)) << c.mask << " " << c.value;
  }
}

TEST(PictureLong, FillBytesSignsAndCurrency) {
  const LongCase cases[] = {
      // "*" fills in front of the number, separators too once no digit is left.
      {"*,***,***", 1234, "****1,234"},
      {"*,***,***", 0, "********0"},
      // "@" fills with zeros; the zeros are digits, so separators stay.
      {"@,@@@", 12, "0,012"},
      {"@@@@@", 0, "00000"},
      // A negative number in a "*" or "@" field has no place for its sign.
      {"@@@@", -5, "****"},
      {"****", -5, "****"},
      // "$" floats in front of the number and needs a free position.
      {"$$$,$$$", 1234, "_$1,234"},
      {"$$$,$$$", 123, "___$123"},
      {"$$$,$$$", -12, "___-$12"},
      {"$$$", 123, "***"},
      {"$$$$", 123, "$123"},
      {"$@@@@", 12, "00012"},  // zero fill: no floating "$"
      // Sign positions show the sign there and turn the automatic "-" off.
      {"+####", 42, "+__42"},
      {"+####", -42, "-__42"},
      {"####-", 42, "__42_"},
      {"####-", -42, "__42-"},
      {"####+", 42, "__42+"},
      {"+##", 1234, "+**"},  // overflow still signs
      {"-##", -1234, "-**"},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(PictureLong(c.mask, c.value), Blanks(c.result)) << c.mask << " " << c.value;
  }
}

TEST(PictureLong, TextAroundTheField) {
  const LongCase cases[] = {
      {"", 5, ""},
      {"no field", 5, "no field"},
      {"[###]", 7, "[__7]"},
      // A field followed by text still has no decimal places.
      {"Total: #,### files", 1234, "Total: 1,234 files"},
      {"Total: #,### files", 12, "Total:____12 files"},
      {"Total: #,### files", 12345, "Total: *,*** files"},
      // Only the first field is filled; a "." in the text starts that field.
      {"No. ###", 5, "No. ###"},
      {"## ##", 5, "_5 ##"},
      // A "." inside a whole-number field is a separator like ",".
      {"#.###.###", 1234567, "1.234.567"},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(PictureLong(c.mask, c.value), Blanks(c.result)) << c.mask << " " << c.value;
  }
}

TEST(PictureLong, LongMasks) {
  // A 255-byte mask: the last "," is a separator, not a decimal point.
  const std::string mask = std::string(251, '#') + ",###";
  EXPECT_EQ(PictureLong(mask, 1234), std::string(250, ' ') + "1,234");
  // Longer masks are cut to 255 bytes.
  EXPECT_EQ(PictureLong(std::string(300, '#'), 5), std::string(254, ' ') + "5");
}

TEST(PictureReal, MaskOfTheLists) {
  const char* mask = "###,###,###,###.##";
  struct Case {
    double value;
    const char* result;
  };
  const Case cases[] = {
      {0, "______________0.00"},
      {1234.567, "__________1,234.57"},
      {0.5, "______________0.50"},
      {0.125, "______________0.13"},
      {0.004, "______________0.00"},
      {999.999, "__________1,000.00"},
      {123456789012.34, "123,456,789,012.34"},
      {1234567890123.0, "***,***,***,***.**"},
      {-1234.5, "_________-1,234.50"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureReal(mask, c.value), Blanks(c.result)) << c.value;
  }
}

TEST(PictureReal, DecimalPositionIsTheLastSeparator) {
  EXPECT_EQ(PictureReal("##.##", 1.5), Blanks("_1.50"));
  EXPECT_EQ(PictureReal("###", 2.5), Blanks("__3"));
  // The "0" before the point needs a position of its own.
  EXPECT_EQ(PictureReal(".##", 0.5), ".**");
  EXPECT_EQ(PictureReal("#.##", 0.5), "0.50");
  // Without a "." the last "," is the decimal position.
  EXPECT_EQ(PictureReal("#,###", 1.5), "1,500");
  EXPECT_EQ(PictureReal("$#.##", 1.5), "$1.50");
  EXPECT_EQ(PictureReal("##.##-", -1.5), Blanks("_1.50-"));
  EXPECT_EQ(PictureReal("#.##", std::nan("")), "*.**");
  EXPECT_EQ(PictureReal("#.##", std::numeric_limits<double>::infinity()), "*.**");
}

// PictureLong as it was first written, through the general rendering
// only: the reference its shortcut for plain "#,###" fields is held to.
std::string ReferencePictureLong(std::string_view mask_in, int32_t value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  const bool negative = value < 0;
  auto is_picture = [](char c) {
    return c == '#' || c == '@' || c == '*' || c == '$' || c == '-' || c == '+' || c == ',' || c == '.';
  };
  auto is_digit_position = [](char c) { return c == '#' || c == '@' || c == '*' || c == '$'; };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto sign_byte = [negative](char position) { return negative ? '-' : position == '+' ? '+' : ' '; };
  std::string out(mask_in.substr(0, 255));
  const size_t begin = std::find_if(out.begin(), out.end(), is_picture) - out.begin();
  if (begin == out.size()) return out;
  const size_t end = std::find_if_not(out.begin() + begin, out.end(), is_picture) - out.begin();
  char fill = ' ';
  bool floating_dollar = false;
  bool sign_positions = false;
  for (size_t i = begin; i < end; ++i) {
    if (out[i] == '*') fill = '*';
    if (out[i] == '@') fill = '0';
    if (out[i] == '$') floating_dollar = true;
    if (out[i] == '+' || out[i] == '-') sign_positions = true;
  }
  const size_t decimal = end;
  if (fill == '0') floating_dollar = false;
  int digits = 0;
  for (size_t i = begin; i < end; ++i) digits += is_digit_position(out[i]) ? 1 : 0;
  const bool auto_minus = negative && !sign_positions;
  size_t extras = floating_dollar ? 1 : 0;
  if (auto_minus && fill == ' ') ++extras;
  std::string s = RealToText(magnitude, digits, 0);
  const size_t blanks = s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' ');
  if (s.size() > static_cast<size_t>(digits) || blanks < extras || (auto_minus && fill != ' ')) {
    for (size_t i = begin; i < end; ++i) {
      if (is_digit_position(out[i])) {
        out[i] = '*';
      } else if (out[i] == '+' || out[i] == '-') {
        out[i] = sign_byte(out[i]);
      }
    }
    return out;
  }
  std::fill(s.begin(), s.begin() + blanks, fill);
  size_t sign_at = blanks;
  if (floating_dollar) s[--sign_at] = '$';
  if (auto_minus) s[--sign_at] = '-';
  size_t left = s.size();
  auto take = [&]() {
    while (left > 0 && s[left - 1] == '.') --left;
    return left > 0 ? s[--left] : fill;
  };
  for (size_t i = end; i-- > begin;) {
    const char c = out[i];
    if (is_digit_position(c)) {
      out[i] = take();
    } else if (c == '+' || c == '-') {
      out[i] = sign_byte(c);
    } else if (i < decimal && std::none_of(s.begin(), s.begin() + left, is_digit)) {
      out[i] = take();
    }
  }
  return out;
}

// Random masks of every picture character (plain "#,###" fields most
// often, with text around them) and values of every size and sign: the
// result is the reference's.
TEST(PictureLong, MatchesTheGeneralRenderingOnRandomMasks) {
  std::mt19937 random(1992);
  const std::string plain = "#,.";
  const std::string all = "#@*$-+,.";
  const int32_t edges[] = {0,       1,        -1,      9,        -9,        999,       1000,         -1000,
                           9999999, 10000000, -999999, -1000000, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int round = 0; round < 20000; ++round) {
    std::string mask;
    if (random() % 4 == 0) mask += "ab"[random() % 2];
    const std::string& alphabet = random() % 5 == 0 ? all : plain;
    const int length = static_cast<int>(random() % 14);
    // Plain fields are mostly digit positions.
    for (int i = 0; i < length; ++i) {
      mask += alphabet[random() % (alphabet == plain && random() % 3 ? 1 : alphabet.size())];
    }
    if (random() % 4 == 0) mask += " x#";
    int32_t value;
    switch (random() % 3) {
      case 0:
        value = edges[random() % std::size(edges)];
        break;
      case 1:
        value = static_cast<int32_t>(random() % 20000) - 10000;
        break;
      default:
        value = static_cast<int32_t>(random());
        break;
    }
    ASSERT_EQ(PictureLong(mask, value), ReferencePictureLong(mask, value))
        << "mask \"" << mask << "\" value " << value;
  }
  EXPECT_EQ(PictureLong("#,###,###", -1234567), ReferencePictureLong("#,###,###", -1234567));
}

}  // namespace
}  // namespace zantoria
