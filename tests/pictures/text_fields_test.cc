#include "pictures/text_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zantoria {
namespace {

TEST(TextFields, RepeatChar) {
  EXPECT_EQ(RepeatChar('=', 79), std::string(79, '='));
  EXPECT_EQ(RepeatChar('=', 0), "");
  EXPECT_EQ(RepeatChar('=', -3), "");
  EXPECT_EQ(RepeatChar('=', 300).size(), 255u);  // a text holds at most 255 bytes
}

TEST(TextFields, PaddingNeverCuts) {
  EXPECT_EQ(PadRight("README.TXT", 12), "README.TXT  ");
  EXPECT_EQ(PadRight("LONGNAME.ZIPX", 12), "LONGNAME.ZIPX");  // 13 bytes stay 13
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadLeft("42", 5), "   42");
  EXPECT_EQ(PadLeft("123456", 5), "123456");
  EXPECT_EQ(PadLeft("x", 0), "x");
}

TEST(TextFields, CentreGivesTheOddFillByteToTheRight) {
  EXPECT_EQ(Centre("abcd", 79), std::string(37, ' ') + "abcd" + std::string(38, ' '));
  EXPECT_EQ(CentreIn("ab", '*', 5), "*ab**");
  EXPECT_EQ(CentreIn("ab", '*', 6), "**ab**");
  EXPECT_EQ(Centre("", 79), std::string(79, ' '));
  EXPECT_EQ(CentreIn("abc", '=', 3), "abc");    // exactly the width
  EXPECT_EQ(CentreIn("abcd", '=', 3), "abcd");  // longer: unchanged
}

TEST(TextFields, TrimRemovesWhiteBytesOnly) {
  EXPECT_EQ(TrimRight("ab \t\r\n "), "ab");
  EXPECT_EQ(TrimRight(" ab"), " ab");
  EXPECT_EQ(TrimRight("ab\xFF"), "ab\xFF");  // high bytes are not white
  EXPECT_EQ(TrimRight("ab\x80 "), "ab\x80");
  EXPECT_EQ(TrimBoth(" \x01 ab c \x1F"), "ab c");
  EXPECT_EQ(TrimBoth(" \t "), "");
  EXPECT_EQ(TrimBoth(""), "");
}

TEST(TextFields, SqueezeBlanksTouchesOnlyBlankRuns) {
  EXPECT_EQ(SqueezeBlanks("a  b   c "), "a b c ");
  EXPECT_EQ(SqueezeBlanks("   "), " ");
  EXPECT_EQ(SqueezeBlanks("a\t\tb"), "a\t\tb");
  EXPECT_EQ(SqueezeBlanks(""), "");
}

TEST(TextFields, WrapAt) {
  struct Case {
    const char* text;
    int margin;
    bool pad;
    const char* head;
    const char* rest;
  };
  const Case cases[] = {
      {"hello world", 20, false, "hello world", ""},
      {"hello world  ", 20, false, "hello world  ", ""},
      {"hello world  ", 15, true, "hello world    ", ""},
      {"", 5, true, "     ", ""},
      // A word that ends exactly at the margin stays in the head.
      {"the quick brown fox", 9, false, "the quick", "brown fox"},
      {"the quick brown fox", 10, false, "the quick", "brown fox"},
      {"the quick brown fox", 8, false, "the", "quick brown fox"},
      {"the quick brown fox", 8, true, "the     ", "quick brown fox"},
      // No blank at all: cut hard at the margin.
      {"abcdefghijklmnop", 10, false, "abcdefghij", "klmnop"},
      // Blanks only beyond the margin: cut hard too.
      {"abcdefghijkl mno", 5, false, "abcde", "fghijkl mno"},
      // The rest starts at the first non-blank after the head.
      {"abcde   fgh", 5, false, "abcde", "fgh"},
      {"abc de", 3, false, "abc", "de"},
      {"ab    ", 3, false, "ab", ""},
      // Leading blanks before one long word leave an empty head.
      {"   abcdefghij", 5, true, "     ", "abcdefghij"},
      {"abc", 0, false, "a", "bc"},  // margins below 1 count as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.margin));
    const WrappedText w = WrapAt(c.text, c.margin, c.pad);
    EXPECT_EQ(w.head, c.head);
    EXPECT_EQ(w.rest, c.rest);
  }
}

TEST(TextFields, WrapAtPaddedHeadIsAlwaysTheMargin) {
  const std::string text =
      "A long description that wraps over several lines of forty columns each, "
      "with a verylongwordthatdoesnotfitanywhereatallinforty and more";
  std::string rest = text;
  std::string joined;
  while (!rest.empty()) {
    const WrappedText w = WrapAt(rest, 40, true);
    ASSERT_EQ(w.head.size(), 40u);
    ASSERT_LT(w.rest.size(), rest.size());  // always makes progress
    joined += w.head;
    rest = w.rest;
  }
  EXPECT_NE(joined.find("verylongwordthatdoesnotfitanywhereatalli"), std::string::npos);
}

}  // namespace
}  // namespace zantoria
