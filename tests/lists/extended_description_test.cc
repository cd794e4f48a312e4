#include "lists/extended_description.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "pictures/text_fields.h"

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

// The rules in their plainest form: fill fifteen slot strings byte by
// byte, then reflow each slot with the text carried from the one before.
std::vector<std::string> PlainContinuationTexts(uint16_t stored_length, std::string_view ext_desc) {
  std::vector<std::string> out;
  if (stored_length == 0) return out;
  std::vector<std::string> slots(kExtDescSlots);
  int current = 0;
  const size_t walk = std::min<size_t>(stored_length - 1u, ext_desc.size());
  for (size_t i = 0; i < walk; ++i) {
    if (ext_desc[i] == '\r') {
      if (current == kExtDescSlots - 1) break;
      ++current;
      continue;
    }
    if (slots[current].size() < kExtDescSlotBytes) slots[current].push_back(ext_desc[i]);
  }
  std::string carry;
  for (int k = 0; k <= current; ++k) {
    std::string text = TrimBoth(SqueezeBlanks(carry + " " + slots[k]));
    carry.clear();
    if (text.size() > static_cast<size_t>(kContinuationWidth)) {
      WrappedText w = WrapAt(text, kContinuationWidth, false);
      text = w.head;
      carry = w.rest;
    }
    out.push_back(text);
    if (k == current && !carry.empty()) {
      while (carry.size() > static_cast<size_t>(kContinuationWidth)) {
        WrappedText w = WrapAt(carry, kContinuationWidth, false);
        out.push_back(w.head);
        carry = w.rest;
      }
      out.push_back(carry);
    }
  }
  return out;
}

// Random descriptions of words, runs of blanks, control bytes, long words
// and carriage returns, with stored lengths shorter and longer than the
// text: the reflow gives what the plain rules give.
TEST(ContinuationTextsTest, RandomTextsFollowThePlainRules) {
  std::mt19937 random(1994);
  const std::string pieces[] = {"word", " ", "   ", "\r", "\r\r", "\t", std::string(1, '\0'),
                                "averyveryverylongwordthatrunsonandonandonpastthefiftyfivecolumnmarginwithoutablank",
                                "x", "  ends  ", "\x01"};
  // One reflow reused for every text, as a scan uses it.
  ContinuationReflow reused;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(random() % 80);
    for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
    const uint16_t stored = static_cast<uint16_t>(random() % 4 == 0 ? random() % 8 : text.size() + random() % 3);
    const std::vector<std::string> plain = PlainContinuationTexts(stored, text);
    ASSERT_EQ(ContinuationTexts(stored, text), plain) << "round " << round << " stored " << stored;
    reused.Reflow(stored, text);
    std::vector<std::string> lines;
    for (size_t i = 0; i < reused.count(); ++i) lines.emplace_back(reused.line(i));
    ASSERT_EQ(lines, plain) << "round " << round << " stored " << stored;
  }
}

}  // namespace
}  // namespace zantoria
