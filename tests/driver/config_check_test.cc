// zantoria --check in this process: the report on a sound BBS, and every
// fault a run knows, each with the exit code the run would have and a BBS
// folder that is byte for byte the same afterwards.
#include "driver/config_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "driver/bbs_fixture.h"
#include "driver/run.h"
#include "driver/scan_fixture.h"
#include "filedb/file_database.h"
#include "filedb/file_record.h"
#include "isam/engine.h"
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "support/database_damage.h"
#include "support/forwarding_file_io.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::GoodLines;
using testing::ImportRecords;
using testing::MakeWildBytes;
using testing::ScopedEnv;

// Puts the readers' lines into the same stream as the report, as standard
// output does.
class StreamSink : public MessageSink {
 public:
  // Keeps a reference, so the stream has to outlive the sink. Because the report goes to the same
  // stream, a test sees both in the order in which they were written.
  explicit StreamSink(std::ostream& out) : out_(out) {}
  // The readers' lines are in code page 437; converted, their bullet byte 0xFE appears as the "■"
  // of the expected texts.
  void Line(std::string_view cp437) override { out_ << Cp437ToUtf8(cp437) << "\n"; }
  // Leaves a visible mark, so a cleared screen would break the comparison of the whole report.
  void ClearScreen() override { out_ << "<clear>\n"; }
  void Note(std::string_view cp437) override { out_ << Cp437ToUtf8(cp437) << "\n"; }

 private:
  std::ostream& out_;
};

struct CheckResult {
  // Differs from the exit codes the tests expect, so a value that was never set cannot pass for a
  // result.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the check in this process with the arguments that would follow --check. The clock stands at
// noon on 16 December 2026, which fixes the dates in the scan lines, and two lock retries keep a
// blocked lock from holding up the test. Output and errors are kept apart, because the tests
// expect hints and warnings on the error stream.
CheckResult Check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  StreamSink sink(out);
  FakeClock clock(CivilTime{2026, 12, 16, 12, 0, 0});
  ConfigCheckOptions options;
  options.lock_retries = 2;
  CheckResult result;
  result.exit_code = CheckConfiguration(args, sink, out, err, clock, options);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Every file and folder under `root` with its bytes: a snapshot to compare.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // The path after the root still begins with "/", so the keys read like
    // "/WC/FILEDB/ALLFILES.DAT" whatever the temporary folder is called.
    const std::string relative = entry.path().string().substr(root.size());
    if (entry.is_directory()) {
      // Folders are entered with a trailing slash and no content. A new empty folder is noticed
      // this way, and a file replaced by a folder of the same name gives a different key.
      files[relative + "/"] = "";
    } else {
      // A file that cannot be read stays in the map under a marker, so it still counts as present.
      files[relative] = testing::ReadFileBytes(entry.path().string()).value_or("<unreadable>");
    }
  }
  return files;
}

// The entries that differ between two snapshots, with the first differing
// byte of a file that is in both.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  // Works in two passes: the first goes through the old entries and finds those removed or
  // changed, the second finds entries that are new. An empty result means the snapshots are equal,
  // and otherwise the text names the files in the failure message.
  std::string changes;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      changes += name + " removed\n";
    } else if (it->second != bytes) {
      // Ends at the first difference or at the end of the shorter content: for "abc" against
      // "abcd" it is 3.
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      changes += name + " changed at byte " + std::to_string(at) + "\n";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) changes += name + " created\n";
  }
  return changes;
}

// Five records, one to a line. Areas 1 to 3 hold 2, 1 and 1 of them, the counts the report must
// show. OTHER.ZIP in area 5 lies outside the demo's INCLUDE 1-3, so it counts among the 5 records
// but in no area line. LISTS.ZIP in area 3 is the archived list's own record.
const char kRecords[] =
    "{\"Name\": \"ONE.ZIP\", \"Area\": 1, \"Size\": 100}\n"
    "{\"Name\": \"TWO.ZIP\", \"Area\": 1, \"Size\": 200}\n"
    "{\"Name\": \"TOOL.ARJ\", \"Area\": 2, \"Size\": 300}\n"
    "{\"Name\": \"LISTS.ZIP\", \"Area\": 3, \"Size\": 400}\n"
    "{\"Name\": \"OTHER.ZIP\", \"Area\": 5, \"Size\": 500}\n";

