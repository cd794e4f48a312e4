// Whole runs over small file databases: the three scans (golden lists), the
// jump over unselected areas, empty results, Esc, a lock on a shared
// database, and the runs cut short: a stop request, database errors, a
// damaged index and a list that cannot be written.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "driver/scan_fixture.h"
#include "support/command.h"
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

// Many records with extended descriptions: more list than the writer
// buffers, so a full disk shows in the middle of the scan.
std::string ManyRecords(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "{\"Name\": \"FILE" + std::to_string(i) +
           ".ZIP\", \"Area\": 1, \"Size\": " + std::to_string(1000 * i) +
           ", \"Description\": \"A file with a description of some length, number " + std::to_string(i) +
           "\", \"ExtDesc\": \"First extended line\\rSecond extended line\\r\"}\n";
  }
  return out;
}

// The database of the damaged-index case: 3000 records over the five areas.
std::string ThousandsOfRecords() {
  std::string records;
  for (int i = 0; i < 3000; ++i) {
    records += "{\"Name\": \"G" + std::to_string(10000 + i) + ".ZIP\", \"Area\": " + std::to_string(1 + i % 5) +
               ", \"Size\": " + std::to_string(1000 + i) + ", \"Description\": \"File " + std::to_string(i) +
               "\"}\n";
  }
  return records;
}

// The record of the archived list, which only a finished run freshens.
const char kArchivedListRecord[] =
    R"({"Name":"WCFILES.ZIP","Area":3,"Size":1,"UploadDate":"1995-03-21","UploadTime":"13:05:09","Description":"All files"})"
    "\n";
const char kEarlierArchive[] = "an archive of an earlier run";

// One aborted run: the BBS, its list configuration and how it is run.
struct AbortedRun {
  BbsFixture bbs;
  std::vector<std::string> lines;
  ScanRunOptions options;
  testing::FaultFileIo io;
  std::optional<testing::ScopedEnv> drive_d;
  int asked = 0;
};

enum class Said { kDatabaseError, kListWriteError, kNothingChecked };

