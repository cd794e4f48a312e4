#include "console/text_pane.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cell_screen.h"

namespace zantoria {
namespace {

// The pane of the archiving window: columns 3 to 77, rows 13 to 19.
struct PaneFixture : ::testing::Test {
  MemoryScreen screen;
  Rect rect{13, 3, 19, 77};
  TextPane pane{screen, rect, 0x1F};

  void SetUp() override { screen.FillRect(Rect{1, 1, 25, 80}, 176, 0x07); }
  std::string Row(int row) { return screen.TextAt(row, 3, 75); }
  static std::string Padded(const std::string& text) { return text + std::string(75 - text.size(), char(176)); }
};

TEST_F(PaneFixture, LinesStayInsideTheRectangle) {
  pane.Write("Packing LIST.TXT\r\n  done");
  EXPECT_EQ(Row(13), Padded("Packing LIST.TXT"));
  EXPECT_EQ(Row(14), Padded("  done"));
  EXPECT_EQ(screen.At(13, 3), (Cell{'P', 0x1F}));
  EXPECT_EQ(screen.At(13, 2), (Cell{176, 0x07}));  // left of the pane untouched

  // A long line runs on at column 77, never into column 78.
  pane.Write("\n" + std::string(80, 'x'));
  EXPECT_EQ(Row(15), std::string(75, 'x'));
  EXPECT_EQ(screen.At(15, 78), (Cell{176, 0x07}));
  EXPECT_EQ(Row(16), Padded("xxxxx"));
}

TEST_F(PaneFixture, ScrollsAtTheBottomRow) {
  for (int i = 1; i <= 9; ++i) pane.Write("line " + std::to_string(i) + "\n");
  // Nine lines and the row after the last: lines 4 to 9 and an empty row.
  EXPECT_EQ(Row(13), Padded("line 4"));
  EXPECT_EQ(Row(18), "line 9" + std::string(69, ' '));  // written on a scrolled-in row
  EXPECT_EQ(Row(19), std::string(75, ' '));
  EXPECT_EQ(screen.At(19, 3).attr, 0x1F);
  EXPECT_EQ(screen.TextAt(12, 1, 80), std::string(80, char(176)));
  EXPECT_EQ(screen.TextAt(20, 1, 80), std::string(80, char(176)));
}

TEST_F(PaneFixture, ControlsAndCharactersOfOtherPrograms) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"\x1b[1;32mok\x1b[0m", "ok"},  // colour sequences dropped
      {"\x1b]0;title\x07x", "x"},     // window title dropped
      {"50%\r75%", "75%"},            // progress overwritten in place
      {"ab\bc", "ac"},
      {"a\tb", "a       b"},
      {"gr\xC3\xBC\xC3\x9F", "gr\x81\xE1"},  // ü ß in the code page
      {"\xE2\x82\xAC 5", "? 5"},             // the euro sign is not
      {"\xFF!", "?!"},                       // not UTF-8
      {"bell\x07\x01", "bell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    MemoryScreen s;
    TextPane p(s, rect, 0x1F);
    p.Write(c.bytes);
    EXPECT_EQ(s.TextAt(13, 3, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
  }
  // A character cut between two writes.
  MemoryScreen s;
  TextPane p(s, rect, 0x1F);
  p.Write("\xC3");
  p.Write("\xBC\x1b[");
  p.Write("0mz");
  EXPECT_EQ(s.TextAt(13, 3, 2), "\x81z");
}

}  // namespace
}  // namespace zantoria
