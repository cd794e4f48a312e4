/*
 * Fixes by example how configuration text is split into words, trimmed and turned into numbers.
 * The two number readers differ on bad text: ReadNumber gives no value, while ReadDecimalOrZero
 * gives 0 and so cannot tell a written 0 from junk.
 */
#include "driver/config_text.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

TEST(SplitWordsTest, BlanksAndCommasSeparate) {
  EXPECT_EQ(SplitWords("  INCLUDE 1,3,,10-12  "), (std::vector<std::string>{"INCLUDE", "1", "3", "10-12"}));
  EXPECT_TRUE(SplitWords("").empty());
  EXPECT_TRUE(SplitWords(" , ,").empty());
  // A tab is not a separator.
  EXPECT_EQ(SplitWords("a\tb c"), (std::vector<std::string>{"a\tb", "c"}));
  // Words count from 1; a position past the last word, or 0, gives an empty string.
  EXPECT_EQ(WordOf("AREA 3 LIST.ZIP", 3), "LIST.ZIP");
  EXPECT_EQ(WordOf("AREA 3", 3), "");
  EXPECT_EQ(WordOf("AREA", 0), "");
}

TEST(TrimRightWhiteTest, DropsTrailingBlanksAndControls) {
  EXPECT_EQ(TrimRightWhite("C:\\WC \t\r\x1A "), "C:\\WC");
  EXPECT_EQ(TrimRightWhite(" \x01"), "");
  EXPECT_EQ(TrimRightWhite(" a b"), " a b");
}

struct NumberCase {
  const char* text;
  std::optional<uint32_t> value;
};

// Trailing blanks are accepted but leading ones are not, and hex needs either 0x or H, not both.
// One past the 32-bit maximum, 4294967296, is rejected rather than wrapped to 0.
TEST(ReadNumberTest, DecimalAndBothHexForms) {
  // clang-format off
  const NumberCase cases[] = {
      {"0", 0u},           {"12", 12u},          {"12  ", 12u},        {"1FH", 31u},
      {"1fh", 31u},        {"0x1f", 31u},        {"0X1F", 31u},        {"FFFFFFFFH", 0xFFFFFFFFu},
      {"4294967295", 0xFFFFFFFFu},
      {"", std::nullopt},  {" ", std::nullopt},  {"H", std::nullopt},  {"0x", std::nullopt},
      {"1F", std::nullopt}, {"12a", std::nullopt}, {" 12", std::nullopt}, {"-5", std::nullopt},
      {"+5", std::nullopt}, {"0x1FH", std::nullopt}, {"4294967296", std::nullopt},
      {"100000000H", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"GLOBAL", std::nullopt},
  };
  // clang-format on
  for (const NumberCase& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.value) << "text: '" << c.text << "'";
  }
}

TEST(ReadDecimalOrZeroTest, AnythingButDigitsIsZero) {
  EXPECT_EQ(ReadDecimalOrZero("17"), 17u);
  EXPECT_EQ(ReadDecimalOrZero(""), 0u);
  EXPECT_EQ(ReadDecimalOrZero("ABC"), 0u);
  // ReadNumber takes this as 31; here even a leading digit does not count.
  EXPECT_EQ(ReadDecimalOrZero("1FH"), 0u);
  EXPECT_EQ(ReadDecimalOrZero("5-7"), 0u);
  EXPECT_EQ(ReadDecimalOrZero("99999999999"), 0u);
}

}  // namespace
}  // namespace zantoria
