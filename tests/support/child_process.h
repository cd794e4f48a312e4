// A program run as a child process by a test: the tests' one launcher. The
// child starts in a folder of the test's choosing, in a process group of
// its own (so that a kill also takes what it started, an archiver), with
// standard input, output and error from and to files and variables of its
// own.
#ifndef ZANTORIA_TESTS_SUPPORT_CHILD_PROCESS_H_
#define ZANTORIA_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zantoria::testing {

struct ChildOptions {
  std::string dir;                   // empty: the test's current folder
  std::string input = "/dev/null";   // standard input
  std::string output = "/dev/null";  // standard output (created or emptied)
  // Standard error; the output's path: the same file; empty: the test's own.
  std::string errors = "/dev/null";
  std::vector<std::string> env = {};  // "NAME=value", set for the child alone
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `args[0]` (a path) with `args`. REQUIRES: args is not empty.
  explicit ChildProcess(const std::vector<std::string>& args, const ChildOptions& options = {});
  // Kills what is left of the group (a child that outlived the program).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True once the program has ended; ended() is then its end.
  bool Ended();
  // Waits for the end; the exit code.
  int Wait();
  // Waits at most `limit`; false, with the group killed, when the program
  // did not end in time.
  bool WaitFor(std::chrono::milliseconds limit);
  // Kills the whole group (once); true when the program was still running.
  bool Kill();

  // REQUIRES: Ended() (or Wait() gave no -1). The exit status, or 128 + N after signal N (as a
  // shell reports it).
  int ExitCode() const;
  // REQUIRES: Ended(). True when a signal ended the program (it did not
  // exit by itself).
  bool Signalled() const;
  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  Clock::time_point ended() const { return ended_; }
  // The program's peak memory (REQUIRES: Ended()).
  long max_rss_kb() const { return max_rss_kb_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool group_killed_ = false;
  long max_rss_kb_ = 0;
  Clock::time_point started_, ended_;
};

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_CHILD_PROCESS_H_
