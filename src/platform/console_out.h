// Plain console lines: the messages of start-up, configuration and errors.
//
// Text is code-page-437 bytes and goes to standard output as UTF-8, one
// line per message.
#ifndef ZANTORIA_PLATFORM_CONSOLE_OUT_H_
#define ZANTORIA_PLATFORM_CONSOLE_OUT_H_

#include <cstdio>
#include <string_view>

namespace zantoria {

// Writes `cp437` and a line end to `out` (standard output by default) and
// flushes it.
void ConsoleLine(std::string_view cp437, std::FILE* out = stdout);

// True when standard output is a terminal.
bool StdoutIsTerminal();

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_CONSOLE_OUT_H_
