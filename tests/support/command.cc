/*
 * Runs shell commands with their output captured, and quotes words so that the shell takes each
 * one literally.
 */
#include "support/command.h"

#include <stdio.h>
#include <sys/wait.h>

namespace zantoria::testing {

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code itself: a command ended by a signal gives -1
  // here.
  result.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added
      // and the word opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = ShellQuoted(program);
  for (const std::string& arg : args) line += " " + ShellQuoted(arg);
  return line;
}

}  // namespace zantoria::testing
