// Whole runs over small file databases: the three scans (golden lists), the
// jump over unselected areas, empty results, Esc, database errors, a stop
// request and a list that cannot be written.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/scan_fixture.h"
#include "support/fault_file_io.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::DriverTestFile;
using testing::ExpectGolden;
using testing::ImportRecords;
using testing::RunScan;
using testing::ScanLines;
using testing::ScanRunOptions;
using testing::ScanRunResult;
using testing::WriteScanConfig;

bool Contains(const std::optional<std::string>& text, const std::string& part) {
  return text.has_value() && text->find(part) != std::string::npos;
}

bool EndsWith(const std::optional<std::string>& text, const std::string& tail) {
  return text.has_value() && text->size() >= tail.size() &&
         text->compare(text->size() - tail.size(), tail.size(), tail) == 0;
}

// Each scan mode over the same database writes the lists in the golden
// files, then archives the ASCII list.
TEST(ScanTest, EachScanModeWritesItsLists) {
  struct Case {
    std::vector<std::string> args;
    const char* golden;
    int32_t listed;
  };
  const Case cases[] = {
      {{"Files.cfg"}, "area", 9},
      {{"Files.cfg", "GLOBAL"}, "global", 9},
      {{"Files.cfg", "30"}, "recent30", 5},
  };
  for (const Case& c : cases) {
    BbsFixture bbs;
    WriteScanConfig(bbs);
    ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
    ScanRunResult r = RunScan(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.golden;
    EXPECT_EQ(r.state.scan_end, ScanEnd::kEnded) << c.golden;
    EXPECT_FALSE(r.state.abort_flag) << c.golden;
    EXPECT_EQ(r.state.record_count, 13) << c.golden;
    EXPECT_EQ(r.state.listed_file_count, c.listed) << c.golden;
    ExpectGolden(std::string(c.golden) + ".txt", bbs.dir().Read("FILES.TXT").value_or(""));
    ExpectGolden(std::string(c.golden) + ".bbs", bbs.dir().Read("FILES.BBS").value_or(""));
    EXPECT_TRUE(bbs.dir().Exists("FILES.ZIP")) << c.golden;
  }
}

// The area scan jumps from area 2 (not listed) to area 3, landing on its
// first file even when that file's name sorts below "!.!".
TEST(ScanTest, AreaScanJumpKeepsNamesThatSortFirst) {
  BbsFixture bbs;
  WriteScanConfig(bbs);
  ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
  ScanRunResult r = RunScan({"Files.cfg"});
  ASSERT_EQ(r.exit_code, 0);
  std::optional<std::string> list = bbs.dir().Read("FILES.TXT");
  EXPECT_TRUE(Contains(list, "!!!READ.ME")) << *list;
  EXPECT_TRUE(Contains(list, "!-INFO.TXT"));
  EXPECT_FALSE(Contains(list, "SKIP1.ZIP"));
  // The first file after the jump has its own size, not the size of the
  // file passed over: 1500 bytes is 1k.
  EXPECT_TRUE(Contains(list, "!!!READ.ME      1k")) << *list;
}

TEST(ScanTest, EmptyDatabaseGivesHeadersAndEndsOnly) {
  for (const char* mode : {"", "GLOBAL", "7"}) {
    BbsFixture bbs;
    WriteScanConfig(bbs);
    std::vector<std::string> args = {"Files.cfg"};
    if (*mode != '\0') args.push_back(mode);
    ScanRunResult r = RunScan(args);  // the run creates the empty database
    EXPECT_EQ(r.exit_code, 0) << mode;
    EXPECT_EQ(r.state.record_count, 0) << mode;
    EXPECT_EQ(r.state.listed_file_count, 0) << mode;
    EXPECT_EQ(r.state.database_error, 0) << mode;
    EXPECT_TRUE(bbs.dir().Exists("WC/FILEDB/ALLFILES.DAT")) << mode;
    EXPECT_TRUE(EndsWith(bbs.dir().Read("FILES.TXT"), "Footer of the ASCII list\r\n")) << mode;
    EXPECT_TRUE(EndsWith(bbs.dir().Read("FILES.BBS"), "Footer of the colour list\r\n")) << mode;
    EXPECT_TRUE(Contains(bbs.dir().Read("FILES.TXT"), "Header of the ASCII list")) << mode;
  }
}

// Key 3 holds nothing from the cutoff day on: the recent-uploads scan ends
// at its first search.
TEST(ScanTest, RecentScanWithNothingInRange) {
  BbsFixture bbs;
  WriteScanConfig(bbs);
  ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
  ScanRunOptions options;
  options.now = CivilTime{2027, 6, 1, 12, 0, 0};  // every upload is older than 7 days
  ScanRunResult r = RunScan({"Files.cfg", "7"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.state.scan_end, ScanEnd::kEnded);
  EXPECT_EQ(r.state.database_error, 0);
  EXPECT_EQ(r.state.listed_file_count, 0);
  EXPECT_FALSE(Contains(bbs.dir().Read("FILES.TXT"), ".ZIP"));
  EXPECT_TRUE(EndsWith(bbs.dir().Read("FILES.TXT"), "Footer of the ASCII list\r\n"));
}

TEST(ScanTest, EscThenAnotherKeyGoesOn) {
  BbsFixture bbs;
  WriteScanConfig(bbs);
  ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
  ScanRunOptions options;
  options.keys = {kKeyEsc, 'x'};
  ScanRunResult r = RunScan({"Files.cfg"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.state.abort_flag);
  EXPECT_EQ(r.state.listed_file_count, 9);
  ExpectGolden("area.txt", bbs.dir().Read("FILES.TXT").value_or(""));
  EXPECT_TRUE(bbs.dir().Exists("FILES.ZIP"));
}

TEST(ScanTest, EscEscAbortsWithoutFootersOrArchive) {
  for (const char* mode : {"", "GLOBAL", "30"}) {
    BbsFixture bbs;
    WriteScanConfig(bbs);
    ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
    ScanRunOptions options;
    options.keys = {kKeyEsc, kKeyEsc};
    std::vector<std::string> args = {"Files.cfg"};
    if (*mode != '\0') args.push_back(mode);
    ScanRunResult r = RunScan(args, options);
    EXPECT_EQ(r.exit_code, 0) << mode;
    EXPECT_EQ(r.state.scan_end, ScanEnd::kAborted) << mode;
    EXPECT_TRUE(r.state.abort_flag) << mode;
    EXPECT_EQ(r.state.listed_file_count, 0) << mode;
    EXPECT_FALSE(Contains(bbs.dir().Read("FILES.TXT"), "Footer")) << mode;
    EXPECT_TRUE(EndsWith(bbs.dir().Read("FILES.BBS"), "@PAUSE@\r\n")) << mode;
    EXPECT_FALSE(bbs.dir().Exists("FILES.ZIP")) << mode;
  }
}

// A signal after a few records ends the scan as Esc, Esc would, but the
// run ends with 128 + the signal's number and the previous lists stay.
TEST(ScanTest, StopRequestEndsTheRunAndKeepsThePreviousLists) {
  BbsFixture bbs;
  WriteScanConfig(bbs);
  ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
  testing::WriteOldLists(bbs);
  int asked = 0;
  ScanRunOptions options;
  options.stop_signal = [&asked] { return ++asked > 4 ? SIGTERM : 0; };
  ScanRunResult r = RunScan({"Files.cfg", "GLOBAL"}, options);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_EQ(r.state.scan_end, ScanEnd::kAborted);
  EXPECT_GT(r.state.listed_file_count, 0);
  EXPECT_LT(r.state.listed_file_count, 9);
  testing::ExpectOldLists(bbs);
  EXPECT_FALSE(bbs.dir().Exists("FILES.ZIP"));
  EXPECT_EQ(testing::Shell("'" + testing::ZantoriaDbBinary() + "' check '" +
                           bbs.dir().Join("WC/FILEDB/ALLFILES") + "' >/dev/null"),
            0);
}

// The disk under the database fails in the middle of the scan: the error is
// reported and the run ends as an abort.
TEST(ScanTest, DatabaseErrorMidScanIsReportedAndAborts) {
  for (const char* mode : {"", "GLOBAL", "30"}) {
    BbsFixture bbs;
    WriteScanConfig(bbs);
    ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
    testing::WriteOldLists(bbs);
    testing::FaultFileIo io;
    int records = 0;
    ScanRunOptions options;
    options.file_io = &io;
    // The stop request is asked once per record: after the second record
    // every read of the database fails.
    options.stop_signal = [&] {
      if (++records == 2) io.FailReads(true);
      return 0;
    };
    std::vector<std::string> args = {"Files.cfg"};
    if (*mode != '\0') args.push_back(mode);
    ScanRunResult r = RunScan(args, options);
    EXPECT_EQ(r.exit_code, kExitDatabase) << mode;
    ASSERT_NE(r.state.database_error, 0) << mode;
    EXPECT_TRUE(r.state.abort_flag) << mode;
    const std::string code = std::to_string(r.state.database_error);
    ASSERT_GE(r.messages.size(), 3u) << mode;
    const std::vector<std::string> tail(r.messages.end() - 3, r.messages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{std::string(RecordingSink::kClearMark),
                                              "     File Database Error # " + code + " has been detected !!!",
                                              "     Please Contact the Author to get more Information."}))
        << mode;
    testing::ExpectOldLists(bbs, mode);
    EXPECT_FALSE(bbs.dir().Exists("FILES.ZIP")) << mode;
  }
}

// On a database shared on a network every scan waits out another node's
// lock under the lock-retry rule (the recent-uploads scan too, which once
// called the engine without it) and lists every file.
TEST(ScanTest, EachScanWaitsOutALockOnASharedDatabase) {
  struct Case {
    std::vector<std::string> args;
    const char* golden;
  };
  const Case cases[] = {
      {{"Files.cfg"}, "area"}, {{"Files.cfg", "GLOBAL"}, "global"}, {{"Files.cfg", "30"}, "recent30"}};
  for (const Case& c : cases) {
    BbsFixture bbs;
    WriteScanConfig(bbs);
    bbs.dir().Write("WC/MakeWild.Dat", testing::MakeWildBytes("Test BBS", "C:\\WC\\FILEDB", 2, 0, 5));
    ImportRecords(bbs, DriverTestFile("data/scan.jsonl"));
    testing::FaultFileIo io;
    int asked = 0, asked_while_locked = 0;
    ScanRunOptions options;
    options.file_io = &io;
    // The stop request is asked once per record and while the run waits:
    // after the second record every read of the database fails (as a lock
    // of another node makes it fail) until the run has waited a while.
    options.stop_signal = [&] {
      if (++asked == 2) io.FailReads(true);
      if (asked > 2 && asked_while_locked >= 0 && ++asked_while_locked == 10) {
        io.FailReads(false);
        asked_while_locked = -1;
      }
      return 0;
    };
    ScanRunResult r = RunScan(c.args, options);
    EXPECT_EQ(asked_while_locked, -1) << c.golden;
    EXPECT_EQ(r.exit_code, 0) << c.golden;
    EXPECT_EQ(r.state.database_error, 0) << c.golden;
    EXPECT_EQ(r.state.scan_end, ScanEnd::kEnded) << c.golden;
    ExpectGolden(std::string(c.golden) + ".txt", bbs.dir().Read("FILES.TXT").value_or(""));
    ExpectGolden(std::string(c.golden) + ".bbs", bbs.dir().Read("FILES.BBS").value_or(""));
  }
}

// The last tenth of the index file is overwritten with garbage, as a
// damaged disk would leave it: the scan lists the files it can reach, then
// meets the damage, reports the engine's error and ends as an abort.
TEST(ScanTest, DamagedIndexIsReportedAndAborts) {
  BbsFixture bbs;
  WriteScanConfig(bbs);
  std::string records;
  for (int i = 0; i < 3000; ++i) {
    records += "{\"Name\": \"G" + std::to_string(10000 + i) + ".ZIP\", \"Area\": " + std::to_string(1 + i % 5) +
               ", \"Size\": " + std::to_string(1000 + i) + ", \"Description\": \"File " + std::to_string(i) +
               "\"}\n";
  }
  ImportRecords(bbs, records);
  const std::string index = bbs.dir().Join("WC/FILEDB/ALLFILES.IX");
  const auto size = std::filesystem::file_size(index);
  {
    std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size * 9 / 10));
    file << std::string(size - size * 9 / 10, '\xFF');
  }
  testing::WriteOldLists(bbs);
  ScanRunResult r = RunScan({"Files.cfg", "GLOBAL"});
  EXPECT_EQ(r.exit_code, kExitDatabase);
  EXPECT_NE(r.state.database_error, 0);
  EXPECT_TRUE(r.state.abort_flag);
  EXPECT_GT(r.state.listed_file_count, 0);
  EXPECT_LT(r.state.listed_file_count, 3000);
  ASSERT_GE(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[r.messages.size() - 2],
            "     File Database Error # " + std::to_string(r.state.database_error) + " has been detected !!!");
  testing::ExpectOldLists(bbs);
  EXPECT_FALSE(bbs.dir().Exists("FILES.ZIP"));
}

