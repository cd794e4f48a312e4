/*
 * Adds lines to a small OutputPane whose draw callback records the latest text of each row, then
 * compares those rows after filling, scrolling and wrapping.
 */
#include "archive/output_pane.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zantoria {
namespace {

// Rows 2-4, columns 5-8 (4 wide, 3 high); remembers what each row shows.
struct Pane {
  std::map<int, std::string> rows;
  int draws = 0;
  // The callback writes to rows and draws through this, so both are declared before pane.
  OutputPane pane{2, 5, 4, 8, 0x1F, [this](int row, int col, std::string_view text, std::uint8_t attr) {
                    EXPECT_EQ(col, 5);
                    EXPECT_EQ(attr, 0x1F);
                    EXPECT_EQ(text.size(), 4u);
                    rows[row] = std::string(text);
                    ++draws;
                  }};
};

TEST(OutputPane, FillsDownwardThenScrolls) {
  Pane p;
  p.pane.AddLine("a");
  p.pane.AddLine("");
  EXPECT_EQ(p.rows, (std::map<int, std::string>{{2, "a   "}, {3, "    "}}));
  p.pane.AddLine("c");
  p.pane.AddLine("d");
  // The fourth line pushes "a" out, and the blank row moves up to cover it.
  EXPECT_EQ(p.rows, (std::map<int, std::string>{{2, "    "}, {3, "c   "}, {4, "d   "}}));
}

TEST(OutputPane, WideLinesContinueOnTheNextRow) {
  Pane p;
  p.pane.AddLine("abcdefghij");
  EXPECT_EQ(p.rows, (std::map<int, std::string>{{2, "abcd"}, {3, "efgh"}, {4, "ij  "}}));
  p.pane.AddLine("wxyz");  // exactly the width: one row
  EXPECT_EQ(p.rows, (std::map<int, std::string>{{2, "efgh"}, {3, "ij  "}, {4, "wxyz"}}));
}

}  // namespace
}  // namespace zantoria
