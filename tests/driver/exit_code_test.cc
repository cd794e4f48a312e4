// How a run ends, case by case: its exit code, the lines for standard
// error, and what it leaves of the lists, the archive and the archive's
// record. Every failing end leaves the previous lists byte for byte and no
// temporary file.
#include <stdio.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scan_fixture.h"
#include "support/command.h"
#include "support/database_damage.h"
#include "support/fault_file_io.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::ScanRunOptions;
using testing::ScanRunResult;

// The database: the archived list WCFILES.ZIP in area 3 among others.
const char kRecords[] =
    R"({"Name":"ALPHA.ZIP","Area":1,"Size":1000,"UploadDate":"2020-01-01","UploadTime":"10:00:00","Description":"Alpha"})"
    "\n"
    R"({"Name":"WCFILES.ZIP","Area":3,"Size":1,"UploadDate":"1995-03-21","UploadTime":"13:05:09","Description":"All files"})"
    "\n"
    R"({"Name":"NEWER.TXT","Area":3,"Size":20,"UploadDate":"2026-12-01","UploadTime":"12:00:00","Description":"Newer"})"
    "\n";

// The database's records as JSON Lines.
std::string Dump(const BbsFixture& bbs) {
  return testing::RunCommand(
             testing::CommandLine(testing::ZantoriaDbBinary(), {"dump", bbs.dir().Join("WC/FILEDB/ALLFILES")}))
      .out;
}

// A BBS whose run archives the list into area 3 with zip, freshens the
// archive's record and keeps the activity log; the lists and the archive
// of an earlier run are there.
struct Bbs {
  Bbs() {
    lines[2] = "AREA 3 WCFILES.ZIP";  // 3 the archived list
    lines[8] = "Y";                   // 9 freshen its record
    lines[13] = "Y LOG";              // 14 the activity log
    testing::WriteScanConfig(bbs, lines);
    testing::ImportRecords(bbs, kRecords);
    testing::WriteOldLists(bbs);
    // The archive of an earlier run, which the run's zip brings up to date.
    EXPECT_EQ(testing::Shell("cd '" + bbs.dir().path() + "' && zip -q -j WC/FILES/AREA3/WCFILES.ZIP Ad.Hdr"), 0);
    old_archive = bbs.dir().Read("WC/FILES/AREA3/WCFILES.ZIP").value_or("");
  }
  // Changes line `number` of the list configuration.
  void SetLine(size_t number, const std::string& text) {
    lines[number - 1] = text;
    testing::WriteScanConfig(bbs, lines);
  }

  BbsFixture bbs;
  std::vector<std::string> lines = testing::ScanLines();
  std::string old_archive;
};

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// What a case expects besides its exit code.
enum class Lists { kOld, kReplaced };

struct Case {
  const char* what;
  std::function<void(Bbs&, ScanRunOptions&)> set_up;
  int exit_code;
  std::string reason;  // the start of the reason line after "zantoria: "
  Lists lists;
  bool archive_made = false;  // the archive changed although the run failed
};

