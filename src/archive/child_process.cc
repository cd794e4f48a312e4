#include "archive/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zantoria {
namespace {

// Owns a descriptor and closes it when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int* out() { return &fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Sets up the child: stdin from /dev/null, stdout and stderr into
  // `out_fd`, every other descriptor closed, a session of its own, default
  // signal dispositions and an empty signal mask. 0 or an errno.
  int Prepare(int out_fd) {
    if (!attr_ok_ || !actions_ok_) return ENOMEM;
    int rc = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, out_fd, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, out_fd, STDERR_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    if (rc != 0) return rc;

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    rc = posix_spawnattr_setsigdefault(&attr_, &all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) {
      rc = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    }
    return rc;
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

ChildResult NotStarted(int err) {
  ChildResult r;
  r.outcome = ChildResult::Outcome::kNotStarted;
  r.code = err;
  return r;
}

}  // namespace

ChildResult ChildProcess::Run(const std::vector<std::string>& argv, const LineSplitter::LineSink& on_line) {
  if (argv.empty() || argv[0].empty()) return NotStarted(ENOENT);

  // Both ends close on exec; the child's copy of the write end is made by
  // dup2 onto its stdout and stderr, which clears that flag there only.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return NotStarted(errno);
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  {
    SpawnSetup setup;
    int rc = setup.Prepare(write_end.get());
    if (rc == 0) rc = posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
    if (rc != 0) return NotStarted(rc);
  }
  // Only the child holds the write end now, so the read below sees end of
  // file once the child (and anything it left running with that output)
  // has finished.
  write_end.Reset();

  LineSplitter splitter(on_line);
  char buf[4096];
  for (;;) {
    ssize_t got = ::read(read_end.get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    splitter.Feed(std::string_view(buf, static_cast<size_t>(got)));
  }
  splitter.Finish();
  read_end.Reset();

  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);

  ChildResult r;
  if (done < 0) {
    // Someone else reaped it; all we know is that it ran.
    r.outcome = ChildResult::Outcome::kExited;
    r.code = -1;
  } else if (WIFSIGNALED(status)) {
    r.outcome = ChildResult::Outcome::kSignalled;
    r.code = WTERMSIG(status);
  } else {
    r.outcome = ChildResult::Outcome::kExited;
    r.code = WEXITSTATUS(status);
  }
  return r;
}

ChildResult ChildProcess::RunShell(std::string_view command_line, const LineSplitter::LineSink& on_line) {
  return Run({"/bin/sh", "-c", std::string(command_line)}, on_line);
}

}  // namespace zantoria
