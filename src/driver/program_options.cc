/*
 * Turns the argument list into one ProgramOptions value and answers the requests that need no run.
 * ParseProgramOptions makes a single pass, prints nothing and cannot fail: a bad option becomes
 * the action kUnknownOption. AnswerOptions has to see that value before the arguments are used, or
 * a mistyped option would go unnoticed.
 */
#include "driver/program_options.h"

#include "driver/exit_codes.h"
#include "platform/version.h"

namespace zantoria {
namespace {

// The option names and exit codes are written out by hand, so a change in IsOption,
// ParseProgramOptions or the exit codes needs the same change here.
const char kHelpText[] =
    "Usage: zantoria CONFIG [GLOBAL | N]\n"
    "       zantoria --check CONFIG [GLOBAL | N]\n"
    "       zantoria --help | --version\n"
    "\n"
    "Writes the file lists of the BBS from its file database ALLFILES as the list\n"
    "configuration file CONFIG says (a DOS name: Files.cfg, C:\\WC\\FILES.CFG).\n"
    "\n"
    "Scans:\n"
    "  zantoria CONFIG          area scan: every listed area, area by area\n"
    "  zantoria CONFIG GLOBAL   global scan: the listed areas' files one after\n"
    "                           another, each area alphabetized, no area breaks\n"
    "  zantoria CONFIG N        recent uploads: the files of the listed areas\n"
    "                           uploaded in the last N days (decimal, or\n"
    "                           hexadecimal as 1FH or 0x1f)\n"
    "A second argument that is neither GLOBAL (any case) nor a number, such as\n"
    "GLOBAL2 or 7d, gives the area scan.\n"
    "\n"
    "Options (only arguments that start with --, and -h, -q and -V, are options):\n"
    "  --check CONFIG [GLOBAL | N]\n"
    "              read and check everything a run would read (configuration\n"
    "              files, include files, the file database, read-only) and\n"
    "              change nothing; print every path, the listed areas and their\n"
    "              files, the scan, the archiver's command line; exit with the\n"
    "              code the run would have (0 when it would work)\n"
    "  -q, --quiet    nothing on standard output, and on standard error only the\n"
    "              errors and warnings (no summary): for cron and timers\n"
    "  -h, --help     this text\n"
    "  -V, --version  the program's version and the build's\n"
    "  --          the arguments after it are no options\n"
    "\n"
    "Environment:\n"
    "  ZANTORIA_DRIVE_<L>  the Linux folder of DOS drive L:, for instance\n"
    "                      ZANTORIA_DRIVE_C=/srv/bbs; a drive without it does\n"
    "                      not exist\n"
    "  ZANTORIA_CLOCK      a fixed date and time \"YYYY-MM-DD HH:MM:SS\" instead of\n"
    "                      the local time\n"
    "  COMSPEC             the command interpreter that runs the archiver (given\n"
    "                      /C and the command line); unset: /bin/sh -c\n"
    "\n"
    "Exit codes:\n"
    "  0      finished (also a run stopped with Esc, Esc)\n"
    "  1      command line: no configuration file named, or none of that name\n"
    "  2      configuration error, or the ASCII list cannot be created\n"
    "  3      file database: the engine cannot start, the database cannot be\n"
    "         opened, or an error ended the scan\n"
    "  4      a list could not be written\n"
    "  5      the lists are complete, but archiving or freshening failed\n"
    "  64     wrong use of the command line: an unknown option\n"
    "  128+N  stopped by signal N\n"
    "  other  ERROR.LOG could not be written: its DOS error number\n"
    "\n"
    "Logs:\n"
    "  ERROR.LOG in the current folder: the file database's errors and warnings\n"
    "  Activity.<ext> in the BBS folder (line 1 of CONFIG): the run's statistics,\n"
    "  when line 14 of CONFIG asks for them\n"
    "Messages of the run go to standard output; hints for Linux users, starting\n"
    "with \"zantoria: \", to standard error.\n";

// "--name", and the short forms -h, -q and -V that Linux tools take.
// Other arguments starting with one "-" are names (a list configuration
// may be called so).
bool IsOption(const std::string& arg) {
  // The size test lets a bare "--" through, because ParseProgramOptions has to receive it as an
  // option to see the end mark. Short forms must match whole: "-qV" is a name, not two options.
  return (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') || arg == "-h" || arg == "-V" || arg == "-q";
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  bool help = false;
  bool version = false;
  bool check = false;
  bool options_end = false;
  for (const std::string& arg : args) {
    // options_end is tested first, so after the end mark even a second "--" is kept as an
    // argument. For example, -q -- --a.cfg sets quiet and leaves --a.cfg as the only argument.
    if (options_end || !IsOption(arg)) {
      options.arguments.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version" || arg == "-V") {
      version = true;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--quiet" || arg == "-q") {
      // Stored at once, since quiet goes along with whichever action is chosen; help, version and
      // check compete for the single action and wait until all arguments are read.
      options.quiet = true;
    } else if (options.unknown_option.empty()) {
      // An empty string can mark "none so far" because IsOption never accepts an empty argument.
      // Later unknown options match no branch and are dropped.
      options.unknown_option = arg;
    }
  }
  // The order of these tests sets the ranking, not the order of the arguments: --check -V --help
  // gives kHelp. With none of them set, the action keeps its start value kRun.
  if (!options.unknown_option.empty()) {
    options.action = ProgramOptions::Action::kUnknownOption;
  } else if (help) {
    options.action = ProgramOptions::Action::kHelp;
  } else if (version) {
    options.action = ProgramOptions::Action::kVersion;
  } else if (check) {
    options.action = ProgramOptions::Action::kCheck;
  }
  return options;
}

std::string HelpText() { return kHelpText; }

// Callers must test whether a value is present, not whether it is zero: help and version return
// kExitOk, which also ends the program.
std::optional<int> AnswerOptions(const ProgramOptions& options, std::ostream& out, std::ostream& err) {
  switch (options.action) {
    case ProgramOptions::Action::kHelp:
      out << HelpText();
      return kExitOk;
    case ProgramOptions::Action::kVersion:
      out << VersionLine("zantoria") << "\n";
      return kExitOk;
    case ProgramOptions::Action::kUnknownOption:
      // options.quiet is not consulted in this function, so the message appears even with -q.
      err << "zantoria: unknown option " << options.unknown_option << "\n"
          << "zantoria: try zantoria --help\n";
      return kExitUsage;
    // The cases are listed without a default, so a compiler can warn when a new Action is not
    // handled here.
    case ProgramOptions::Action::kRun:
    case ProgramOptions::Action::kCheck:
      break;
  }
  return std::nullopt;
}

}  // namespace zantoria
