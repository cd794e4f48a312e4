// zantoria-db: the operator's tool for the BBS file database.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/db_commands.h"

int main(int argc, char** argv) {
  // The standard streams get buffers of their own: a dump of a million
  // records, or an import's report of many bad lines, would otherwise make
  // a system call per line, or per piece of one.
  std::ios::sync_with_stdio(false);
  std::cerr.unsetf(std::ios::unitbuf);
  std::vector<std::string> args(argv + 1, argv + argc);
  const zantoria::DbTerminals terminals{isatty(STDOUT_FILENO) == 1, isatty(STDERR_FILENO) == 1};
  const int code =
      zantoria::RunZantoriaDb(args, std::cin, std::cout, std::cerr, nullptr, STDIN_FILENO, terminals);
  std::cout.flush();
  std::cerr.flush();
  return code;
}
