/*
 * Runs chunks of bytes through a LineSplitter by way of Split and compares the lines handed to its
 * callback with literal lists, first for line ends and control characters, then for lines longer
 * than the limit.
 */
#include "archive/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zantoria {
namespace {

std::vector<std::string> Split(const std::vector<std::string>& chunks, size_t max_line = 4096) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); }, max_line);
  for (const std::string& c : chunks) splitter.Feed(c);
  // Feed holds back an unfinished line, as "hel" followed by "lo" shows, so a last line without a
  // line end such as "no end" comes out only here.
  splitter.Finish();
  return lines;
}

TEST(LineSplitter, TerminalLikeLines) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    // clang-format off
  } cases[] = {
      {"lf and crlf", {"one\ntwo\r\nthree\n"}, {"one", "two", "three"}},
      {"empty lines count", {"a\n\n\nb\n"}, {"a", "", "", "b"}},
      {"partial last line", {"done\nno end"}, {"done", "no end"}},
      {"chunks split anywhere", {"hel", "lo\r", "\nwor", "ld\n"}, {"hello", "world"}},
      {"cr overwrites like a terminal", {"  5%\r 50%\r100%\n"}, {"100%"}},
      {"shorter text after cr keeps the tail", {"abcdef\rXY\n"}, {"XYcdef"}},
      {"lone cr at the end", {"abc\r"}, {"abc"}},
      {"backspace", {"ab\bX\n"}, {"aX"}},
      {"tab to the next stop", {"a\tb\n\tc\n"}, {"a       b", "        c"}},
      {"colour sequences dropped", {"\x1B[1;3", "1mred\x1B[0m text\x1B" "7\n"}, {"red text"}},
      {"other controls dropped", {std::string("a\x07" "b\0c\x7F\n", 7)}, {"abc"}},
      {"code page bytes kept", {"caf\xC3\xA9 \x82\n"}, {"caf\xC3\xA9 \x82"}},
      {"nothing", {}, {}},
      {"only a line end", {"\n"}, {""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.chunks), c.lines) << c.name;
  }
}

TEST(LineSplitter, LongLinesComeInPieces) {
  EXPECT_EQ(Split({"abcdefghij\n"}, 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // A line end right after a full piece adds no empty line: eight characters at limit 4 give two
  // pieces.
  EXPECT_EQ(Split({"abcdefgh\n"}, 4), (std::vector<std::string>{"abcd", "efgh"}));
  // A tab never runs past the limit, even one smaller than a tab stop.
  EXPECT_EQ(Split({"a\tb\n"}, 3), (std::vector<std::string>{"a  ", "b"}));
  std::string huge(100000, 'x');
  auto lines = Split({huge});
  // Rounds up: at 4096 there are 24 full pieces, 98304 characters, and a 25th with the other 1696.
  // Split passes 4096 itself, so kDefaultMaxLine must equal it.
  ASSERT_EQ(lines.size(), (huge.size() + LineSplitter::kDefaultMaxLine - 1) / LineSplitter::kDefaultMaxLine);
  EXPECT_EQ(lines[0].size(), LineSplitter::kDefaultMaxLine);
}

}  // namespace
}  // namespace zantoria