// A BBS as the demo has it: both lists, the archive named by an AREA line
// and freshened, include files and one area header file, areas 1 to 3
// listed, and a database with the archive's record.
std::vector<std::string> DemoLines() {
  std::vector<std::string> lines = GoodLines();
  lines[2] = "AREA 3 LISTS.ZIP";
  lines[6] = "INCLUDE 1-3";
  lines[9] = "Y";
  lines[12] = "Y";
  lines[13] = "Y LOG";
  lines[18] = "BOTH Bull.cfg";
  return lines;
}

// Writes the texts but not the database, which ImportRecords adds. Of the four include files just
// Ad.Hdr is created, so the report has both a present one and absent ones to show.
void WriteDemo(const BbsFixture& bbs) {
  bbs.WriteLines("Files.cfg", DemoLines());
  bbs.WriteLines("Bull.cfg", {"FILES.BBS", "0F"});
  bbs.WriteLines("Ad.Hdr", {"Welcome"});
  bbs.WriteLines("2.HDR", {"Utilities"});
}

// What --check says of the file system of the file at `path` (this
// machine's own).
std::string FileSystemLine(const std::string& path) {
  // The answer depends on the machine the test runs on, so the expected text is asked for here and
  // not written down.
  auto fs = FileSystemOf(path);
  return fs ? DescribeFileSystem(*fs) : "?";
}

