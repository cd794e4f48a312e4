#include "driver/message_sink.h"

#include <cstdio>

#include "platform/console_out.h"

namespace zantoria {

void ConsoleSink::Line(std::string_view cp437) { ConsoleLine(cp437); }

void ConsoleSink::Note(std::string_view cp437) { ConsoleLine(cp437, stderr); }

void ConsoleSink::ClearScreen() {
  if (!StdoutIsTerminal()) return;
  // Cursor home, then erase the whole screen.
  std::fputs("\x1b[H\x1b[2J", stdout);
  std::fflush(stdout);
}

}  // namespace zantoria
