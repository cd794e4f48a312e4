#include "console/cell_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/screen_snapshot.h"

namespace zantoria {
namespace {

using testing::Snapshot;

WindowStyle Bare(std::uint8_t fill) {
  WindowStyle style;
  style.fill_attr = fill;
  return style;
}

// A screen with something different in every cell, so that a restore that
// puts back the wrong cell shows.
void Scribble(Screen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text;
    for (int col = 1; col <= kScreenColumns; ++col) text.push_back(char('!' + (row * 7 + col) % 90));
    screen.WriteAt(row, 1, text, static_cast<std::uint8_t>(row));
  }
}

TEST(CellScreen, WriteAtPutsCharactersAndAttributeAndClips) {
  MemoryScreen screen;
  screen.WriteAt(3, 78, "ABCDE", 0x1E);
  EXPECT_EQ(screen.TextAt(3, 77, 4), " ABC");
  EXPECT_EQ(screen.At(3, 78), (Cell{'A', 0x1E}));
  EXPECT_EQ(screen.At(3, 77), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(4, 1), (Cell{' ', 0x07}));  // nothing wrapped round

  screen.WriteAt(5, -1, "\xB0\xB1X", 0x31);  // starts left of the screen
  EXPECT_EQ(screen.At(5, 1), (Cell{'X', 0x31}));
  screen.WriteAt(0, 1, "lost", 0x31);
  screen.WriteAt(26, 1, "lost", 0x31);
  screen.WriteAt(1, 81, "lost", 0x31);
  EXPECT_EQ(screen.TextAt(1, 1, 80), std::string(80, ' '));
}

// The cell model with its cursor in view: where it stands, and how often
// it was moved.
class CursorScreen final : public CellScreen {
 public:
  bool headless() const override { return true; }
  int row() const { return cursor().row; }
  int col() const { return cursor().col; }
  int moves = 0;

 protected:
  void CursorChanged() override { ++moves; }
};

TEST(CellScreen, WritesDoNotMoveTheCursor) {
  CursorScreen screen;
  // Two message lines leave the cursor at the start of row 3.
  screen.WriteLine("first");
  screen.WriteLine("second");
  ASSERT_EQ(screen.row(), 3);
  ASSERT_EQ(screen.col(), 1);
  const int moves = screen.moves;

  WindowId window = 0;
  const std::vector<Cell> saved = screen.SaveCells(1, 65, 16);
  struct Step {
    const char* what;
    std::function<void()> act;
    // clang-format off
  } steps[] = {
      {"a write", [&] { screen.WriteAt(10, 10, "text", 0x1F); }},
      {"a write cut at the right edge", [&] { screen.WriteAt(3, 78, "ABCDE", 0x1E); }},
      {"a write off the screen", [&] { screen.WriteAt(26, 1, "lost", 0x1E); }},
      {"a fill of the whole screen", [&] { screen.FillRect(Rect{1, 1, 25, 80}, 176, 0x07); }},
      {"a framed window", [&] { window = screen.OpenWindow(Rect{5, 5, 6, 20}, FramedWindow(" T ", 0x1F)); }},
      {"a write in the window", [&] { screen.WriteAt(5, 5, "inside", 0x1E); }},
      {"closing the window", [&] { screen.CloseWindow(window); }},
      {"putting saved cells back", [&] { screen.RestoreCells(1, 65, saved); }},
  };
  // clang-format on
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(screen.row(), 3);
    EXPECT_EQ(screen.col(), 1);
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.moves, moves);
  }

  // A saved cursor comes back where it was after a message line moved it.
  screen.SaveCursor();
  screen.WriteLine("third");
  EXPECT_EQ(screen.row(), 4);
  screen.RestoreCursor();
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.col(), 1);
}

TEST(CellScreen, FramedWindowHasFrameTitleShadowAndFill) {
  MemoryScreen screen;
  screen.FillRect(Rect{1, 1, 25, 80}, 176, 0x07);
  screen.OpenWindow(Rect{13, 12, 16, 70}, FramedWindow(" File List Builder ", 0x1F));

  struct Expect {
    int row, col;
    unsigned char ch;
    std::uint8_t attr;
    // clang-format off
  } cells[] = {
      {12, 11, 213, 0x1A}, {12, 12, 205, 0x1A}, {12, 70, 205, 0x1A}, {12, 71, 184, 0x1A},
      {13, 11, 179, 0x1A}, {16, 71, 179, 0x1A}, {17, 11, 212, 0x1A}, {17, 12, 205, 0x1A},
      {17, 71, 190, 0x1A}, {13, 12, ' ', 0x1F}, {16, 70, ' ', 0x1F},
      // title centred over the 59 inner columns: (59 - 19) div 2 = 20
      {17, 32, ' ', 0x4F}, {17, 33, 'F', 0x4F}, {17, 50, ' ', 0x4F}, {17, 31, 205, 0x1A},
      {17, 51, 205, 0x1A},
      // shadow: column 72 from row 13 to 18, row 18 from column 12 to 72
      {12, 72, 176, 0x07}, {13, 72, 176, 0x00}, {18, 72, 176, 0x00}, {18, 12, 176, 0x00},
      {18, 11, 176, 0x07}, {19, 12, 176, 0x07}, {13, 73, 176, 0x07},
  };
  // clang-format on
  for (const auto& e : cells) {
    EXPECT_EQ(screen.At(e.row, e.col), (Cell{e.ch, e.attr})) << e.row << "," << e.col;
  }
  EXPECT_EQ(screen.TextAt(17, 32, 19), " File List Builder ");
}

