// CellScreen is the cell model behind every screen back end: 80 x 25 cells,
// the stack of open windows with the cells each one covered, and the cursor.
//
// It implements the whole Screen interface. A back end that shows the cells
// somewhere (a terminal) overrides CellsChanged and CursorChanged, which are
// called after every change; the memory screen overrides nothing.
#ifndef ZANTORIA_CONSOLE_CELL_SCREEN_H_
#define ZANTORIA_CONSOLE_CELL_SCREEN_H_

#include <array>
#include <cstdio>
#include <vector>

#include "console/screen.h"

namespace zantoria {

class CellScreen : public Screen {
 public:
  CellScreen();

  void WriteAt(int row, int col, std::string_view text, std::uint8_t attr) override;
  void FillRect(const Rect& rect, unsigned char ch, std::uint8_t attr) override;
  void Clear() override;
  void WriteLine(std::string_view text) override;
  WindowId OpenWindow(const Rect& inner, const WindowStyle& style) override;
  void CloseWindow(WindowId id) override;
  std::vector<Cell> SaveCells(int row, int col, int count) const override;
  void RestoreCells(int row, int col, const std::vector<Cell>& cells) override;
  Cell At(int row, int col) const override;
  void SaveCursor() override;
  void RestoreCursor() override;

  // The characters of row `row` from `col` on, `count` of them, as text
  // (code page 437). Handy for tests and for a headless dump.
  std::string TextAt(int row, int col, int count) const;

  // Number of windows open now.
  int open_windows() const { return static_cast<int>(windows_.size()); }

  bool cursor_visible() const { return cursor_.visible; }

 protected:
  struct Cursor {
    int row = 1;
    int col = 1;
    bool visible = true;
  };

  // Called after the cells of `rect` (already clipped) have changed.
  virtual void CellsChanged(const Rect& rect) { (void)rect; }
  // Called after the cursor state has changed.
  virtual void CursorChanged() {}
  // Called with the text of every WriteLine, for standard output.
  virtual void LineWritten(std::string_view text) { (void)text; }

  void set_cursor(const Cursor& cursor);
  const Cursor& cursor() const { return cursor_; }

 private:
  struct Window {
    WindowId id;
    Rect saved_rect;          // the cells it covers, frame and shadow included
    std::vector<Cell> saved;  // their contents when it opened, row by row
  };

  Cell& at(int row, int col) { return cells_[(row - 1) * kScreenColumns + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells_[(row - 1) * kScreenColumns + (col - 1)]; }
  // `rect` cut to the screen; nullopt-like empty result has width <= 0.
  static Rect Clip(const Rect& rect);
  void DrawFrame(const Rect& inner, const WindowStyle& style);
  void DrawShadow(const Rect& outer, std::uint8_t attr);
  void ScrollUp();

  std::array<Cell, kScreenRows * kScreenColumns> cells_;
  std::vector<Window> windows_;  // in opening order
  WindowId next_id_ = 1;
  Cursor cursor_;
  std::vector<Cursor> saved_cursors_;
};

// The screen kept in memory only: used when standard output is not a
// terminal (headless) and by the tests. Message lines go to `lines_out` as
// UTF-8 (nowhere when it is null, as in the tests).
class MemoryScreen final : public CellScreen {
 public:
  explicit MemoryScreen(std::FILE* lines_out = nullptr) : lines_out_(lines_out) {}
  bool headless() const override { return true; }

 protected:
  void LineWritten(std::string_view text) override;

 private:
  std::FILE* lines_out_;
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_CELL_SCREEN_H_
