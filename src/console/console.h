// Console is the screen and keyboard of one run, chosen for where the run
// is: the terminal screen when standard output is a terminal of at least
// 80 x 25 cells, otherwise the memory screen (headless). The keyboard is the
// terminal's when standard input is a terminal, otherwise one on which no
// key is ever waiting.
#ifndef ZANTORIA_CONSOLE_CONSOLE_H_
#define ZANTORIA_CONSOLE_CONSOLE_H_

#include <cstdio>
#include <memory>

#include "console/cell_screen.h"
#include "platform/keyboard.h"

namespace zantoria {

class Console {
 public:
  // Opens the console. A terminal too small for the screen, or one that
  // cannot be driven, is told on one line of standard output, and the run
  // goes on headless. When standard output is not a terminal nothing is
  // written.
  static Console Open();

  // A headless console with the given keyboard whose message lines go to
  // `lines_out` (nowhere when null, as in tests).
  static Console Headless(std::unique_ptr<Keyboard> keyboard, std::FILE* lines_out = nullptr);

  Console(Console&&) = default;
  Console& operator=(Console&& other);
  ~Console();

  CellScreen& screen() { return *screen_; }
  Keyboard& keyboard() { return *keyboard_; }

 private:
  Console(std::unique_ptr<CellScreen> screen, std::unique_ptr<Keyboard> keyboard);

  // The keyboard goes first: the terminal's keyboard needs its screen.
  std::unique_ptr<CellScreen> screen_;
  std::unique_ptr<Keyboard> keyboard_;
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_CONSOLE_H_