TEST(CellScreen, ClosingWindowsRestoresWhatTheyCovered) {
  MemoryScreen screen;
  Scribble(screen);
  const auto before = Snapshot(screen);

  WindowId outer = screen.OpenWindow(Rect{13, 12, 16, 70}, FramedWindow(" A ", 0x1F));
  screen.WriteAt(14, 20, "inside", 0x1E);
  const auto with_outer = Snapshot(screen);
  // A window over the frame's edge and off the screen's edge.
  WindowId inner = screen.OpenWindow(Rect{24, 60, 26, 82}, FramedWindow(" B ", 0x4F));
  WindowId bare = screen.OpenWindow(Rect{25, 1, 25, 80}, Bare(0x4F));
  EXPECT_EQ(screen.open_windows(), 3);

  screen.CloseWindow(bare);
  screen.CloseWindow(inner);
  EXPECT_EQ(Snapshot(screen), with_outer);
  screen.CloseWindow(outer);
  EXPECT_EQ(Snapshot(screen), before);
  EXPECT_EQ(screen.open_windows(), 0);
  screen.CloseWindow(outer);  // closed already: nothing happens
  EXPECT_EQ(Snapshot(screen), before);
}

TEST(CellScreen, SavedCellsComeBackWithTheirAttributes) {
  MemoryScreen screen;
  Scribble(screen);
  const auto before = Snapshot(screen);
  auto saved = screen.SaveCells(1, 65, 16);
  ASSERT_EQ(saved.size(), 16u);
  screen.WriteAt(1, 65, "Lock retry #0", 0x1F);
  EXPECT_EQ(screen.At(1, 65), (Cell{'L', 0x1F}));
  screen.RestoreCells(1, 65, saved);
  EXPECT_EQ(Snapshot(screen), before);
}

TEST(CellScreen, ClearBlanksEverything) {
  MemoryScreen screen;
  Scribble(screen);
  screen.Clear();
  EXPECT_EQ(Snapshot(screen), std::vector<Cell>(kScreenRows * kScreenColumns, Cell{' ', 0x07}));
}

}  // namespace
}  // namespace zantoria

namespace zantoria {
namespace {

TEST(CellScreen, MessageLinesRunOnAndScrollLikeAConsole) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  MemoryScreen screen(out);
  screen.FillRect(Rect{1, 1, 25, 80}, 176, 0x1F);
  screen.Clear();
  screen.WriteLine("     File Database Error # 10020 has been detected !!!");
  screen.WriteLine(std::string(85, 'x'));  // runs on to the next row
  EXPECT_EQ(screen.TextAt(1, 1, 10), "     File ");
  EXPECT_EQ(screen.At(1, 6), (Cell{'F', 0x07}));
  EXPECT_EQ(screen.TextAt(2, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(screen.TextAt(3, 1, 6), "xxxxx ");
  for (int i = 0; i < 24; ++i) screen.WriteLine("line " + std::to_string(i));
  // 27 rows were written and the cursor stands on a 28th: the first three
  // scrolled away.
  EXPECT_EQ(screen.TextAt(1, 1, 7), "line 0 ");
  EXPECT_EQ(screen.TextAt(24, 1, 7), "line 23");
  EXPECT_EQ(screen.TextAt(25, 1, 80), std::string(80, ' '));
  screen.WriteLine("\xFE Reading");

  std::rewind(out);
  std::string printed;
  for (int c; (c = std::fgetc(out)) != EOF;) printed.push_back(static_cast<char>(c));
  std::fclose(out);
  EXPECT_EQ(printed.find("     File Database Error # 10020 has been detected !!!\nxxxxx"), 0u);
  EXPECT_NE(printed.find("line 23\n\u25A0 Reading\n"), std::string::npos);
}

}  // namespace
}  // namespace zantoria
