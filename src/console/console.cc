#include "console/console.h"

#include <unistd.h>

#include <ostream>
#include <string>

#include "console/ncurses_screen.h"

namespace zantoria {

Console::Console(std::unique_ptr<CellScreen> screen, std::unique_ptr<Keyboard> keyboard)
    : screen_(std::move(screen)), keyboard_(std::move(keyboard)) {}

Console::~Console() {
  keyboard_.reset();
  screen_.reset();
}

Console Console::Open(std::ostream& notes) {
  if (isatty(STDOUT_FILENO)) {
    std::string why;
    std::unique_ptr<NcursesScreen> terminal = NcursesScreen::Open(&why);
    if (terminal) {
      std::unique_ptr<Keyboard> keyboard = terminal->MakeKeyboard();
      return Console(std::move(terminal), std::move(keyboard));
    }
    notes << "Status screen off (" << why << "); the run goes on without it." << std::endl;
  }
  return Headless(std::make_unique<NullKeyboard>());
}

Console Console::Headless(std::unique_ptr<Keyboard> keyboard) {
  return Console(std::make_unique<MemoryScreen>(), std::move(keyboard));
}

}  // namespace zantoria
