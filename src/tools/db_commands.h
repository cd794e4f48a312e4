// zantoria-db, the operator's tool for the BBS file database ALLFILES: the
// commands create, import, dump, check and rebuild (tools/command_*.cc,
// behind the table in db_commands.cc).
//
// Each command writes its results to `out`, its errors to `err`, and
// returns the exit code: 0 done, 1 failed (or, for check, problems found),
// 64 wrong use of the command line.
#ifndef ZANTORIA_TOOLS_DB_COMMANDS_H_
#define ZANTORIA_TOOLS_DB_COMMANDS_H_

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace zantoria {

// Runs zantoria-db with `args` (the program name left out). `in` is read
// when import is given "-" as its file; `in_fd`, when not -1, is the
// descriptor behind it, read directly. `io` is the engine's file layer
// (nullptr: the real one; tests pass one that injects faults).
// `terminals` tells which of the program's outputs are terminals: long work
// shows its progress on standard error when that is one (a dump only when
// its records go elsewhere).
struct DbTerminals {
  bool out = false;
  bool err = false;
};
int RunZantoriaDb(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                  FileIo* io = nullptr, int in_fd = -1, DbTerminals terminals = {});

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_DB_COMMANDS_H_
