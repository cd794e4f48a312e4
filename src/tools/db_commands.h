// The commands of zantoria-db, the operator's tool for the BBS file
// database ALLFILES: create, import, dump, check and rebuild.
//
// Each command writes its results to `out`, its errors to `err`, and
// returns the exit code: 0 done, 1 failed (or, for check, problems found),
// 2 wrong use of the command line.
#ifndef ZANTORIA_TOOLS_DB_COMMANDS_H_
#define ZANTORIA_TOOLS_DB_COMMANDS_H_

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "tools/db_session.h"

namespace zantoria {

// Runs zantoria-db with `args` (the program name left out). `in` is read
// when import is given "-" as its file. `io` is the engine's file layer
// (nullptr: the real one; tests pass one that injects faults).
int RunZantoriaDb(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                  FileIo* io = nullptr);

// Every problem of the database at `where`: the structure of its data and
// index files, records that cannot be read, and key entries that do not
// match the stored records. `shared`: open it as a station that shares it
// (holding the read lock while it looks). `records` receives the number of
// readable records.
std::vector<std::string> CheckFileDatabase(const DbLocation& where, bool shared, std::ostream& err,
                                           size_t* records = nullptr);

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_DB_COMMANDS_H_