TEST(ConfigCheckTest, ReportsASoundBbsAndChangesNothing) {
  BbsFixture bbs;
  WriteDemo(bbs);
  ImportRecords(bbs, kRecords);
  // Unset until the end of the test, so the report must fall back to /bin/sh -c whatever the
  // caller's environment holds.
  ScopedEnv comspec("COMSPEC", std::nullopt);
  // Taken after the whole set-up, so that a difference found later can come only from the check
  // itself.
  const auto before = Snapshot(bbs.dir().path());
  CheckResult r = Check({"Files.cfg", "7"});
  // The fixture maps drive C: to this folder and also makes it the current one. Both "C:\\..."
  // names and bare names therefore resolve below it, and the report tells them apart by the words
  // in brackets.
  const std::string d = bbs.dir().path();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // clang-format off
  EXPECT_EQ(r.out,
            "■ Reading config file\n"
            "■ ASCII List Path : C:\\FILES.TXT\n"
            "■ Archived List Path : C:\\WC\\FILES\\AREA3\\LISTS.ZIP\n"
            "■ Closing config file\n"
            "■ Reading Bulletin Config. File : Bull.cfg\n"
            "■ Closing Bulletin Config File\n"
            "List configuration: Files.cfg -> " + d + "/Files.cfg (current folder)\n"
            "BBS configuration: C:\\WC\\MakeWild.Dat -> " + d + "/WC/MakeWild.Dat (ZANTORIA_DRIVE_C)\n"
            "File areas: C:\\WC\\FileArea.Dat -> " + d + "/WC/FileArea.Dat (ZANTORIA_DRIVE_C)\n"
            "Bulletin configuration: Bull.cfg -> " + d + "/Bull.cfg (current folder)\n"
            "ASCII list: C:\\FILES.TXT -> " + d + "/FILES.TXT (ZANTORIA_DRIVE_C)\n"
            "Colour list: FILES.BBS -> " + d + "/FILES.BBS (current folder)\n"
            "Archived list: C:\\WC\\FILES\\AREA3\\LISTS.ZIP -> " + d + "/WC/FILES/AREA3/LISTS.ZIP (ZANTORIA_DRIVE_C)\n"
            "Activity log: C:\\WC\\Activity.LOG -> " + d + "/WC/Activity.LOG (ZANTORIA_DRIVE_C)\n"
            "Include file: Ad.Hdr -> " + d + "/Ad.Hdr (current folder), present\n"
            "Include file: End.Hdr -> " + d + "/End.Hdr (current folder), not present (not copied)\n"
            "Include file: Ad.Bul -> " + d + "/Ad.Bul (current folder), not present (not copied)\n"
            "Include file: End.Bul -> " + d + "/End.Bul (current folder), not present (not copied)\n"
            "Area header file: 2.HDR -> " + d + "/2.HDR (current folder), present\n"
            "Error log: ERROR.LOG -> " + d + "/ERROR.LOG (current folder)\n"
            "Database data file: C:\\WC\\FILEDB\\ALLFILES.DAT -> " + d + "/WC/FILEDB/ALLFILES.DAT (ZANTORIA_DRIVE_C)\n"
            "Database index file: C:\\WC\\FILEDB\\ALLFILES.IX -> " + d + "/WC/FILEDB/ALLFILES.IX (ZANTORIA_DRIVE_C)\n"
            "Database control file: C:\\WC\\FILEDB\\ALLFILES.DIA -> " + d +
            "/WC/FILEDB/ALLFILES.DIA (ZANTORIA_DRIVE_C)\n"
            "Database: network type 0 (NoNet), opened shared as a reading station, journal off\n"
            "Database file system: " + FileSystemLine(d + "/WC/FILEDB/ALLFILES.DIA") + "\n"
            "Database locks: a lock through one open is seen through another; they keep other processes out\n"
            "Database check: 5 records, no problems\n"
            "Scan: recent uploads of the last 7 days, from 12/09/2026\n"
            "Area 1 Area 1: 2 files\n"
            "Area 2 Area 2: 1 file\n"
            "Area 3 Area 3: 1 file\n"
            "Archiver: zip -j " + d + "/WC/FILES/AREA3/LISTS.ZIP " + d + "/FILES.TXT \n"
            "Command interpreter: /bin/sh -c (COMSPEC is not set)\n"
            "Archived list's record: LISTS.ZIP in area 3, found\n");
  // clang-format on
  EXPECT_EQ(Changes(before, Snapshot(bbs.dir().path())), "");
}

// The scan lines follow the same reading of the second argument as the command line tests, with
// dates counted back from 16 December 2026: 31 days (1FH) give 15 November. 70000 is held at 65535
// days, more than have passed since 1900, so the date stops at 01/01/1900. One day must be written
// in the singular.
TEST(ConfigCheckTest, TheScanAndTheArchiverAsARunWouldHaveThem) {
  BbsFixture bbs;
  WriteDemo(bbs);
  ImportRecords(bbs, kRecords);
  const std::pair<std::vector<std::string>, std::string> scans[] = {
      {{"Files.cfg"}, "Scan: area scan"},
      {{"Files.cfg", "global"}, "Scan: global scan"},
      {{"Files.cfg", "GLOBAL2"}, "Scan: area scan"},
      {{"Files.cfg", "7d"}, "Scan: area scan"},
      {{"Files.cfg", "1FH"}, "Scan: recent uploads of the last 31 days, from 11/15/2026"},
      {{"Files.cfg", "1"}, "Scan: recent uploads of the last 1 day, from 12/15/2026"},
      {{"Files.cfg", "70000"}, "Scan: recent uploads of the last 65535 days, from 01/01/1900"},
  };
  for (const auto& [args, line] : scans) {
    CheckResult r = Check(args);
    EXPECT_EQ(r.exit_code, 0) << line;
    // The line ends on both sides make this a match of a whole line; "Scan: area scan" with more
    // text after it would not do.
    EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << r.out;
  }
  // With COMSPEC set, its value is the interpreter and the switch becomes /C instead of -c.
  ScopedEnv comspec("COMSPEC", "/usr/bin/cmd");
  EXPECT_NE(Check({"Files.cfg"}).out.find("\nCommand interpreter: /usr/bin/cmd /C (COMSPEC)\n"),
            std::string::npos);
  std::vector<std::string> lines = DemoLines();
  lines[3] = "NONE";
  bbs.WriteLines("Files.cfg", lines);
  EXPECT_NE(Check({"Files.cfg"}).out.find("\nArchiver: none (line 4 is NONE)\n"), std::string::npos);
}

