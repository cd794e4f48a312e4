#include "lists/extended_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
  EXPECT_EQ(Reflow("  Two   blanks  \r\rlast"), (std::vector<std::string>{"Two blanks", "", "last"}));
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
            (std::vector<std::string>{std::string(55, 'x'), std::string(25, 'x'), std::string(55, 'y'),
                                      std::string(25, 'y')}));
  // Words left over join the start of the next slot.
  const std::string first = "This archive holds every tool the operator needs to build lists";  // 63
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

// Hand-worked reflows of the cases at the rule's edges.
TEST(ContinuationTextsTest, HandWorkedCases) {
  const std::string a54(54, 'a'), b24(24, 'b'), c20(20, 'c'), d20(20, 'd'), e20(20, 'e'), f17(17, 'f');
  struct Case {
    const char* what;
    std::string text;
    int stored;  // -1: the text and its closing byte
    std::vector<std::string> lines;
    // clang-format off
  } cases[] = {
      {"a word ending at column 55 stays on the line", std::string(55, 'x') + " next", -1,
       {std::string(55, 'x'), "next"}},
      {"a word of 56 bytes is cut at 55", std::string(56, 'y') + " z", -1, {std::string(55, 'y'), "y z"}},
      {"white bytes at both ends go, a tab inside stays", "\x01\tTab\tinside\x01 \x02", -1, {"Tab\tinside"}},
      {"the stored length cuts the text", "abc\rdef", 4, {"abc"}},
      {"the stored length ends right after a CR", "abc\rdef", 5, {"abc", ""}},
      {"words carried over join the next line's", std::string(50, 'a') + " bb cc\rdd", -1,
       {std::string(50, 'a') + " bb", "cc dd"}},
      {"a line loses what stands past its 80th byte", std::string(70, 'p') + " " + std::string(20, 'q'), -1,
       {std::string(55, 'p'), std::string(15, 'p') + " " + std::string(9, 'q')}},
      {"the carry of the last line is wrapped again",
       a54 + " " + b24 + "\r" + c20 + " " + d20 + " " + e20 + " " + f17, -1,
       {a54, b24 + " " + c20, d20 + " " + e20, f17}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t stored =
        static_cast<uint16_t>(c.stored < 0 ? c.text.size() + 1 : static_cast<size_t>(c.stored));
    EXPECT_EQ(ContinuationTexts(stored, c.text + '\0'), c.lines);
  }
}

// The rule told another way, without the program's text helpers: the
// walked bytes are cut at every CR, the first 15 lines kept and each cut
// to 80 bytes. A line's words (the runs between blanks) follow the words
// carried from the line before; the white bytes (0x00 to 0x20) at both
// ends of the result go; then whole words fill the line up to 55 bytes,
// or, when even the first word is longer, its first 55 bytes do. What does
// not fit is carried, and after the last line it makes lines of its own.
namespace reference {

bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string WithoutWhiteEnds(std::string text) {
  while (!text.empty() && IsWhite(text.back())) text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && IsWhite(text[begin])) ++begin;
  return text.substr(begin);
}

// Splits a text of single blanks into the line and the carry.
std::pair<std::string, std::string> FillLine(const std::string& text) {
  const size_t width = 55;
  if (text.size() <= width) return {text, ""};
  const std::vector<std::string> words = Words(text);
  std::string line;
  size_t used = 0;
  while (used < words.size() && line.size() + (line.empty() ? 0 : 1) + words[used].size() <= width) {
    line += (line.empty() ? "" : " ") + words[used];
    ++used;
  }
  if (used == 0) return {text.substr(0, width), text.substr(width)};
  return {line, Joined(std::vector<std::string>(words.begin() + static_cast<long>(used), words.end()))};
}

std::vector<std::string> Lines(uint16_t stored_length, std::string_view ext_desc) {
  if (stored_length == 0) return {};
  const std::string_view walked = ext_desc.substr(0, std::min<size_t>(stored_length - 1u, ext_desc.size()));
  std::vector<std::string> stored_lines(1);
  for (char c : walked) {
    if (c == '\r') {
      stored_lines.emplace_back();
    } else {
      stored_lines.back().push_back(c);
    }
  }
  if (stored_lines.size() > 15) stored_lines.resize(15);
  std::vector<std::string> out;
  std::string carry;
  for (std::string& stored_line : stored_lines) {
    if (stored_line.size() > 80) stored_line.resize(80);
    std::vector<std::string> words = Words(carry);
    for (const std::string& w : Words(stored_line)) words.push_back(w);
    auto [line, rest] = FillLine(WithoutWhiteEnds(Joined(words)));
    out.push_back(line);
    carry = rest;
  }
  while (!carry.empty()) {
    auto [line, rest] = FillLine(carry);
    out.push_back(line);
    carry = rest;
  }
  return out;
}

}  // namespace reference

// Random descriptions of words, runs of blanks, control bytes, long words
// and carriage returns, with stored lengths shorter and longer than the
// text: the reflow gives what the rule told another way gives.
TEST(ContinuationTextsTest, RandomTextsFollowTheReference) {
  std::mt19937 random(1994);
  // clang-format off
  const std::string pieces[] = {"word", " ", "   ", "\r", "\r\r", "\t", std::string(1, '\0'),
                                "averyveryverylongwordthatrunsonandonandonpastthefiftyfivecolumnmarginwithoutablank",
                                "x", "  ends  ", "\x01"};
  // clang-format on
  // One reflow reused for every text, as a scan uses it.
  ContinuationReflow reused;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(random() % 80);
    for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
    const uint16_t stored = static_cast<uint16_t>(random() % 4 == 0 ? random() % 8 : text.size() + random() % 3);
    const std::vector<std::string> expected = reference::Lines(stored, text);
    ASSERT_EQ(ContinuationTexts(stored, text), expected) << "round " << round << " stored " << stored;
    reused.Reflow(stored, text);
    std::vector<std::string> lines;
    for (size_t i = 0; i < reused.count(); ++i) lines.emplace_back(reused.line(i));
    ASSERT_EQ(lines, expected) << "round " << round << " stored " << stored;
  }
}

}  // namespace
}  // namespace zantoria
