/*
 * Forks a program into its own process group and collects its end with wait4. A status_ of -1
 * means not yet reaped; Ended or Wait, whichever reaps it first, stores status, peak memory and
 * end time together, and later calls use those. WaitFor polls through Ended and falls back on
 * Kill, which the destructor also calls.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace zantoria::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& args, const ChildOptions& options)
    : started_(Clock::now()) {
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a copy of a threaded process.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const bool errors_to_output = options.errors == options.output;
  const bool errors_inherited = options.errors.empty();
  pid_ = fork();
  if (pid_ == 0) {
    // Parent and child both set the group, since either may run first; a kill of the group must
    // find it at once.
    setpgid(0, 0);
    // The folder changes first, so relative input, output and program paths are taken from it.
    // Failures show as exit codes: 127 for the folder or the program, 126 for a stream.
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(127);
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    const int in = open(options.input.c_str(), O_RDONLY);
    const int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing the descriptor shares the file position, so output and errors follow each other
    // instead of overwriting.
    const int err = errors_inherited   ? 2
                    : errors_to_output ? out
                                       : open(options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Ended() {
  if (status_ >= 0) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  struct rusage usage {};
  // WNOHANG gives 0 while the program runs, and nothing is stored then.
  if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
    status_ = status;
    max_rss_kb_ = usage.ru_maxrss;
    ended_ = Clock::now();
  }
  return status_ >= 0;
}

int ChildProcess::Wait() {
  if (!Ended() && pid_ > 0) {
    int status = 0;
    struct rusage usage {};
    pid_t waited;
    do {
      // A signal to the test can interrupt the wait without the child having ended.
      waited = wait4(pid_, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid_) {
      status_ = status;
      max_rss_kb_ = usage.ru_maxrss;
      ended_ = Clock::now();
    }
  }
  return status_ >= 0 ? ExitCode() : -1;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (Ended()) return true;
    // An end is noticed only at the next look, so ended_ can be some 20 ms late.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
  return false;
}

bool ChildProcess::Kill() {
  if (pid_ <= 0 || group_killed_) return false;
  const bool running = !Ended();
  // Sent even when the program itself has ended, as processes it started may live on in the group.
  // The result was taken before, so it tells the state before the signal.
  kill(-pid_, SIGKILL);
  group_killed_ = true;
  if (running) Wait();
  return running;
}

bool ChildProcess::Signalled() const { return WIFSIGNALED(status_); }

// A program killed by SIGKILL (9) gives 137.
int ChildProcess::ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }

}  // namespace zantoria::testing
