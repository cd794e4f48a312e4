/*
 * Keeps the screen as one array of character and attribute cells, with 1-based rows and columns,
 * and draws text, boxes and windows into it. Drawing clips to the screen, changes the array and
 * then passes the changed rectangle to CellsChanged, so a back end reads cells that are already up
 * to date. Opening a window first copies the cells it will cover, and closing it puts them back.
 * Overlapping windows therefore have to be closed newest first, or an older copy lands on top of a
 * window still open.
 */
#include "console/cell_screen.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "platform/console_out.h"

namespace zantoria {
namespace {

// Frame characters of the window style (code page 437).
constexpr unsigned char kFrameTopLeft = 213;      // ╒
constexpr unsigned char kFrameHorizontal = 205;   // ═
constexpr unsigned char kFrameTopRight = 184;     // ╕
constexpr unsigned char kFrameVertical = 179;     // │
constexpr unsigned char kFrameBottomLeft = 212;   // ╘
constexpr unsigned char kFrameBottomRight = 190;  // ╛

bool Empty(const Rect& r) { return r.width() <= 0 || r.height() <= 0; }

}  // namespace

void PrintTo(const Cell& cell, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "{%u, 0x%02X}", unsigned(cell.ch), unsigned(cell.attr));
  *out << text;
}

// The frame, title and shadow attributes are not set here, so they keep the defaults of
// WindowStyle.
WindowStyle FramedWindow(std::string_view title, std::uint8_t fill_attr) {
  WindowStyle style;
  style.framed = true;
  style.shadow = true;
  style.title = std::string(title);
  style.fill_attr = fill_attr;
  return style;
}

CellScreen::CellScreen() { cells_.fill(Cell{}); }

// A rectangle wholly off the screen comes out inverted, for example rows 26 to 26 become 26 to 25.
// Callers test the result with Empty before they loop or report a change.
Rect CellScreen::Clip(const Rect& rect) {
  return Rect{std::max(rect.top, 1), std::max(rect.left, 1), std::min(rect.bottom, kScreenRows),
              std::min(rect.right, kScreenColumns)};
}

void CellScreen::WriteAt(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows || text.empty()) return;
  int first = std::max(col, 1);
  // The sum is done in a wider type so that a long text cannot overflow an int before it is cut to
  // the last column. Text that starts left of the screen loses its head: five characters at column
  // -1 fill columns 1 to 3 with text[2] to text[4].
  int last = std::min<long long>(static_cast<long long>(col) + text.size() - 1, kScreenColumns);
  if (first > last) return;
  for (int c = first; c <= last; ++c) {
    at(row, c) = Cell{static_cast<unsigned char>(text[c - col]), attr};
  }
  CellsChanged(Rect{row, first, row, last});
}

void CellScreen::FillRect(const Rect& rect, unsigned char ch, std::uint8_t attr) {
  Rect r = Clip(rect);
  if (Empty(r)) return;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) at(row, col) = Cell{ch, attr};
  }
  CellsChanged(r);
}

void CellScreen::Clear() {
  ScreenUpdate update(*this);
  FillRect(Rect{1, 1, kScreenRows, kScreenColumns}, ' ', 0x07);
  // Starting from a copy of the cursor keeps its visibility; only the position goes home.
  Cursor home = cursor_;
  home.row = 1;
  home.col = 1;
  set_cursor(home);
}

void CellScreen::ScrollUp() {
  // The rows move towards the front of the array, so a forward copy reads each cell before it is
  // overwritten.
  std::copy(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kScreenColumns, cells_.end(), Cell{});
  CellsChanged(Rect{1, 1, kScreenRows, kScreenColumns});
}

void CellScreen::WriteLine(std::string_view text) {
  ScreenUpdate update(*this);
  Cursor c = cursor_;
  c.row = std::clamp(c.row, 1, kScreenRows);
  c.col = std::clamp(c.col, 1, kScreenColumns);
  size_t done = 0;
  while (done < text.size()) {
    size_t room = static_cast<size_t>(kScreenColumns - c.col + 1);
    std::string_view piece = text.substr(done, room);
    WriteAt(c.row, c.col, piece, 0x07);
    done += piece.size();
    c.col += static_cast<int>(piece.size());
    // Wraps only while text remains. Exactly 80 characters from column 1 leave the column at 81,
    // and the line end below then moves down once, so no blank row follows. 100 characters take
    // one full row and 20 cells of the next.
    if (c.col > kScreenColumns && done < text.size()) {
      c.col = 1;
      if (c.row == kScreenRows) ScrollUp();
      else ++c.row;
    }
  }
  // The line end.
  c.col = 1;
  if (c.row == kScreenRows) ScrollUp();
  else ++c.row;
  set_cursor(c);
  // The hook gets the text whole, not in the pieces cut for the screen.
  LineWritten(text);
}

void MemoryScreen::LineWritten(std::string_view text) {
  if (lines_out_ != nullptr) ConsoleLine(text, lines_out_);
}

