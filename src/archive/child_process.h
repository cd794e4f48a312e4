// Runs a child program to its end and hands its output over line by line.
//
// The run is batch, so the child is cut off from the operator's terminal:
//  - standard input is /dev/null: an archiver that asks a question reads end
//    of file and gives up instead of waiting for keys that will never come
//    (and the keys the operator types stay ours: Esc belongs to the pause
//    prompt);
//  - standard output and standard error go into one pipe that we read, so
//    the caller decides where the text appears (a screen window, or our own
//    standard output);
//  - the child starts a session of its own, so it has no controlling
//    terminal and cannot open /dev/tty to draw over the screen or prompt;
//  - it inherits no other descriptor of ours (open files of the database,
//    the lists, the logs), and the signals we ignore or block are back to
//    their defaults.
// A program name without "/" is looked up on PATH.
#ifndef ZANTORIA_ARCHIVE_CHILD_PROCESS_H_
#define ZANTORIA_ARCHIVE_CHILD_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "archive/line_splitter.h"

namespace zantoria {

// How a child run ended.
struct ChildResult {
  enum class Outcome {
    kNotStarted,  // the program could not be run; `code` is the errno
    kExited,      // it ended by itself; `code` is its exit status
    kSignalled,   // a signal ended it; `code` is the signal number
  };
  Outcome outcome = Outcome::kNotStarted;
  int code = 0;

  // True when the child ran and ended with exit status 0.
  bool Succeeded() const { return outcome == Outcome::kExited && code == 0; }
};

class ChildProcess {
 public:
  // Runs argv[0] with arguments argv (argv[0] included) and waits for it.
  // Each line of its output goes to `on_line` (see line_splitter.h for how
  // lines are cut); the call returns when the child has ended and its
  // output is read to the end.
  // REQUIRES: argv is not empty.
  static ChildResult Run(const std::vector<std::string>& argv, const LineSplitter::LineSink& on_line);

  // Runs `command_line` through the system's command interpreter,
  // /bin/sh -c.
  static ChildResult RunShell(std::string_view command_line, const LineSplitter::LineSink& on_line);
};

}  // namespace zantoria

#endif  // ZANTORIA_ARCHIVE_CHILD_PROCESS_H_
