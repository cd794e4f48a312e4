// NcursesScreen is the screen kit on a real terminal: the cell model of
// CellScreen, drawn through ncursesw into an 80 x 25 window at the top-left
// corner of the terminal. Attributes become colour pairs (16 foreground and
// 8 background colours, bright colours as bold where the terminal has only
// 8, blink where it can blink) and code-page-437 bytes are drawn as their
// Unicode glyphs.
//
// Message lines (WriteLine) show on the screen and are written to standard
// output once the terminal has been given back, so that they stay readable.
//
// The terminal is left as it was found (modes, cursor, screen contents) when
// the screen is destroyed, at exit() and on fatal signals (see
// terminal_restore.h).
#ifndef ZANTORIA_CONSOLE_NCURSES_SCREEN_H_
#define ZANTORIA_CONSOLE_NCURSES_SCREEN_H_

#include <memory>
#include <string>

#include "console/cell_screen.h"
#include "console/terminal_restore.h"
#include "platform/keyboard.h"

namespace zantoria {

class NcursesScreen final : public CellScreen {
 public:
  // Takes over the terminal on standard input and output. Returns nullptr,
  // with the reason in `*why`, when it cannot (no usable terminal
  // description, a terminal smaller than 80 x 25, a screen already open).
  static std::unique_ptr<NcursesScreen> Open(std::string* why);

  ~NcursesScreen() override;
  NcursesScreen(const NcursesScreen&) = delete;
  NcursesScreen& operator=(const NcursesScreen&) = delete;

  bool headless() const override { return false; }
  void BeginUpdate() override { ++update_depth_; }
  void EndUpdate(bool may_defer) override;

  // The terminal's keyboard: Esc is seen at once (no wait for an escape
  // sequence); peeking leaves the key waiting. Valid while this screen lives.
  // When standard input is not a terminal no key is ever waiting.
  std::unique_ptr<Keyboard> MakeKeyboard();

  // Draws every cell again (after the terminal was resized or disturbed).
  void Redraw();

 protected:
  void CellsChanged(const Rect& rect) override;
  void CursorChanged() override;
  void LineWritten(std::string_view text) override;

 private:
  struct Terminal;
  explicit NcursesScreen(std::unique_ptr<Terminal> terminal);
  void Refresh();

  std::unique_ptr<Terminal> terminal_;
  int update_depth_ = 0;          // open BeginUpdate calls
  bool refresh_pending_ = false;  // cells changed that the terminal does not show yet
  int64_t last_refresh_ms_ = 0;   // monotonic time the terminal was last brought up to date
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_NCURSES_SCREEN_H_
