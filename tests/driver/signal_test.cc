// SIGTERM, SIGINT and SIGHUP sent to the zantoria program while it waits:
// the run ends promptly through its finish routine with exit code 128 + N.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scan_fixture.h"

extern char** environ;

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::WriteScanConfig;

// The program started with standard output and error going to `output`
// (so the run is headless).
pid_t StartProgram(const std::vector<std::string>& args, const std::string& output) {
  std::vector<std::string> all = {testing::ZantoriaBinary()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits up to `limit` for the child; its exit status, or -1 when it did not
// exit normally in time (it is then killed).
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The database folder is missing: the engine's "path not found" is retried
// with waits of half a second to a second, 50 times. A signal during those
// waits ends the run at once: exit code 128 + N, no list put in place and no
// temporary file left.
TEST(SignalTest, SignalDuringRetryWaitsEndsTheRunPromptly) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    BbsFixture bbs;
    WriteScanConfig(bbs);
    std::filesystem::remove(bbs.dir().Join("WC/FILEDB"));
    const pid_t pid = StartProgram({"Files.cfg"}, bbs.dir().Join("output.txt"));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run should still be retrying";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, signal_number), 0);
    EXPECT_EQ(WaitFor(pid, std::chrono::seconds(20)), 128 + signal_number) << signal_number;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3)) << signal_number;
    EXPECT_FALSE(bbs.dir().Exists("FILES.TXT")) << signal_number;
    EXPECT_FALSE(bbs.dir().Exists("FILES.BBS")) << signal_number;
    EXPECT_EQ(testing::TempListFiles(bbs), std::vector<std::string>{}) << signal_number;
    // The reason on standard error, after the run's own lines.
    const std::string output = bbs.dir().Read("output.txt").value_or("");
    EXPECT_NE(output.find("zantoria: stopped by signal " + std::to_string(signal_number)), std::string::npos)
        << output;
  }
}

}  // namespace
}  // namespace zantoria