TEST(ExitCodeTest, EachEndHasItsCodeReasonAndLists) {
  ASSERT_FALSE(testing::ZantoriaDbBinary().empty());
  testing::FaultFileIo list_io;
  const Case cases[] = {
      {"a finished run", [](Bbs&, ScanRunOptions&) {}, kExitOk, "", Lists::kReplaced},
      {"Esc, Esc",
       [](Bbs&, ScanRunOptions& o) {
         o.keys = {kKeyEsc, kKeyEsc};
       },
       kExitOk, "stopped by the operator (Esc, Esc) after 0 files listed (the database holds 3); the lists hold",
       Lists::kReplaced},
      {"line 1 names no BBS", [](Bbs& b, ScanRunOptions&) { b.SetLine(1, "C:\\NOWHERE"); }, kExitConfiguration,
       "configuration error: You have specified an invalid Path to Wildcat on Line 1 of the Cfg File",
       Lists::kOld},
      {"line 2 has a bad area", [](Bbs& b, ScanRunOptions&) { b.SetLine(2, "AREA 77 LIST.TXT"); },
       kExitConfiguration,
       "configuration error: Line Number 2 in the Cfg File has an Invalid Wildcat Area Number", Lists::kOld},
      {"the bulletin configuration is missing", [](Bbs& b, ScanRunOptions&) { b.SetLine(19, "BOTH NONE.CFG"); },
       kExitConfiguration, "configuration error: The Cfg Does Not Contain a Valid Bulletin Cfg Path/File.",
       Lists::kOld},
      {"the bulletin configuration names no folder",
       [](Bbs& b, ScanRunOptions&) { b.bbs.WriteLines("Bull.cfg", {"C:\\NOWHERE\\FILES.BBS"}); },
       kExitConfiguration,
       "configuration error: Line 1 Of the Bulletin Cfg File Does Not Contain a Valid Drive/Directory.",
       Lists::kOld},
      {"Invalid Path", [](Bbs& b, ScanRunOptions&) { b.SetLine(2, "C:\\WC\\FILES"); }, kExitConfiguration,
       "the ASCII list C:\\WC\\FILES cannot be created (Is a directory)", Lists::kOld},
      {"the database folder is missing",
       [](Bbs& b, ScanRunOptions&) { std::filesystem::remove_all(b.bbs.dir().Join("WC/FILEDB")); }, kExitDatabase,
       "the file database C:\\WC\\FILEDB\\ALLFILES could not be opened: its folder does not exist (9900)",
       Lists::kOld},
      // An unmounted share or an unset drive variable looks like this: the
      // run creates the database as the system does, but the lists of the
      // last run stay.
      {"the database is missing",
       [](Bbs& b, ScanRunOptions&) {
         for (const char* ext : {"DAT", "IX", "DIA"})
           std::filesystem::remove(b.bbs.dir().Join(std::string("WC/FILEDB/ALLFILES.") + ext));
       },
       kExitDatabase, "the file database C:\\WC\\FILEDB\\ALLFILES did not exist (", Lists::kOld},
      {"the database was not closed after a change",
       [](Bbs& b, ScanRunOptions&) { testing::MarkNotClosed(b.bbs.dir().Join("WC/FILEDB/ALLFILES.DAT")); },
       kExitDatabase,
       "the file database C:\\WC\\FILEDB\\ALLFILES could not be opened: it was not closed after a change, "
       "or its index cannot be opened; run zantoria-db check, then zantoria-db rebuild (10010)",
       Lists::kOld},
      {"the disk is full",
       [&list_io](Bbs&, ScanRunOptions& o) {
         list_io.FailWrite(1, testing::FaultFileIo::WriteFault::kNothing);
         o.list_io = &list_io;
       },
       kExitListWrite, "the ASCII list C:\\FILES.TXT could not be written (No space left on device)",
       Lists::kOld},
      {"the archiver is missing", [](Bbs& b, ScanRunOptions&) { b.SetLine(4, "no-such-archiver-here"); },
       kExitArchive,
       "archiving C:\\WC\\FILES\\AREA3\\WCFILES.ZIP failed: the archiver exited with status 127 (command not "
       "found); its record was not freshened",
       Lists::kReplaced},
      {"no command interpreter", [](Bbs&, ScanRunOptions&) {}, kExitArchive,
       "archiving C:\\WC\\FILES\\AREA3\\WCFILES.ZIP failed: the archiver could not be started (No such file or "
       "directory); its record was not freshened",
       Lists::kReplaced},
      {"the archiver fails", [](Bbs& b, ScanRunOptions&) { b.SetLine(4, "sh -c 'exit 3'"); }, kExitArchive,
       "archiving C:\\WC\\FILES\\AREA3\\WCFILES.ZIP failed: the archiver exited with status 3; its record was "
       "not "
       "freshened",
       Lists::kReplaced},
      // The archive is there, but the archiver says it failed: the record
      // is not freshened.
      {"the archiver makes the archive and fails",
       [](Bbs& b, ScanRunOptions&) { b.SetLine(4, "sh -c 'cp \"$2\" \"$1\"; exit 3' x"); }, kExitArchive,
       "archiving C:\\WC\\FILES\\AREA3\\WCFILES.ZIP failed: the archiver exited with status 3; its record was "
       "not freshened",
       Lists::kReplaced, /*archive_made=*/true},
      {"the archiver makes no archive", [](Bbs& b, ScanRunOptions&) { b.SetLine(4, "true"); }, kExitArchive,
       "archiving C:\\WC\\FILES\\AREA3\\WCFILES.ZIP failed: the archiver made no archive; its record was not "
       "freshened",
       Lists::kReplaced},
      {"a signal", [](Bbs&, ScanRunOptions& o) { o.stop_signal = [] { return SIGTERM; }; }, 128 + SIGTERM,
       "stopped by signal 15 (Terminated); the lists were left as they were", Lists::kOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bbs b;
    ScanRunOptions options;
    list_io.ClearFaults();
    c.set_up(b, options);
    // The command interpreter named by COMSPEC does not exist.
    testing::ScopedEnv comspec("COMSPEC", std::string(c.what) == "no command interpreter"
                                              ? std::optional<std::string>("/no/such/shell")
                                              : std::nullopt);
    const std::string records = Dump(b.bbs);
    ScanRunResult r = testing::RunScan({"Files.cfg"}, options);
    EXPECT_EQ(r.exit_code, c.exit_code);

    // The reason line (on a non-zero exit), a hint where there is one, then
    // the summary line.
    ASSERT_FALSE(r.notes.empty());
    EXPECT_TRUE(StartsWith(r.notes.back(), "zantoria: summary: area scan, ")) << r.notes.back();
    if (!c.reason.empty()) {
      ASSERT_GE(r.notes.size(), 2u);
      const bool hint = StartsWith(r.notes[r.notes.size() - 2], "zantoria: hint: ");
      const std::string& reason = r.notes[r.notes.size() - (hint ? 3 : 2)];
      EXPECT_EQ(reason.substr(0, 10 + c.reason.size()), "zantoria: " + c.reason) << reason;
    } else {
      EXPECT_EQ(r.notes.size(), 1u) << r.notes[0];
    }

    if (c.lists == Lists::kOld) {
      testing::ExpectOldLists(b.bbs);
    } else {
      EXPECT_NE(b.bbs.dir().Read("FILES.TXT"), testing::kOldAsciiList);
      EXPECT_NE(b.bbs.dir().Read("FILES.BBS"), testing::kOldColourList);
      EXPECT_EQ(testing::TempListFiles(b.bbs), std::vector<std::string>{});
    }
    // Only a finished run archives and freshens.
    const bool finished = c.exit_code == kExitOk && options.keys.empty();
    EXPECT_EQ(b.bbs.dir().Read("WC/FILES/AREA3/WCFILES.ZIP") != b.old_archive, finished || c.archive_made);
    if (c.exit_code != kExitDatabase) {
      EXPECT_EQ(Dump(b.bbs) != records, finished);
    }
    if (c.exit_code == kExitArchive) {
      // The activity log: the statistics, then why nothing was freshened.
      const std::string log = b.bbs.dir().Read("WC/Activity.LOG").value_or("");
      EXPECT_NE(log.find("        Processed "), std::string::npos) << log;
      const std::string tail =
          "        Archiving WCFILES.ZIP failed: " + c.reason.substr(c.reason.find("failed: ") + 8) + "\r\n";
      EXPECT_EQ(log.substr(log.size() - std::min(log.size(), tail.size())), tail) << log;
    }
  }
}

// A finished run's summary names everything it did.
TEST(ExitCodeTest, SummaryOfAFinishedRun) {
  Bbs b;
  ScanRunResult r = testing::RunScan({"Files.cfg", "GLOBAL"});
  ASSERT_EQ(r.exit_code, kExitOk) << ::testing::PrintToString(r.notes) << ::testing::PrintToString(r.messages);
  const std::string ascii_size = std::to_string(b.bbs.dir().Read("FILES.TXT").value_or("").size());
  const std::string colour_size = std::to_string(b.bbs.dir().Read("FILES.BBS").value_or("").size());
  EXPECT_EQ(r.notes,
            (std::vector<std::string>{
                "zantoria: summary: global scan, 4 areas, 3 files listed, 1021 bytes; ASCII list "
                "C:\\FILES.TXT " +
                ascii_size + " bytes; colour list C:\\FILES.BBS " + colour_size +
                " bytes; archive C:\\WC\\FILES\\AREA3\\WCFILES.ZIP made; record freshened; elapsed 00:00:00"}));
}

// A database that was not there is created empty, with a warning.
TEST(ExitCodeTest, DatabaseCreatedEmptyIsWarnedOf) {
  BbsFixture bbs;
  std::vector<std::string> lines = testing::ScanLines();
  testing::WriteScanConfig(bbs, lines);
  ScanRunResult r = testing::RunScan({"Files.cfg"});
  EXPECT_EQ(r.exit_code, kExitOk);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0],
            "zantoria: warning: the file database C:\\WC\\FILEDB\\ALLFILES did not exist and was created empty");
}