WindowId CellScreen::OpenWindow(const Rect& inner, const WindowStyle& style) {
  Rect outer = inner;
  if (style.framed) outer = Rect{inner.top - 1, inner.left - 1, inner.bottom + 1, inner.right + 1};
  Rect covered = outer;
  if (style.shadow) {
    covered.bottom += 1;
    covered.right += 1;
  }
  ScreenUpdate update(*this);
  // The saved area is the clipped one, so a window partly off the screen stores just the cells
  // that exist. The copy must be complete before the fill, frame and shadow below overwrite them.
  Window window{next_id_++, Clip(covered), {}};
  const Rect& s = window.saved_rect;
  if (!Empty(s)) {
    window.saved.reserve(static_cast<size_t>(s.width()) * s.height());
    for (int row = s.top; row <= s.bottom; ++row) {
      for (int col = s.left; col <= s.right; ++col) window.saved.push_back(at(row, col));
    }
  }
  WindowId id = window.id;
  windows_.push_back(std::move(window));

  FillRect(inner, ' ', style.fill_attr);
  if (style.framed) DrawFrame(inner, style);
  if (style.shadow) DrawShadow(outer, style.shadow_attr);
  return id;
}

void CellScreen::DrawFrame(const Rect& inner, const WindowStyle& style) {
  const int top = inner.top - 1, bottom = inner.bottom + 1;
  const int left = inner.left - 1, right = inner.right + 1;
  const std::uint8_t a = style.frame_attr;
  std::string line(static_cast<size_t>(std::max(inner.width(), 0)), char(kFrameHorizontal));
  WriteAt(top, left, std::string(1, char(kFrameTopLeft)) + line + char(kFrameTopRight), a);
  for (int row = inner.top; row <= inner.bottom; ++row) {
    WriteAt(row, left, std::string(1, char(kFrameVertical)), a);
    WriteAt(row, right, std::string(1, char(kFrameVertical)), a);
  }
  WriteAt(bottom, left, std::string(1, char(kFrameBottomLeft)) + line + char(kFrameBottomRight), a);
  if (!style.title.empty()) {
    int length = static_cast<int>(style.title.size());
    // Centres the title in the bottom frame row: 7 characters in a width of 30 start 23 / 2 = 11
    // columns in. A title wider than the window starts at its left edge.
    int col = inner.left + std::max(inner.width() - length, 0) / 2;
    WriteAt(bottom, col, style.title, style.title_attr);
  }
}

void CellScreen::DrawShadow(const Rect& outer, std::uint8_t attr) {
  // The cells keep their characters; only their attribute turns dark.
  auto darken = [&](const Rect& rect) {
    Rect r = Clip(rect);
    if (Empty(r)) return;
    for (int row = r.top; row <= r.bottom; ++row) {
      for (int col = r.left; col <= r.right; ++col) at(row, col).attr = attr;
    }
    CellsChanged(r);
  };
  // Two strips, shifted one cell down and right. For rows 5 to 10 and columns 10 to 40 they are
  // column 41, rows 6 to 11, and row 11, columns 11 to 40. The corner belongs to the first strip
  // alone.
  darken(Rect{outer.top + 1, outer.right + 1, outer.bottom + 1, outer.right + 1});
  darken(Rect{outer.bottom + 1, outer.left + 1, outer.bottom + 1, outer.right});
}

void CellScreen::CloseWindow(WindowId id) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
  if (it == windows_.end()) return;
  // Taken by value because the erase below destroys the window, while its rectangle is still
  // needed for CellsChanged.
  const Rect s = it->saved_rect;
  if (!Empty(s)) {
    size_t i = 0;
    for (int row = s.top; row <= s.bottom; ++row) {
      // Must walk row by row, the order in which OpenWindow stored the cells.
      for (int col = s.left; col <= s.right; ++col) at(row, col) = it->saved[i++];
    }
  }
  windows_.erase(it);
  if (!Empty(s)) CellsChanged(s);
}

// Positions off the screen are skipped, so the result can be shorter than count: 10 cells from
// column 78 give three.
std::vector<Cell> CellScreen::SaveCells(int row, int col, int count) const {
  std::vector<Cell> cells;
  for (int c = col; c < col + count; ++c) {
    if (row >= 1 && row <= kScreenRows && c >= 1 && c <= kScreenColumns) {
      cells.push_back(at(row, c));
    }
  }
  return cells;
}

void CellScreen::RestoreCells(int row, int col, const std::vector<Cell>& cells) {
  if (row < 1 || row > kScreenRows || cells.empty()) return;
  // Starts as an empty range, so that nothing is reported when no cell lands on the screen.
  int first = kScreenColumns + 1, last = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 1 || c > kScreenColumns) continue;
    at(row, c) = cells[i];
    first = std::min(first, c);
    last = std::max(last, c);
  }
  if (first <= last) CellsChanged(Rect{row, first, row, last});
}

Cell CellScreen::At(int row, int col) const { return at(row, col); }

std::string CellScreen::TextAt(int row, int col, int count) const {
  std::string text;
  for (const Cell& cell : SaveCells(row, col, count)) text.push_back(static_cast<char>(cell.ch));
  return text;
}

void CellScreen::SaveCursor() { saved_cursors_.push_back(cursor_); }

// Saved cursors form a stack, so pairs of save and restore may nest. A restore with nothing saved
// does nothing.
void CellScreen::RestoreCursor() {
  if (saved_cursors_.empty()) return;
  set_cursor(saved_cursors_.back());
  saved_cursors_.pop_back();
}

// The new state is stored before the hook runs, because an override reads it back through
// cursor().
void CellScreen::set_cursor(const Cursor& cursor) {
  cursor_ = cursor;
  CursorChanged();
}

}  // namespace zantoria
