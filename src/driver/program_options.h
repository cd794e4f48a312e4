// The options of the zantoria program, and what --help and --version say.
//
//   zantoria CONFIG [GLOBAL | N]           a run (command_line.h)
//   zantoria --check CONFIG [GLOBAL | N]   check what a run would read
//   zantoria --help | --version
//   -q, --quiet with a run or --check: only errors and warnings
//
// Only arguments that start with "--" are options, in any position; every
// other argument keeps its place among the run's arguments, so a DOS-style
// second argument (GLOBAL2, 7d) still means what a run makes of it. After
// the argument "--" nothing is an option (for a configuration file whose
// name starts with "--").
#ifndef ZANTORIA_DRIVER_PROGRAM_OPTIONS_H_
#define ZANTORIA_DRIVER_PROGRAM_OPTIONS_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zantoria {

struct ProgramOptions {
  enum class Action {
    kRun,            // a run with `arguments`
    kCheck,          // --check: check the configuration of `arguments`
    kHelp,           // --help (also with other arguments)
    kVersion,        // --version
    kUnknownOption,  // `unknown_option` is no option of the program
  };
  Action action = Action::kRun;
  // The arguments that are no options, in their order: the configuration
  // file and the scan mode.
  std::vector<std::string> arguments;
  // The first unknown option, as written.
  std::string unknown_option;
  // --quiet: only errors and warnings (see QuietSink).
  bool quiet = false;
};

// Reads the arguments that follow the program name. An unknown option
// wins over every other option, --help over --version, --version over
// --check.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

// The text of --help, lines ended with "\n".
std::string HelpText();

// Carries out the options that need neither a run nor the configuration:
// --help and --version write their text to `out`, an unknown option its
// message to `err`. Their exit code; nullopt for a run or --check.
std::optional<int> AnswerOptions(const ProgramOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_PROGRAM_OPTIONS_H_