// One fault of a table: what is changed in a sound BBS, and what the check
// must say.
struct Fault {
  const char* name;
  // Runs on a complete demo BBS with its database already imported, so it can change or remove
  // whatever it needs.
  std::function<void(BbsFixture&)> make;
  std::vector<std::string> args;
  // 1 for the command line or a configuration file that is not found, 2 for wrong contents of the
  // configuration, 3 for the database, 5 for ERROR.LOG, and 0 where a run goes on in spite of the
  // fault.
  int exit_code;
  // Searched for anywhere in the output, so a part of a line is enough. Both texts must be found
  // for a case to pass.
  std::string words;  // on standard output
  std::string hint;   // on standard error
};

// `line` counts from 1, as the messages do. It starts from a fresh set of demo lines, so a second
// call undoes the change of the first.
void SetLine(BbsFixture& bbs, size_t line, const std::string& text) {
  std::vector<std::string> lines = DemoLines();
  lines[line - 1] = text;
  bbs.WriteLines("Files.cfg", lines);
}

TEST(ConfigCheckTest, EveryFaultGivesTheRunsExitCodeAndChangesNothing) {
  // clang-format off
  const Fault faults[] = {
      {"no configuration named", [](BbsFixture&) {}, {}, 1,
       "You must have the Config. Filename on the command Line!\nExample :  Zantoria Files.cfg\n",
       "zantoria: hint: name the list configuration file after --check\n"},
      {"configuration missing", [](BbsFixture&) {}, {"None.cfg"}, 1, "None.cfg was not found\n", "no file "},
      {"configuration on an unset drive", [](BbsFixture&) {}, {"Q:\\Files.cfg"}, 1, "Q:\\Files.cfg was not found\n",
       "zantoria: hint: ZANTORIA_DRIVE_Q is not set\n"},
      {"line 1 names no BBS folder", [](BbsFixture& b) { SetLine(b, 1, "C:\\BBS"); }, {"Files.cfg"}, 2,
       "■ You have specified an invalid Path to Wildcat on Line 1 of the Cfg File\n", "/BBS does not exist"},
      {"line 1 on an unset drive", [](BbsFixture& b) { SetLine(b, 1, "Q:\\WC"); }, {"Files.cfg"}, 2,
       "(not found: ZANTORIA_DRIVE_Q is not set), missing\n", "zantoria: hint: ZANTORIA_DRIVE_Q is not set\n"},
      {"line 2 area number", [](BbsFixture& b) { SetLine(b, 2, "AREA 77 LIST.TXT"); }, {"Files.cfg"}, 2,
       "Line Number 2 in the Cfg File has an Invalid Wildcat Area Number\n", "area from 1 to 5"},
      {"line 2 folder", [](BbsFixture& b) { SetLine(b, 2, "C:\\NONE\\LIST.TXT"); }, {"Files.cfg"}, 2,
       "■ Line 2 of the Cfg Does Not Contain a Valid Drive/Directory Name.\n", "/NONE does not exist"},
      {"line 3 area number", [](BbsFixture& b) { SetLine(b, 3, "AREA X Y"); }, {"Files.cfg"}, 2,
       "Line Number 3 in the Cfg File has an Invalid Wildcat Area Number\n", "area from 1 to 5"},
      {"line 3 on an unset drive", [](BbsFixture& b) { SetLine(b, 3, "Q:\\LIST.ZIP"); }, {"Files.cfg"}, 2,
       "■ Line 3 of the Cfg Does Not Contain a Valid Drive/Directory Name.\n",
       "zantoria: hint: ZANTORIA_DRIVE_Q is not set\n"},
      {"bulletin configuration missing", [](BbsFixture& b) { SetLine(b, 19, "BOTH NONE.CFG"); }, {"Files.cfg"}, 2,
       "■ The Cfg Does Not Contain a Valid Bulletin Cfg Path/File.\n", "no file "},
      {"bulletin line 1 folder", [](BbsFixture& b) { b.WriteLines("Bull.cfg", {"C:\\NONE\\FILES.BBS"}); },
       {"Files.cfg"}, 2, "■ Line 1 Of the Bulletin Cfg File Does Not Contain a Valid Drive/Directory.\n",
       "/NONE does not exist"},
      {"ASCII list is a folder", [](BbsFixture& b) { SetLine(b, 2, "C:\\WC"); }, {"Files.cfg"}, 2,
       "Invalid Path : C:\\WC\n", "/WC is a folder"},
      {"ASCII list names MakeWild.Dat", [](BbsFixture& b) { SetLine(b, 2, "C:\\WC\\MAKEWILD.DAT"); }, {"Files.cfg"},
       2, "Invalid Path : C:\\WC\\MAKEWILD.DAT\n", "a file the run reads or the BBS keeps"},
      {"colour list is a folder (the run goes on)", [](BbsFixture& b) { b.WriteLines("Bull.cfg", {"C:\\WC"}); },
       {"Files.cfg"}, 0, "Invalid Path or File Format : C:\\WC\n", "a run goes on without it"},
      {"colour list is the ASCII list (the run goes on)",
       [](BbsFixture& b) { b.WriteLines("Bull.cfg", {"C:\\FILES.TXT"}); }, {"Files.cfg"}, 0,
       "Invalid Path or File Format : C:\\FILES.TXT\n", "it is the ASCII list"},
      {"ERROR.LOG cannot be written", [](BbsFixture& b) { b.dir().MakeDir("ERROR.LOG"); }, {"Files.cfg"}, 5,
       "Error log: ERROR.LOG -> ", "zantoria: ERROR.LOG cannot be written: "},
      {"no database yet (the run creates it)",
       [](BbsFixture& b) { std::filesystem::remove(b.dir().Join("WC/FILEDB/ALLFILES.DAT")); }, {"Files.cfg"}, 0,
       "Database check: no database yet; a run creates an empty one\n", "a run creates it empty"},
      {"no database but earlier lists (a share not mounted?)",
       [](BbsFixture& b) {
         // The same missing data file as in the case before, but now an earlier ASCII list exists.
         // That alone turns exit code 0 into 3: a BBS that has produced lists should have a
         // database, so its absence is reported as a fault.
         std::filesystem::remove(b.dir().Join("WC/FILEDB/ALLFILES.DAT"));
         b.WriteLines("FILES.TXT", {"the lists of the last run"});
       },
       {"Files.cfg"}, 3, "Database check: no database; a run creates an empty one and keeps the previous lists\n",
       "ALLFILES.DAT, through ZANTORIA_DRIVE_C) although earlier lists do"},
      {"database folder missing",
       [](BbsFixture& b) { std::filesystem::remove_all(b.dir().Join("WC/FILEDB")); }, {"Files.cfg"}, 3,
       "Unable to create file database 9900\nUnable to lock file 9900\nUnable to open file database 9900\n"
       "Unable to open file database 3\n",
       "/WC/FILEDB does not exist"},
      {"database on an unset drive",
       [](BbsFixture& b) { b.dir().Write("WC/MakeWild.Dat", MakeWildBytes("Test BBS", "Q:\\FILEDB", 0, 0, 5)); },
       {"Files.cfg"}, 3, "Unable to create file database 9900\n", "zantoria: hint: ZANTORIA_DRIVE_Q is not set\n"},
      {"database not closed after a change",
       [&](BbsFixture& b) { testing::MarkNotClosed(b.dir().Join("WC/FILEDB/ALLFILES.DAT")); }, {"Files.cfg"}, 3,
       "Unable to open file database 10010\nUnable to open file database 0\n"
       "Database check: data file marked as not closed after a change\n",
       "run zantoria-db rebuild C:\\WC\\FILEDB\\ALLFILES"},
      {"shared database not closed after a change",
       [&](BbsFixture& b) {
         // Network type 2 makes the database a shared one. The records were imported before this
         // under type 0, and only the BBS configuration is replaced.
         b.dir().Write("WC/MakeWild.Dat", MakeWildBytes("Test BBS", "C:\\WC\\FILEDB", 2, 0, 5));
         testing::MarkNotClosed(b.dir().Join("WC/FILEDB/ALLFILES.DAT"));
       },
       {"Files.cfg"}, 3, "Unable to open file database 10010\n", "run zantoria-db rebuild"},
      {"damaged index page",
       [](BbsFixture& b) {
         testing::BreakIndexPage(b.dir().Join("WC/FILEDB/ALLFILES.DAT"), b.dir().Join("WC/FILEDB/ALLFILES.IX"), 1, 1);
       },
       {"Files.cfg"}, 3, "Database check: key 1: ", "problem"},
  };
  // clang-format on
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // A new BBS for each fault, so one case's damage cannot reach the next.
    BbsFixture bbs;
    WriteDemo(bbs);
    ImportRecords(bbs, kRecords);
    // Done before the fault is made and the snapshot is taken. Removing a file that is not there
    // is no error for this call.
    std::filesystem::remove(bbs.dir().Join("records.jsonl"));
    // The fault has to be in place before the snapshot, or its own changes would be taken for
    // changes made by the check.
    fault.make(bbs);
    const auto before = Snapshot(bbs.dir().path());
    CheckResult r = Check(fault.args);
    // The numbers are compared without stopping, and both streams are printed, so one failing case
    // shows what was said and the other cases still run.
    EXPECT_EQ(r.exit_code, fault.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(fault.words), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(fault.hint), std::string::npos) << r.err;
    EXPECT_EQ(Changes(before, Snapshot(bbs.dir().path())), "");
  }
}

