// The program on a real terminal: tmux runs zantoria on the demo BBS, the
// test reads the screen and presses keys. Skipped when tmux is missing.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/scan_fixture.h"
#include "support/command.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::Shell;

// A tmux server of its own, with one 80 x 25 window running a script.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = "zantoria-test-" + std::to_string(getpid());
    std::filesystem::copy(testing::SourceDir() + "/examples/demo-bbs", dir_.path(),
                          std::filesystem::copy_options::recursive);
    // The demo's files and 20,000 more in area 4, so that the scan lasts
    // long enough to be caught.
    std::string records = dir_.Read("allfiles.jsonl").value_or("");
    for (int i = 0; i < 20000; ++i) {
      records += "{\"Name\": \"G" + std::to_string(10000 + i) +
                 ".ZIP\", \"Area\": 4, \"Size\": " + std::to_string(1000 + i) +
                 ", \"Description\": \"Generated game " + std::to_string(i) + "\"}\n";
    }
    dir_.Write("records.jsonl", records);
    const std::string tool = "'" + testing::ZantoriaDbBinary() + "'";
    const std::string base = "'" + dir_.Join("WC/FILEDB/ALLFILES") + "'";
    ASSERT_EQ(Shell(tool + " import " + base + " '" + dir_.Join("records.jsonl") + "' >/dev/null"), 0);
    // The script notes the terminal's modes before and after the run, the
    // run's process number and its exit code, then stays so that the pane
    // can be read.
    // The panel library keeps one small block per terminal screen until the
    // process ends; a sanitizer build is told that this is not a leak.
    dir_.Write("lsan.supp", "leak:libpanelw\nleak:new_panel\n");
    dir_.Write(
        "run.sh",
        "cd '" + dir_.path() +
            "'\n"
            "export LSAN_OPTIONS=\"suppressions=" +
            dir_.Join("lsan.supp") +
            " $LSAN_OPTIONS\"\n"
            "export ZANTORIA_DRIVE_C='" +
            dir_.path() +
            "'\n"
            "export ZANTORIA_CLOCK='2026-12-16 07:30:00'\n"
            "before=$(stty -g)\n"
            "sh -c 'echo $$ > zantoria.pid; exec \"$0\" Files.cfg' '" +
            testing::ZantoriaBinary() +
            "'\n"
            "rc=$?\n"
            "if [ \"$before\" = \"$(stty -g)\" ]; then echo TERMINAL-RESTORED; else echo TERMINAL-CHANGED; fi\n"
            "echo EXIT=$rc\n"
            "sleep 600\n");
  }

  void TearDown() override {
    if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
  }

  std::string Tmux(const std::string& args) const { return "tmux -L '" + socket_ + "' " + args; }

  // Starts the script and types Esc as soon as the program has started, so
  // that an early Esc check of the scan finds it waiting.
  void StartWithEscTyped() {
    ASSERT_EQ(Shell(Tmux("-f /dev/null new-session -d -x 80 -y 25 \"sh '" + dir_.Join("run.sh") + "'\"")), 0);
    for (int i = 0; i < 1000 && !dir_.Exists("zantoria.pid"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Shell(Tmux("send-keys Escape")), 0);
  }

  std::string Pane() const { return testing::RunCommand(Tmux("capture-pane -p")).out; }

  // Waits until the pane shows `text`; the pane then.
  std::string WaitForText(const std::string& text) const {
    std::string pane;
    for (int i = 0; i < 600; ++i) {
      pane = Pane();
      if (pane.find(text) != std::string::npos) return pane;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane;
    return pane;
  }

  void ExpectPausedScreen(const std::string& pane) const {
    EXPECT_NE(pane.find("ZANTORIA Ver 4.00g"), std::string::npos) << pane;
    EXPECT_NE(pane.find(" File List Builder "), std::string::npos) << pane;
    EXPECT_NE(pane.find("Current List : FILES"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Average  FPS : ["), std::string::npos) << pane;
  }

  // The run ended aborted: the exit code, the terminal as before, the
  // screen gone, nothing archived. After Esc, Esc (the operator's choice)
  // the lists are replaced, ending without footers; after a signal there is
  // no list (the BBS had none before) and no temporary file.
  void ExpectAbortedRun(int exit_code, bool lists_replaced) const {
    const std::string pane = WaitForText("EXIT=");
    EXPECT_NE(pane.find("EXIT=" + std::to_string(exit_code)), std::string::npos) << pane;
    EXPECT_NE(pane.find("TERMINAL-RESTORED"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("ZANTORIA Ver 4.00g"), std::string::npos) << pane;
    if (lists_replaced) {
      const std::string ascii = dir_.Read("FILES.TXT").value_or("");
      EXPECT_FALSE(ascii.empty());
      EXPECT_EQ(ascii.find("End of the file list"), std::string::npos);
      const std::string colour = dir_.Read("FILES.BBS").value_or("");
      ASSERT_GE(colour.size(), 9u);
      EXPECT_EQ(colour.substr(colour.size() - 9), "@PAUSE@\r\n");
    } else {
      EXPECT_FALSE(dir_.Exists("FILES.TXT"));
      EXPECT_FALSE(dir_.Exists("FILES.BBS"));
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().string().find(".zantoria-tmp"), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(dir_.Exists("WC/FILES/AREA3/WCFILES.ZIP"));
    EXPECT_EQ(
        Shell("'" + testing::ZantoriaDbBinary() + "' check '" + dir_.Join("WC/FILEDB/ALLFILES") + "' >/dev/null"),
        0);
  }

  testing::TempDir dir_;
  std::string socket_;
};

TEST_F(TmuxTest, EscEscEndsTheRunAndGivesTheTerminalBack) {
  StartWithEscTyped();
  const std::string paused = WaitForText("Press any key to Continue or Esc to Exit");
  ExpectPausedScreen(paused);
  ASSERT_EQ(Shell(Tmux("send-keys Escape")), 0);
  ExpectAbortedRun(0, true);
}

// A signal while the pause prompt waits for a key ends the scan as Esc
// would; the run ends with 128 + 15 and leaves the lists as they were.
TEST_F(TmuxTest, SignalAtThePausePromptEndsTheRun) {
  StartWithEscTyped();
  ExpectPausedScreen(WaitForText("Press any key to Continue or Esc to Exit"));
  const std::string pid_text = dir_.Read("zantoria.pid").value_or("");
  ASSERT_FALSE(pid_text.empty());
  ASSERT_EQ(kill(static_cast<pid_t>(std::stol(pid_text)), SIGTERM), 0);
  ExpectAbortedRun(128 + SIGTERM, false);
}

}  // namespace
}  // namespace zantoria
