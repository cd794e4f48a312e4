// What the commands of zantoria-db share: the table entry each command
// file provides, the exit codes, and the helpers of more than one command.
#ifndef ZANTORIA_TOOLS_COMMAND_SUPPORT_H_
#define ZANTORIA_TOOLS_COMMAND_SUPPORT_H_

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/usage_exit.h"
#include "tools/db_session.h"

namespace zantoria {

// The exit codes of a command: done, failed (or, for check, problems
// found), wrong use of the command line.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = kUsageExitCode;

// The streams and the engine's file layer a command works with.
struct CommandIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  FileIo* io;  // nullptr: the real one
  // The descriptor `in` reads, when it is one (the program's standard
  // input): read directly, so that a read error is seen as one. -1: none.
  int in_fd = -1;
  // --quiet: nothing but errors (and a dump's records).
  bool quiet = false;
  // Long work draws a progress line on `err` (a terminal; not --quiet).
  bool progress = false;
};

// Where a command writes what is no error and no result asked for (the
// closing "300000 records imported"): `out`, or nowhere with --quiet.
std::ostream& Info(CommandIo& c);

// One command of the tool: its name, its help (usage and what it does,
// shown for COMMAND --help and after a wrong use) and what runs it with
// the arguments after the name.
struct DbCommand {
  const char* name;
  const char* help;
  int (*run)(const std::vector<std::string>& args, CommandIo& c);
};

// The commands, one file each (command_<name>.cc).
extern const DbCommand kCreateCommand;
extern const DbCommand kImportCommand;
extern const DbCommand kDumpCommand;
extern const DbCommand kCheckCommand;
extern const DbCommand kRebuildCommand;

// A wrong use of a command: its help on standard error, kUsage.
int UsageError(CommandIo& c, const char* help);

// Where BASE names the database; nullopt (with a message) when it names
// none.
std::optional<DbLocation> Locate(const std::string& base, std::ostream& err);

// The exit code after Locate failed for `base`: kFailed when its drive is
// not mapped (the environment, not the command line, is wrong), else
// kUsage.
int LocateFailed(const std::string& base);

// Creates the empty database at `where`; false (with a message) when it
// cannot be made.
bool CreateDatabase(const DbLocation& where, std::ostream& err, FileIo* io);

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_COMMAND_SUPPORT_H_
