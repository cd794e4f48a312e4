// Console is the screen and keyboard of one run, chosen for where the run
// is: the terminal screen when standard output is a terminal of at least
// 80 x 25 cells, otherwise the memory screen (headless).
#ifndef ZANTORIA_CONSOLE_CONSOLE_H_
#define ZANTORIA_CONSOLE_CONSOLE_H_

#include <iosfwd>
#include <memory>

#include "console/cell_screen.h"
#include "console/keyboard.h"

namespace zantoria {

class Console {
 public:
  // Opens the console. A terminal too small for the screen, or one that
  // cannot be driven, is told on one line of `notes`, and the run goes on
  // headless. When standard output is not a terminal nothing is written.
  static Console Open(std::ostream& notes);

  // A headless console with the given keyboard (tests, or runs without a
  // terminal).
  static Console Headless(std::unique_ptr<Keyboard> keyboard);

  Console(Console&&) = default;
  Console& operator=(Console&&) = default;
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
