#include "platform/console_out.h"

#include <unistd.h>

#include <string>

#include "platform/cp437.h"

namespace zantoria {

void ConsoleLine(std::string_view cp437, std::FILE* out) {
  std::string line = Cp437ToUtf8(cp437);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace zantoria