// Every way a run is cut short leaves the earlier lists byte for byte, no
// temporary file, the earlier archive, the archived list's record (the
// run archives into area 3 and freshens the record) and a sound database,
// and says why it stopped.
TEST(ScanTest, AnAbortedRunLeavesListsArchiveAndRecordAsTheyWere) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string records;
    // Run after the database is built, before the run.
    std::function<void(AbortedRun&)> set_up;
    int exit_code;
    ScanEnd scan_end;
    int listed_at_least, listed_below;  // -1: not looked at
    Said said;
    bool database_damaged;
    bool needs_dev_full;
  };
  const std::string scan_records = DriverTestFile("data/scan.jsonl");
  auto fail_reads_after_two = [](AbortedRun& run) {
    run.options.file_io = &run.io;
    // The stop request is asked once per record: after the second record
    // every read of the database fails.
    run.options.stop_signal = [&run] {
      if (++run.asked == 2) run.io.FailReads(true);
      return 0;
    };
  };
  auto ascii_list_on_a_full_device = [](AbortedRun& run) {
    run.drive_d.emplace("ZANTORIA_DRIVE_D", "/dev");
    run.lines[1] = "D:\\FULL";
    WriteScanConfig(run.bbs, run.lines);
  };
  // clang-format off
  const Case cases[] = {
      {"a stop request before the scan", {"Files.cfg"}, scan_records,
       [](AbortedRun& run) { run.options.stop_signal = [] { return SIGTERM; }; }, 128 + SIGTERM, ScanEnd::kAborted,
       -1, -1, Said::kNothingChecked, false, false},
      {"a stop request after a few records", {"Files.cfg", "GLOBAL"}, scan_records,
       [](AbortedRun& run) {
         run.options.stop_signal = [&run] { return ++run.asked > 4 ? SIGTERM : 0; };
       },
       128 + SIGTERM, ScanEnd::kAborted, 1, 9, Said::kNothingChecked, false, false},
      {"a database error in the area scan", {"Files.cfg"}, scan_records, fail_reads_after_two, kExitDatabase,
       ScanEnd::kEnded, -1, -1, Said::kDatabaseError, false, false},
      {"a database error in the global scan", {"Files.cfg", "GLOBAL"}, scan_records, fail_reads_after_two,
       kExitDatabase, ScanEnd::kEnded, -1, -1, Said::kDatabaseError, false, false},
      {"a database error in the recent-uploads scan", {"Files.cfg", "30"}, scan_records, fail_reads_after_two,
       kExitDatabase, ScanEnd::kEnded, -1, -1, Said::kDatabaseError, false, false},
      // The last tenth of the index file overwritten with garbage, as a
      // damaged disk would leave it: the scan lists the files it can
      // reach, then meets the damage.
      {"a damaged index", {"Files.cfg", "GLOBAL"}, ThousandsOfRecords(),
       [](AbortedRun& run) {
         const std::string index = run.bbs.dir().Join("WC/FILEDB/ALLFILES.IX");
         const auto size = std::filesystem::file_size(index);
         std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(size * 9 / 10));
         file << std::string(size - size * 9 / 10, '\xFF');
       },
       kExitDatabase, ScanEnd::kEnded, 1, 3000, Said::kDatabaseError, true, false},
      // More list than the writer buffers: the full device shows in the
      // middle of the scan. (A list named by a device is written to the
      // device itself: there is nothing to replace.)
      {"the ASCII list meets a full device mid-scan", {"Files.cfg"}, ManyRecords(1000), ascii_list_on_a_full_device,
       kExitListWrite, ScanEnd::kListWriteFailed, -1, 1000, Said::kListWriteError, false, true},
      // A failure that shows only when the list is closed is told the same
      // way.
      {"the ASCII list meets a full device when it is closed", {"Files.cfg"}, scan_records,
       ascii_list_on_a_full_device, kExitListWrite, ScanEnd::kEnded, -1, -1, Said::kListWriteError, false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_dev_full && !std::filesystem::exists("/dev/full")) {
      std::cerr << "skipped \"" << c.what << "\": no /dev/full\n";
      continue;
    }
    AbortedRun run;
    run.lines = ScanLines();
    run.lines[2] = "AREA 3 WCFILES.ZIP";  // 3 the archived list
    run.lines[8] = "Y";                   // 9 freshen its record
    run.lines[13] = "Y LOG";              // 14 the activity log
    WriteScanConfig(run.bbs, run.lines);
    ASSERT_NO_FATAL_FAILURE(ImportRecords(run.bbs, c.records + kArchivedListRecord));
    testing::WriteOldLists(run.bbs);
    run.bbs.dir().Write("WC/FILES/AREA3/WCFILES.ZIP", kEarlierArchive);
    const std::string base = run.bbs.dir().Join("WC/FILEDB/ALLFILES");
    auto db_tool = [&](const char* command) {
      return testing::RunCommand(testing::CommandLine(testing::ZantoriaDbBinary(), {command, base}));
    };
    const testing::CommandResult before = db_tool("dump");
    ASSERT_EQ(before.code, 0) << before.out;
    c.set_up(run);

    ScanRunResult r = RunScan(c.args, run.options);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.state.scan_end, c.scan_end);
    EXPECT_TRUE(r.state.abort_flag);
    EXPECT_FALSE(r.state.archived);
    if (c.listed_at_least >= 0) {
      EXPECT_GE(r.state.listed_file_count, c.listed_at_least);
    }
    if (c.listed_below >= 0) {
      EXPECT_LT(r.state.listed_file_count, c.listed_below);
    }
    switch (c.said) {
      case Said::kDatabaseError: {
        EXPECT_NE(r.state.database_error, 0);
        const std::string code = std::to_string(r.state.database_error);
        ASSERT_GE(r.messages.size(), 3u);
        const std::vector<std::string> tail(r.messages.end() - 3, r.messages.end());
        EXPECT_EQ(tail, (std::vector<std::string>{std::string(RecordingSink::kClearMark),
                                                  "     File Database Error # " + code + " has been detected !!!",
                                                  "     Please Contact the Author to get more Information."}));
        break;
      }
      case Said::kListWriteError:
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.back().rfind(
                      "Error Writing ASCII List : D:\\FULL (No space left on device, DOS Error # ", 0),
                  0u)
            << r.messages.back();
        break;
      case Said::kNothingChecked:
        break;
    }

    testing::ExpectOldLists(run.bbs);
    EXPECT_EQ(run.bbs.dir().Read("WC/FILES/AREA3/WCFILES.ZIP"), kEarlierArchive);
    EXPECT_FALSE(run.bbs.dir().Exists("WC/Activity.LOG"));
    if (!c.database_damaged) {
      const testing::CommandResult after = db_tool("dump");
      EXPECT_EQ(after.code, 0);
      EXPECT_EQ(after.out, before.out);
      EXPECT_EQ(db_tool("check").code, 0);
    }
  }
}

}  // namespace
}  // namespace zantoria
