// Runs of the whole program over small file databases: a BbsFixture whose
// C:\WC\FILEDB\ALLFILES is built from JSON Lines by the zantoria-db tool,
// and a run in this process with a scripted keyboard, a fixed clock and,
// where a test asks for it, a file layer that fails on demand.
#ifndef ZANTORIA_TESTS_DRIVER_SCAN_FIXTURE_H_
#define ZANTORIA_TESTS_DRIVER_SCAN_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/bbs_fixture.h"
#include "driver/run.h"
#include "platform/keyboard.h"
#include "support/golden.h"
#include "support/paths.h"
#include "support/temp_dir.h"

namespace zantoria::testing {

// The text of tests/driver/<relative> ("" when it cannot be read).
inline std::string DriverTestFile(const std::string& relative) {
  return ReadFileBytes(SourceDir() + "/tests/driver/" + relative).value_or("");
}

// Runs a shell command; its exit status (-1 when it did not end normally).
inline int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the BBS's file database C:\WC\FILEDB\ALLFILES from `jsonl` with
// the zantoria-db tool.
inline void ImportRecords(const BbsFixture& bbs, const std::string& jsonl) {
  ASSERT_FALSE(ZantoriaDbBinary().empty()) << "this build has no zantoria-db";
  bbs.dir().Write("records.jsonl", jsonl);
  const std::string tool = "'" + ZantoriaDbBinary() + "'";
  const std::string base = "'" + bbs.dir().Join("WC/FILEDB/ALLFILES") + "'";
  ASSERT_EQ(Shell(tool + " create " + base + " >/dev/null"), 0);
  ASSERT_EQ(Shell(tool + " import " + base + " '" + bbs.dir().Join("records.jsonl") + "' >/dev/null"), 0);
}

// Compares `actual` with tests/driver/golden/<name>, byte for byte. With
// the environment variable ZANTORIA_UPDATE_GOLDEN set, writes the file
// instead.
inline void ExpectGolden(const std::string& name, const std::string& actual) {
  ExpectGoldenFile(SourceDir() + "/tests/driver/golden/" + name, name, actual);
}

// What an in-process run did.
struct ScanRunResult {
  int exit_code = -1;
  std::vector<std::string> messages;
  std::vector<std::string> notes;  // the lines for standard error
  RunState state;
};

// How to run.
struct ScanRunOptions {
  std::vector<int> keys;             // waiting on the keyboard from the start
  std::function<int()> stop_signal;  // the signal asking the run to stop (0: none)
  FileIo* file_io = nullptr;
  FileIo* list_io = nullptr;  // the lists' file layer
  CivilTime now{2026, 12, 16, 7, 30, 0};
};

inline ScanRunResult RunScan(std::vector<std::string> args, const ScanRunOptions& options = {}) {
  RecordingSink sink;
  FakeClock clock(options.now);
  RunHooks hooks;
  hooks.open_console = [&] {
    auto keys = std::make_unique<ScriptedKeyboard>();
    for (int key : options.keys) keys->Push(key);
    return Console::Headless(std::move(keys));
  };
  hooks.stop_signal = options.stop_signal;
  hooks.file_io = options.file_io;
  hooks.list_io = options.list_io;
  ScanRunResult result;
  Run run(std::move(args), sink, clock, true, std::move(hooks));
  result.exit_code = run.Start();
  result.messages = sink.lines();
  result.notes = sink.notes();
  result.state = run.state();
  return result;
}

// The list configuration of the scan tests: areas 1, 3, 4 and 5 listed (2
// is not), long entries, both lists, include files, the archiver zip.
inline std::vector<std::string> ScanLines() {
  std::vector<std::string> lines = GoodLines();
  lines[3] = "zip -j -q";       // 4 archiver
  lines[6] = "INCLUDE 1 3-5";   // 7 listed areas
  lines[7] = "L";               // 8 long entries
  lines[8] = "N";               // 9 no freshening (the lists' archive has no record)
  lines[13] = "N";              // 14 no activity log
  lines[18] = "BOTH Bull.cfg";  // 19 both lists
  return lines;
}

// Writes the configuration files and the include files of the scan tests.
inline void WriteScanConfig(const BbsFixture& bbs, std::vector<std::string> lines = ScanLines()) {
  bbs.WriteLines("Files.cfg", lines);
  // clang-format off
  bbs.WriteLines("Bull.cfg", {"C:\\FILES.BBS", "0F", "0E", "0B", "0A", "07", "0F", "0E", "0B", "0A", "07", "03",
                              "0F", "0E", "0B", "0A", "07", "0F", "0E", "07"});
  // clang-format on
  bbs.WriteLines("Ad.Hdr", {"Header of the ASCII list"});
  bbs.WriteLines("End.Hdr", {"Footer of the ASCII list"});
  bbs.WriteLines("Ad.Bul", {"@0F@Header of the colour list"});
  bbs.WriteLines("End.Bul", {"@0E@Footer of the colour list"});
}

// The lists of an earlier run, which a run that fails must leave alone.
inline constexpr char kOldAsciiList[] = "The ASCII list of an earlier run\r\n";
inline constexpr char kOldColourList[] = "@CLS@\r\nThe colour list of an earlier run\r\n@PAUSE@\r\n";

inline void WriteOldLists(const BbsFixture& bbs) {
  bbs.dir().Write("FILES.TXT", kOldAsciiList);
  bbs.dir().Write("FILES.BBS", kOldColourList);
}

// The temporary list files left in the BBS's top folder (C:\).
inline std::vector<std::string> TempListFiles(const BbsFixture& bbs) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.dir().path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".zantoria-tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Both lists are those of the earlier run, byte for byte, and no temporary
// file is left.
inline void ExpectOldLists(const BbsFixture& bbs, const std::string& context = "") {
  EXPECT_EQ(bbs.dir().Read("FILES.TXT"), kOldAsciiList) << context;
  EXPECT_EQ(bbs.dir().Read("FILES.BBS"), kOldColourList) << context;
  EXPECT_EQ(TempListFiles(bbs), std::vector<std::string>{}) << context;
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_DRIVER_SCAN_FIXTURE_H_
