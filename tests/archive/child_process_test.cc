#include "archive/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::TempDir;
using Outcome = ChildResult::Outcome;

struct Captured {
  ChildResult result;
  std::vector<std::string> lines;
};

Captured Shell(const std::string& command) {
  Captured c;
  c.result = ChildProcess::RunShell(command, [&](std::string_view l) { c.lines.emplace_back(l); });
  return c;
}

TEST(ChildProcess, ExitStatusAndOutput) {
  struct Case {
    const char* command;
    Outcome outcome;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"echo hello; echo world", Outcome::kExited, 0, {"hello", "world"}},
      {"exit 3", Outcome::kExited, 3, {}},
      {"echo out; echo err >&2; exit 1", Outcome::kExited, 1, {"out", "err"}},
      {"printf 'no line end'", Outcome::kExited, 0, {"no line end"}},
      {"kill -TERM $$", Outcome::kSignalled, SIGTERM, {}},
      // The shell itself runs; the program it is asked for does not exist.
      {"/nonexistent/archiver a b 2>/dev/null", Outcome::kExited, 127, {}},
  };
  for (const Case& c : cases) {
    Captured got = Shell(c.command);
    EXPECT_EQ(got.result.outcome, c.outcome) << c.command;
    EXPECT_EQ(got.result.code, c.code) << c.command;
    EXPECT_EQ(got.lines, c.lines) << c.command;
  }
  EXPECT_TRUE(Shell("true").result.Succeeded());
  EXPECT_FALSE(Shell("false").result.Succeeded());
}

TEST(ChildProcess, MissingProgramDoesNotStart) {
  std::vector<std::string> lines;
  auto sink = [&](std::string_view l) { lines.emplace_back(l); };
  ChildResult r = ChildProcess::Run({"/nonexistent/comspec", "/C", "echo hi"}, sink);
  EXPECT_EQ(r.outcome, Outcome::kNotStarted);
  EXPECT_EQ(r.code, ENOENT);
  EXPECT_FALSE(r.Succeeded());

  r = ChildProcess::Run({"zantoria-no-such-program-on-path"}, sink);
  EXPECT_EQ(r.outcome, Outcome::kNotStarted);

  TempDir dir;
  dir.Write("not-executable", "echo hi\n");
  r = ChildProcess::Run({dir.Join("not-executable")}, sink);
  EXPECT_EQ(r.outcome, Outcome::kNotStarted);
  EXPECT_EQ(r.code, EACCES);

  r = ChildProcess::Run({""}, sink);
  EXPECT_EQ(r.outcome, Outcome::kNotStarted);
  EXPECT_TRUE(lines.empty());
}

TEST(ChildProcess, ArgumentsArePassedAsGiven) {
  std::vector<std::string> lines;
  ChildResult r = ChildProcess::Run({"/bin/sh", "-c", "for a; do echo \"[$a]\"; done", "sh", "a b", "$HOME", "'"},
                                    [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(lines, (std::vector<std::string>{"[a b]", "[$HOME]", "[']"}));
}

TEST(ChildProcess, ManyLinesAndLongOutput) {
  // More than a pipe holds, so the child blocks until we read.
  Captured got = Shell("i=0; while [ $i -lt 20000 ]; do echo line$i; i=$((i+1)); done");
  EXPECT_TRUE(got.result.Succeeded());
  ASSERT_EQ(got.lines.size(), 20000u);
  EXPECT_EQ(got.lines.front(), "line0");
  EXPECT_EQ(got.lines.back(), "line19999");
}

TEST(ChildProcess, StandardInputIsEmpty) {
  Captured got = Shell("if read x; then echo got \"$x\"; else echo eof; fi");
  EXPECT_EQ(got.lines, (std::vector<std::string>{"eof"}));
}

TEST(ChildProcess, NoControllingTerminal) {
  // Only meaningful when we have a terminal to lose.
  int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (tty < 0) GTEST_SKIP() << "no controlling terminal";
  ::close(tty);
  Captured got = Shell("if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi");
  EXPECT_EQ(got.lines, (std::vector<std::string>{"none"}));
}

TEST(ChildProcess, InheritsOnlyItsStandardStreams) {
  TempDir dir;
  dir.Write("held-open", "x");
  // Opened the careless way, without close-on-exec.
  int leaky = ::open(dir.Join("held-open").c_str(), O_RDONLY);
  ASSERT_GE(leaky, 0);
  // The shell's own descriptors are 0, 1 and 2 (and the one `ls` uses to
  // read the directory, which is why ls is told to list /proc/self/fd of the
  // shell, not its own).
  Captured got = Shell("ls /proc/$$/fd");
  ::close(leaky);
  EXPECT_TRUE(got.result.Succeeded());
  EXPECT_EQ(got.lines, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(ChildProcess, IgnoredSignalsAreResetForTheChild) {
  struct sigaction old_action;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_action);
  // With SIGPIPE ignored, `yes` would get EPIPE and report an error; with
  // the default action it dies quietly when head stops reading.
  Captured got = Shell("yes | head -n 1; echo done");
  sigaction(SIGPIPE, &old_action, nullptr);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"y", "done"}));
}

}  // namespace
}  // namespace zantoria
