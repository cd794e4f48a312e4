// zantoria-db: the command line, the usage text and the table of
// commands (each in its own file, command_<name>.cc).
#include "tools/db_commands.h"

#include <algorithm>
#include <array>

#include "platform/version.h"
#include "tools/command_support.h"

namespace zantoria {
namespace {

// Goes to `out` with kOk when asked for, and to `err` with kUsage when the command is absent or
// unknown. The list of commands is written by hand: an entry added to kCommands does not show up
// here by itself.
const char kUsageText[] =
    "Usage: zantoria-db COMMAND BASE [ARGS]\n"
    "The operator's tool for the BBS file database (ALLFILES).\n"
    "BASE names the database without extension, as a DOS name (C:\\WC\\FILES\\ALLFILES)\n"
    "or a Linux path (/srv/bbs/files/ALLFILES).\n"
    "\n"
    "Commands:\n"
    "  create BASE            make an empty database with the four file keys\n"
    "  import BASE FILE       add the file records of FILE (JSON Lines; - reads standard input)\n"
    "  dump BASE [--key N]    write the records as JSON Lines in the order of key N (1-4, default 1)\n"
    "  check BASE             report every problem of the data and index files, one per line\n"
    "  rebuild BASE           rebuild a damaged database from its readable records\n"
    "\n"
    "  -q, --quiet            nothing on the terminal but errors (and dump's records)\n"
    "\n"
    "Long work (import, check, rebuild, a dump into a file) shows its progress on\n"
    "standard error when that is a terminal. zantoria-db COMMAND --help tells more\n"
    "about a command; zantoria-db --version tells the version.\n";

// The count must match the entries: one too low does not compile, one too high leaves a null
// pointer that the lookup loop would dereference.
constexpr std::array<const DbCommand*, 5> kCommands = {&kCreateCommand, &kImportCommand, &kDumpCommand,
                                                       &kCheckCommand, &kRebuildCommand};

// Matches at any position, so `import BASE --help` prints the help and imports nothing.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace

int RunZantoriaDb(const std::vector<std::string>& given, std::istream& in, std::ostream& out, std::ostream& err,
                  FileIo* io, int in_fd, DbTerminals terminals) {
  // --quiet (-q) may stand anywhere.
  std::vector<std::string> args;
  bool quiet = false;
  for (const std::string& a : given) {
    // Taken out before the command is looked up: `-q check BASE` and `check BASE -q` both leave
    // check, BASE. An argument spelled this way therefore never reaches a command.
    if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else {
      args.push_back(a);
    }
  }
  // Also true when only -q was given. Must come before args[0] and begin() + 1, which need at
  // least one element.
  if (args.empty()) {
    err << kUsageText;
    return kUsage;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsageText;
    return kOk;
  }
  if (command == "--version" || command == "-V") {
    out << VersionLine("zantoria-db") << "\n";
    return kOk;
  }
  for (const DbCommand* c : kCommands) {
    if (command != c->name) continue;
    if (WantsHelp(rest)) {
      out << c->help;
      return kOk;
    }
    // Filled by position, so the order follows the fields of CommandIo. The last value is
    // progress: a dump whose records go to the terminal draws none, as the line would mix with
    // them, while `dump BASE` redirected to a file still can.
    CommandIo streams{
        in, out, err, io, in_fd, quiet, terminals.err && !quiet && (command != "dump" || !terminals.out)};
    return c->run(rest, streams);
  }
  err << "zantoria-db: unknown command " << command << "\n" << kUsageText;
  return kUsage;
}

}  // namespace zantoria
