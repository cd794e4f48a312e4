/*
 * Checks the code page 437 mapping to Unicode and UTF-8 and back; text that has no place in the
 * code page, or is not valid UTF-8, gives no value.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

TEST(Cp437, GlyphsOfSpecialBytes) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x41, U'A'},      {0x7F, U'\u2302'},
               {0x80, U'\u00C7'}, {0xB0, U'\u2591'}, {0xCD, U'\u2550'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, Utf8OfTextHasNoControlBytes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = Cp437ToUtf8(all);
  // The byte is unsigned because UTF-8 bytes from 0x80 up would be negative in a signed char and
  // count as below 0x20.
  for (unsigned char c : utf8) EXPECT_FALSE(c < 0x20 || c == 0x7F) << int(c);
  EXPECT_EQ(Cp437ToUtf8("\xFE Reading"), "\u25A0 Reading");
}

TEST(Cp437, HighBytesRoundTripThroughUtf8) {
  std::string high;
  // Starts at 0x20 because 0x00 becomes the same blank as 0x20 and could not come back as itself.
  for (int b = 0x20; b < 256; ++b) high.push_back(static_cast<char>(b));
  auto back = Utf8ToCp437(Cp437ToUtf8(high));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, high);
}

TEST(Cp437, Utf8ToCp437RejectsWhatTheCodePageLacks) {
  EXPECT_FALSE(Utf8ToCp437("\u20AC").has_value());    // euro sign
  EXPECT_FALSE(Utf8ToCp437("\xC3").has_value());      // cut sequence
  EXPECT_FALSE(Utf8ToCp437("\xFF").has_value());      // not UTF-8
  EXPECT_EQ(*Utf8ToCp437("a\r\nb\tc"), "a\r\nb\tc");  // controls pass
}

}  // namespace
}  // namespace zantoria