// Many records with extended descriptions: more list than the writer
// buffers, so a full disk shows in the middle of the scan.
std::string ManyRecords(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "{\"Name\": \"FILE" + std::to_string(i) + ".ZIP\", \"Area\": 1, \"Size\": " +
           std::to_string(1000 * i) + ", \"Description\": \"A file with a description of some length, number " +
           std::to_string(i) + "\", \"ExtDesc\": \"First extended line\\rSecond extended line\\r\"}\n";
  }
  return out;
}

// A list line that cannot be written stops the scan: the run says which
// list and why, archives nothing and ends with 4. A failure that shows only
// when the list is closed is told the same way. (A list named by a device
// is written to the device itself: there is nothing to replace.)
TEST(ScanTest, ListThatCannotBeWrittenStopsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (bool mid_scan : {true, false}) {
    BbsFixture bbs;
    testing::ScopedEnv drive_d("ZANTORIA_DRIVE_D", "/dev");
    std::vector<std::string> lines = ScanLines();
    lines[1] = "D:\\FULL";
    WriteScanConfig(bbs, lines);
    ImportRecords(bbs, mid_scan ? ManyRecords(1000) : DriverTestFile("data/scan.jsonl"));
    bbs.dir().Write("FILES.BBS", testing::kOldColourList);
    ScanRunResult r = RunScan({"Files.cfg"});
    EXPECT_EQ(r.exit_code, kExitListWrite) << mid_scan;
    EXPECT_EQ(r.state.scan_end, mid_scan ? ScanEnd::kListWriteFailed : ScanEnd::kEnded);
    EXPECT_TRUE(r.state.abort_flag) << mid_scan;
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back().rfind("Error Writing ASCII List : D:\\FULL (No space left on device, DOS Error # ", 0),
              0u)
        << r.messages.back();
    if (mid_scan) {
      EXPECT_LT(r.state.listed_file_count, 1000);
    }
    // The colour list, which could be written, stays the earlier one too.
    EXPECT_EQ(bbs.dir().Read("FILES.BBS"), testing::kOldColourList) << mid_scan;
    EXPECT_EQ(testing::TempListFiles(bbs), std::vector<std::string>{}) << mid_scan;
    EXPECT_FALSE(bbs.dir().Exists("FILES.ZIP")) << mid_scan;
  }
}

}  // namespace
}  // namespace zantoria