// On a database shared on a network the check is a read-only reading
// station, which changes nothing, not even its own slot of the control
// file's change table. Without a control file no station has the database
// open, and it is read without locks.
TEST(ConfigCheckTest, ASharedDatabaseIsCheckedAsAReadingStation) {
  BbsFixture bbs;
  WriteDemo(bbs);
  bbs.dir().Write("WC/MakeWild.Dat", MakeWildBytes("Test BBS", "C:\\WC\\FILEDB", 2, 0, 5));
  ImportRecords(bbs, kRecords);
  // The first pass depends on this file: without it both passes would test the case that has no
  // control file.
  ASSERT_TRUE(bbs.dir().Exists("WC/FILEDB/ALLFILES.DIA"));
  // The order matters, because the second pass deletes the control file and nothing brings it
  // back.
  for (bool control_file : {true, false}) {
    if (!control_file) std::filesystem::remove(bbs.dir().Join("WC/FILEDB/ALLFILES.DIA"));
    // Taken anew in each pass, after the deletion, which would otherwise be reported as a change.
    // It also shows that the check does not create the control file again.
    const auto before = Snapshot(bbs.dir().path());
    CheckResult r = Check({"Files.cfg", "GLOBAL"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(control_file ? "opened shared as a reading station"
                                      : "no station has it open, read without locks"),
              std::string::npos)
        << r.out;
    // Searched for as one block, so the record count, the scan and the first area have to follow
    // one another directly. The counts must be the same with and without locks.
    EXPECT_NE(r.out.find("\nDatabase check: 5 records, no problems\nScan: global scan\nArea 1 Area 1: 2 files\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Changes(before, Snapshot(bbs.dir().path())), "");
  }
}

// The real file layer, except that the files are copied aside just before
// the `at`-th write: what a station that stopped there leaves behind.
class StopAtWrite : public testing::ForwardingFileIo {
 public:
  // `at` counts from 1, and writes to the different files share one count, because they go through
  // the same object.
  StopAtWrite(int at, std::function<void()> stop) : at_(at), stop_(std::move(stop)) {}
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override {
    // The copy is made before the write is passed on, so it lacks exactly this write and those
    // after it. The write then goes ahead and the engine finishes normally; what was cut short
    // exists in the copies alone. The comparison is true once, so `stop` cannot run a second time.
    if (++writes_ == at_) stop_();
    return ForwardingFileIo::PWrite(fd, buf, n, offset);
  }

 private:
  int at_;
  int writes_ = 0;
  std::function<void()> stop_;
};

// A journalled database whose last change was cut short: a run undoes it
// from the journal before it reads, which --check, a reader, must not do.
// It says so, changes nothing, and the run then works.
TEST(ConfigCheckTest, AChangeLeftInTheJournalIsForARunToUndo) {
  BbsFixture bbs;
  WriteDemo(bbs);
  // Network type 0 and journal choice 2, which is the pair that makes this a journalled database
  // used by one station.
  bbs.dir().Write("WC/MakeWild.Dat", MakeWildBytes("Test BBS", "C:\\WC\\FILEDB", 0, 2, 5));
  ImportRecords(bbs, kRecords);
  // The tool left a change table in the control file; this BBS's stations
  // keep only their journal there.
  std::filesystem::remove(bbs.dir().Join("WC/FILEDB/ALLFILES.DIA"));
  const std::string files[] = {"WC/FILEDB/ALLFILES.DAT", "WC/FILEDB/ALLFILES.IX", "WC/FILEDB/ALLFILES.DIA"};
  std::map<std::string, std::string> sound;
  // The control file has just been removed, so its content is kept as an empty string, and writing
  // it back later creates an empty file.
  for (const std::string& f : files) sound[f] = bbs.dir().Read(f).value_or("");
  bool journal_left = false;
  // Looks for a moment at which the journal is in use. Each round makes the same change from the
  // same sound files but takes the copies one write later: before write 1, then before write 2,
  // and so on, up to 39. It ends at the first copy whose control file has content.
  for (int at = 1; at < 40 && !journal_left; ++at) {
    std::map<std::string, std::string> stopped;
    StopAtWrite io(at, [&] {
      // Runs inside the engine's write call and reads the files as they are on disk at that
      // moment.
      for (const std::string& f : files) stopped[f] = bbs.dir().Read(f).value_or("");
    });
    Engine::Options options;
    options.io = &io;
    options.resolve = DosNameResolver();
    // A new engine in each round, along with a new write counter, so that `at` means the same
    // write in the same sequence.
    Engine engine(options);
    engine.EngineInit(NetworkType::kNone);
    IsamFile* file = nullptr;
    ASSERT_TRUE(
        engine.OpenIsamFile(file, "C:\\WC\\FILEDB\\ALLFILES", OpenOptions{false, false, true, false}).ok())
        << engine.EngineError();
    FileRecord record;
    record.Name = "NEW.ZIP";
    record.Area = 1;
    // The change itself has to succeed, as does the close below; a failure here would mean that
    // the copies come from something other than an ordinary change.
    EXPECT_TRUE(engine.AddKey(file, 1, 99, FileKey(record, 1)).ok()) << engine.EngineError();
    EXPECT_TRUE(engine.CloseIsamFile(file).ok()) << engine.EngineError();
    engine.EngineDone();
    // Puts the sound files back for the next round. This has to wait until the engine has closed
    // the file, or its last writes could land on top of the restored bytes.
    for (const std::string& f : files) bbs.dir().Write(f, sound[f]);
    // If the change took fewer than `at` writes, nothing was copied. The map then yields an empty
    // string, and the round counts as a miss.
    if (stopped["WC/FILEDB/ALLFILES.DIA"].size() > 1) {
      // From here on the BBS holds the interrupted state, all three files from the same moment.
      // Mixing them with the sound ones would not be a state any station could leave.
      for (const std::string& f : files) bbs.dir().Write(f, stopped[f]);
      journal_left = true;
    }
  }
  // Without an interrupted change the rest would merely check a sound database, so the test stops
  // here.
  ASSERT_TRUE(journal_left);

  const auto before = Snapshot(bbs.dir().path());
  CheckResult r = Check({"Files.cfg"});
  // An interrupted change is no fault for the exit code, since a run can deal with it; it appears
  // as a warning on the error stream.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Database check: the control file holds an interrupted change; a run undoes it first\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("zantoria: warning: the database cannot be checked before"), std::string::npos) << r.err;
  // The journal must still be there afterwards, because the run below needs it to undo the change.
  EXPECT_EQ(Changes(before, Snapshot(bbs.dir().path())), "");

  RecordingSink sink;
  FakeClock clock(CivilTime{2026, 12, 16, 12, 0, 0});
  zantoria::Run run({"Files.cfg"}, sink, clock, true);
  EXPECT_EQ(run.Start(), 0);
  EXPECT_EQ(run.state().database_error, 0);
  EXPECT_EQ(Check({"Files.cfg"}).exit_code, 0);
}

// What --check says a run writes to ERROR.LOG is what a run writes there.
TEST(ConfigCheckTest, DatabaseWordsAreTheLinesARunLogs) {
  // Three database faults, chosen so that the check prints "Unable to" lines for each of them.
  const std::pair<const char*, std::function<void(BbsFixture&)>> faults[] = {
      {"folder missing", [](BbsFixture& b) { std::filesystem::remove_all(b.dir().Join("WC/FILEDB")); }},
      {"unset drive",
       [](BbsFixture& b) { b.dir().Write("WC/MakeWild.Dat", MakeWildBytes("Test BBS", "Q:\\FILEDB", 0, 0, 5)); }},
      {"not closed", [](BbsFixture& b) { testing::MarkNotClosed(b.dir().Join("WC/FILEDB/ALLFILES.DAT")); }},
  };
  for (const auto& [name, make] : faults) {
    SCOPED_TRACE(name);
    BbsFixture bbs;
    WriteDemo(bbs);
    ImportRecords(bbs, kRecords);
    make(bbs);
    // The check goes first, while the BBS is as the fault left it; the run afterwards writes to
    // ERROR.LOG.
    CheckResult check = Check({"Files.cfg"});
    std::string words;
    std::istringstream lines(check.out);
    for (std::string line; std::getline(lines, line);) {
      // True only when the line begins with these words, so other report lines are left out.
      if (line.rfind("Unable to ", 0) == 0) words += line + "\n";
    }
    // Two empty texts would be equal and prove nothing, so the check has to have said something.
    ASSERT_FALSE(words.empty()) << check.out;

    RecordingSink sink;
    FakeClock clock(CivilTime{2026, 12, 16, 12, 0, 0});
    zantoria::Run run({"Files.cfg"}, sink, clock, true);
    run.Start();
    std::string logged;
    // A log that was never written reads as empty and then fails the comparison, because `words`
    // is not empty.
    std::istringstream log(bbs.dir().Read("ERROR.LOG").value_or(""));
    for (std::string line; std::getline(log, line);) {
      // getline splits at the LF and leaves the CR of a CR LF line end, which the check's own
      // output does not have.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t at = line.find("   Unable to ");
      // In the log something stands before the message, followed by three blanks. Skipping those 3
      // characters leaves the text from "Unable to" on, in the form in which the check prints it.
      if (at != std::string::npos) logged += line.substr(at + 3) + "\n";
    }
    // One comparison covers wording, error numbers, order and the number of lines, repeated ones
    // included.
    EXPECT_EQ(words, logged);
  }
}

}  // namespace
}  // namespace zantoria
