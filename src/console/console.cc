/*
 * Pairs a screen with a keyboard and owns both, falling back to a screen in memory when the
 * terminal cannot be used.
 */
#include "console/console.h"

#include <string>

#include "console/ncurses_screen.h"
#include "console/tty_keyboard.h"
#include "platform/console_out.h"

namespace zantoria {

Console::Console(std::unique_ptr<CellScreen> screen, std::unique_ptr<Keyboard> keyboard)
    : screen_(std::move(screen)), keyboard_(std::move(keyboard)) {}

Console& Console::operator=(Console&& other) {
  if (this != &other) {
    // The old keyboard may point to the old screen, so it has to go before the next line destroys
    // that screen.
    keyboard_.reset();
    screen_ = std::move(other.screen_);
    keyboard_ = std::move(other.keyboard_);
  }
  return *this;
}

Console::~Console() {
  keyboard_.reset();
  screen_.reset();
}

Console Console::Open() {
  if (StdoutIsTerminal()) {
    std::string why;
    std::unique_ptr<NcursesScreen> terminal = NcursesScreen::Open(&why);
    if (terminal) {
      // Made while `terminal` still owns the screen. The keyboard's pointer stays good after the
      // move, which passes on ownership without relocating the object.
      std::unique_ptr<Keyboard> keyboard = terminal->MakeKeyboard();
      return Console(std::move(terminal), std::move(keyboard));
    }
    ConsoleLine("Status screen off: " + why + ".");
  }
  // Keys can still be read from a terminal on standard input.
  std::unique_ptr<Keyboard> keyboard = TtyKeyboard::Open();
  // Guarantees an object behind keyboard(), which dereferences without a check.
  if (!keyboard) keyboard = std::make_unique<NullKeyboard>();
  return Headless(std::move(keyboard), stdout);
}

Console Console::Headless(std::unique_ptr<Keyboard> keyboard, std::FILE* lines_out) {
  return Console(std::make_unique<MemoryScreen>(lines_out), std::move(keyboard));
}

}  // namespace zantoria
