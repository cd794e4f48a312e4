#include "lists/extended_description.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zantoria {
namespace {

// The stored form: the text and one closing byte that is not used.
std::vector<std::string> Reflow(const std::string& text) {
  const std::string stored = text + '\0';
  return ContinuationTexts(static_cast<uint16_t>(stored.size()), stored);
}

TEST(ContinuationTextsTest, StoredLengthZeroAndOne) {
  EXPECT_TRUE(ContinuationTexts(0, "").empty());
  EXPECT_EQ(ContinuationTexts(1, "x"), std::vector<std::string>{""});
}

TEST(ContinuationTextsTest, SlotsAreTrimmedAndSqueezed) {
  EXPECT_EQ(Reflow("  Two   blanks  \r\rlast"),
            (std::vector<std::string>{"Two blanks", "", "last"}));
}

TEST(ContinuationTextsTest, OnlyFifteenSlotsAreKept) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += (i > 1 ? "\r" : "") + ("L" + std::to_string(i));
  std::vector<std::string> expected;
  for (int i = 1; i <= 15; ++i) expected.push_back("L" + std::to_string(i));
  EXPECT_EQ(Reflow(text), expected);
}

TEST(ContinuationTextsTest, SlotKeepsEightyBytesAndIsCutHardAtFiftyFive) {
  // 100 bytes with no blank: 80 are kept, then cut at the margin.
  EXPECT_EQ(Reflow(std::string(100, 'x')),
            (std::vector<std::string>{std::string(55, 'x'), std::string(25, 'x')}));
}

TEST(ContinuationTextsTest, LeftoverFlowsIntoTheNextSlotAndTheLastCarryIsWrapped) {
  // The 25 x's left from slot 1 do not fit in front of slot 2's unbroken
  // word, so they stand alone; slot 2's 80 y's are then cut at 55.
  EXPECT_EQ(Reflow(std::string(80, 'x') + "\r" + std::string(80, 'y')),
            (std::vector<std::string>{std::string(55, 'x'), std::string(25, 'x'),
                                      std::string(55, 'y'), std::string(25, 'y')}));
  // Words left over join the start of the next slot.
  const std::string first =
      "This archive holds every tool the operator needs to build lists";  // 63
  EXPECT_EQ(Reflow(first + "\rand bulletins."),
            (std::vector<std::string>{"This archive holds every tool the operator needs to",
                                      "build lists and bulletins."}));
}

TEST(ContinuationTextsTest, ManyShortLinesStayWithinFiftyFiveAndLoseNoWord) {
  std::string text;
  std::string all_words;
  for (int i = 0; i < 10; ++i) {
    const std::string line = "word" + std::to_string(i) + " abcde fghij klmno pqrst uvwxyz";  // 30+
    text += (i ? "\r" : "") + line;
    all_words += (i ? " " : "") + line;
  }
  const auto lines = Reflow(text);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 55u) << l;
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, all_words);
}

TEST(ContinuationTextsTest, CutBufferUsesOnlyTheBytesAtHand) {
  // The record says 500 bytes but the buffer held only these.
  EXPECT_EQ(ContinuationTexts(500, "abc\rdef"), (std::vector<std::string>{"abc", "def"}));
}

}  // namespace
}  // namespace zantoria
