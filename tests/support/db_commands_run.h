// The zantoria-db tool's commands run in this process, as its main runs
// them, with the input given and both outputs kept.
#ifndef ZANTORIA_TESTS_SUPPORT_DB_COMMANDS_RUN_H_
#define ZANTORIA_TESTS_SUPPORT_DB_COMMANDS_RUN_H_

#include <sstream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "tools/db_commands.h"

namespace zantoria::testing {

struct DbResult {
  int code;
  std::string out;
  std::string err;
};

// Runs `args` (the command and its arguments) with `input` as standard
// input, over `io` (the real file layer when null).
inline DbResult Db(const std::vector<std::string>& args, const std::string& input = "", FileIo* io = nullptr) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = RunZantoriaDb(args, in, out, err, io);
  return {code, out.str(), err.str()};
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_DB_COMMANDS_RUN_H_
