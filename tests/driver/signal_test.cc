// SIGTERM, SIGINT and SIGHUP sent to the zantoria program while it waits:
// the run ends promptly through its finish routine with exit code 128 + N.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scan_fixture.h"
#include "support/child_process.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::WriteScanConfig;

// The program started with standard output and error going to `output`
// (so the run is headless).
std::unique_ptr<testing::ChildProcess> StartProgram(const std::vector<std::string>& args,
                                                    const std::string& output) {
  std::vector<std::string> all = {testing::ZantoriaBinary()};
  all.insert(all.end(), args.begin(), args.end());
  testing::ChildOptions options;
  options.output = options.errors = output;
  return std::make_unique<testing::ChildProcess>(all, options);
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
    const auto run = StartProgram({"Files.cfg"}, bbs.dir().Join("output.txt"));
    ASSERT_GT(run->pid(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_FALSE(run->Ended()) << "the run should still be retrying";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run->pid(), signal_number), 0);
    ASSERT_TRUE(run->WaitFor(std::chrono::seconds(20))) << signal_number;
    EXPECT_FALSE(run->Signalled()) << "the run must end by itself: " << signal_number;
    EXPECT_EQ(run->ExitCode(), 128 + signal_number) << signal_number;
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
