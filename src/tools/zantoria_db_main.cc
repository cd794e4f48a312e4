// zantoria-db: the operator's tool for the BBS file database.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/db_commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zantoria::RunZantoriaDb(args, std::cin, std::cout, std::cerr, nullptr, STDIN_FILENO);
}