// The freshener's failures end the run with 5 and leave the record alone.
TEST(ExitCodeTest, FreshenerFailuresEndWithFive) {
  struct FreshenCase {
    const char* what;
    std::function<void(Bbs&)> set_up;
    std::string reason;
  };
  const FreshenCase cases[] = {
      {"no record", [](Bbs& b) { b.SetLine(3, "AREA 4 WCFILES.ZIP"); },
       "the record of WCFILES.ZIP in area 4 was not freshened: there is no such record"},
      {"no file in the area's folder",
       [](Bbs& b) {
         // The list area is 3 (line 2), the archive is made in area 4's
         // folder: area 3's folder has no WCFILES.ZIP to measure.
         b.SetLine(2, "AREA 3 FILES.TXT");
         b.SetLine(3, "C:\\WC\\FILES\\AREA4\\WCFILES.ZIP");
         std::filesystem::remove(b.bbs.dir().Join("WC/FILES/AREA3/WCFILES.ZIP"));
       },
       "the record of WCFILES.ZIP in area 3 was not freshened: the archive could not be measured"},
  };
  for (const FreshenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bbs b;
    c.set_up(b);
    const std::string records = Dump(b.bbs);
    ScanRunResult r = testing::RunScan({"Files.cfg"});
    EXPECT_EQ(r.exit_code, kExitArchive);
    ASSERT_GE(r.notes.size(), 2u);
    EXPECT_TRUE(StartsWith(r.notes[r.notes.size() - 2], "zantoria: " + c.reason)) << r.notes[r.notes.size() - 2];
    EXPECT_EQ(Dump(b.bbs), records);
  }
}

}  // namespace
}  // namespace zantoria
