// Running shell commands from a test: the built programs, the archiver,
// tmux.
#ifndef ZANTORIA_TESTS_SUPPORT_COMMAND_H_
#define ZANTORIA_TESTS_SUPPORT_COMMAND_H_

#include <string>
#include <vector>

namespace zantoria::testing {

struct CommandResult {
  int code = -1;    // the exit status; -1 when it did not end normally or could not start
  std::string out;  // standard output
};

// Runs `command` with /bin/sh; its standard output is captured, standard
// error goes where the test's goes unless the command sends it elsewhere.
CommandResult RunCommand(const std::string& command);

// `text` quoted for the shell, as one word.
std::string ShellQuoted(const std::string& text);

// `program` and `args`, each quoted, as a command line.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_COMMAND_H_
