// Screen is the text-mode screen kit the program draws with: an 80 x 25 grid
// of character cells, each holding a code-page-437 byte and a text-mode
// attribute byte (background colour in bits 4-6, foreground in bits 0-3,
// blink in bit 7).
//
// Rows run from 1 to 25 and columns from 1 to 80, counted from the top-left
// corner. Writes never move the cursor and are clipped at the screen's edge.
// Windows are opened over an inner rectangle; a framed window draws its
// frame just outside that rectangle, and a shadowed one darkens one column to
// the right and one row below. Closing a window puts back every cell it
// covered, exactly as the cells were when it opened.
//
// Two back ends share this interface and one cell model (CellScreen): the
// memory screen (headless runs and the tests, which look at the cells) and
// the terminal screen (NcursesScreen), which also draws the cells.
#ifndef ZANTORIA_CONSOLE_SCREEN_H_
#define ZANTORIA_CONSOLE_SCREEN_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One character cell.
struct Cell {
  unsigned char ch = ' ';    // code-page-437 byte
  std::uint8_t attr = 0x07;  // text-mode attribute

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Prints a cell as 'c'/0xAA (for test messages).
void PrintTo(const Cell& cell, std::ostream* out);

// A rectangle of cells, both corners included (1-based).
struct Rect {
  int top = 1;
  int left = 1;
  int bottom = 1;
  int right = 1;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// How a window looks. The shared window style of the program is
// FramedWindow(); an unframed window without shadow only saves and fills.
struct WindowStyle {
  bool framed = false;
  bool shadow = false;
  std::string title;              // code page 437; shown centred on the bottom frame line
  std::uint8_t fill_attr = 0x07;  // the inside is filled with blanks in this attribute
  std::uint8_t frame_attr = 0x1A;
  std::uint8_t title_attr = 0x4F;
  std::uint8_t shadow_attr = 0x00;
};

// The program's window style: frame in 0x1A, title in 0x4F, black shadow.
WindowStyle FramedWindow(std::string_view title, std::uint8_t fill_attr);

// Identifies an open window; 0 is never a window.
using WindowId = int;

// The abstract screen kit.
class Screen {
 public:
  virtual ~Screen() = default;

  // True when nobody sees the screen (it is kept in memory only): waits
  // that exist only for reading the screen are then skipped.
  virtual bool headless() const = 0;

  // Writes `text` (code page 437) from (row, col) rightwards in `attr`.
  // Does not move the cursor; what falls outside the screen is dropped.
  virtual void WriteAt(int row, int col, std::string_view text, std::uint8_t attr) = 0;

  // Fills `rect` (clipped to the screen) with `ch` in `attr`.
  virtual void FillRect(const Rect& rect, unsigned char ch, std::uint8_t attr) = 0;

  // Fills the whole screen with blanks in attribute 0x07 and puts the
  // cursor in the top-left corner.
  virtual void Clear() = 0;

  // A plain message line (code page 437), as a console program writes it:
  // at the cursor in attribute 0x07, running on to the next row at the
  // screen's edge and scrolling the screen up at its bottom; the cursor ends
  // at the start of the next row. The line also reaches standard output: a
  // headless screen writes it there at once, the terminal screen once it has
  // given the terminal back, so that the message stays readable after the
  // run.
  virtual void WriteLine(std::string_view text) = 0;

  // Opens a window over the inner rectangle `inner`, saving every cell that
  // its frame and shadow cover, and draws it.
  virtual WindowId OpenWindow(const Rect& inner, const WindowStyle& style) = 0;

  // Closes window `id`, putting back what it covered. Unknown ids are ignored.
  virtual void CloseWindow(WindowId id) = 0;

  // The cells of row `row`, columns `col` to `col` + `count` - 1 (for a
  // caller that puts them back later with RestoreCells).
  // REQUIRES: the range lies on the screen.
  virtual std::vector<Cell> SaveCells(int row, int col, int count) const = 0;
  virtual void RestoreCells(int row, int col, const std::vector<Cell>& cells) = 0;

  // The cell at (row, col). REQUIRES: on the screen.
  virtual Cell At(int row, int col) const = 0;

  // Saves the cursor's position and visibility; RestoreCursor puts back the
  // last saved state.
  virtual void SaveCursor() = 0;
  virtual void RestoreCursor() = 0;

  // The changes made between BeginUpdate and the matching EndUpdate reach
  // the terminal together, at EndUpdate, instead of one by one. Pairs nest;
  // ScreenUpdate below makes one pair for a scope.
  //
  // With `may_defer`, an outermost EndUpdate that comes very soon after the
  // terminal was last brought up to date may leave it for later: for the
  // updates made once per record, which would otherwise keep the scan
  // waiting for the terminal. Every other change, and any change made
  // without an update pair, brings the terminal up to date at once, the
  // deferred changes included.
  virtual void BeginUpdate() {}
  virtual void EndUpdate(bool may_defer) { (void)may_defer; }
};

// Groups the screen changes of a scope into one update of the terminal.
class ScreenUpdate {
 public:
  enum Kind { kNow, kMayDefer };
  explicit ScreenUpdate(Screen& screen, Kind kind = kNow) : screen_(screen), kind_(kind) {
    screen_.BeginUpdate();
  }
  ~ScreenUpdate() { screen_.EndUpdate(kind_ == kMayDefer); }
  ScreenUpdate(const ScreenUpdate&) = delete;
  ScreenUpdate& operator=(const ScreenUpdate&) = delete;

 private:
  Screen& screen_;
  Kind kind_;
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_SCREEN_H_
