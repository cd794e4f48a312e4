#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/bbs_fixture.h"
#include "driver/scan_fixture.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::GoodLines;
using testing::kB;

struct RunResult {
  int exit_code = -1;
  std::vector<std::string> messages;
  int64_t slept_ms = 0;
};

// Runs with `args` in the fixture's directory, on a fake clock.
RunResult RunWith(std::vector<std::string> args, bool headless = true) {
  RecordingSink sink;
  FakeClock clock;
  // The sink and the clock are made before the run and read after it, so both must outlive it. The
  // clock is fake: waits are added up, not slept.
  zantoria::Run run(std::move(args), sink, clock, headless);
  RunResult result;
  result.exit_code = run.Start();
  result.messages = sink.lines();
  result.slept_ms = clock.slept_ms();
  return result;
}

const std::string kClear(RecordingSink::kClearMark);

TEST(RunTest, MissingFirstArgument) {
  BbsFixture bbs;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    RunResult r = RunWith(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.messages,
              (std::vector<std::string>{kClear, "You must have the Config. Filename on the command Line!",
                                        "Example :  Zantoria Files.cfg"}));
  }
}

TEST(RunTest, ConfigurationFileNotFound) {
  BbsFixture bbs;
  // A missing file, a directory and a path on another drive get the same message, with the name as
  // it was typed.
  for (const char* name : {"None.cfg", "WC", "Q:\\Files.cfg"}) {
    RunResult r = RunWith({name, "GLOBAL"});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(r.messages, (std::vector<std::string>{kClear, std::string(name) + " was not found"}));
  }
}

TEST(RunTest, ConfigurationErrorEndsWithCodeTwoAndCreatesNothing) {
  BbsFixture bbs;
  std::vector<std::string> lines = GoodLines();
  lines[2] = "AREA 9 LIST.ZIP";
  bbs.WriteLines("Files.cfg", lines);
  RunResult r = RunWith({"Files.cfg"});
  EXPECT_EQ(r.exit_code, kExitConfiguration);
  EXPECT_EQ(r.messages.back(), "Please Refer to the Zantoria.Doc File for more Information");
  // The configuration is rejected before a list file is made, so nothing is left behind.
  EXPECT_FALSE(bbs.dir().Exists("FILES.TXT"));
}

TEST(RunTest, StartUpCreatesBothListsAndLoadsTheAreas) {
  BbsFixture bbs;
  std::vector<std::string> lines = GoodLines();
  lines[18] = "BOTH Bull.cfg";
  bbs.WriteLines("Files.cfg", lines);
  bbs.WriteLines("Bull.cfg", {"C:\\FILES.BBS", "0F"});
  bbs.dir().Write("FILES.TXT", "an old list that must go");
  // An empty database: a missing one beside an old list keeps the list.
  testing::ImportRecords(bbs, "");
  RecordingSink sink;
  FakeClock clock;
  // The name differs in case from the Files.cfg written above, so the lookup must ignore case. The
  // zantoria:: is needed because inside a TEST body plain Run names a member of the GoogleTest
  // base class.
  zantoria::Run run({"files.cfg", "7"}, sink, clock, true);
  // The archive's record is not found: the lists are complete and in
  // place, but freshening failed.
  EXPECT_EQ(run.Start(), kExitArchive);
  EXPECT_EQ(sink.lines(), (std::vector<std::string>{
                              kB + " Reading config file",
                              kB + " ASCII List Path : C:\\FILES.TXT",
                              kB + " Archived List Path : C:\\FILES.ZIP",
                              kB + " Closing config file",
                              kB + " Reading Bulletin Config. File : Bull.cfg",
                              kB + " Closing Bulletin Config File",
                              // No AREA line names the archived list's area.
                              "Error Finding File :FILES.ZIP   In Area : 0",
                              "Change Line 3 on your .cfg file to :   Area # Filename",
                              "See Zantoria.new for more details",
                          }));
  // The old list is replaced; the colour list starts with @CLS@.
  EXPECT_EQ(bbs.dir().Read("FILES.TXT").value_or("").find("an old list"), std::string::npos);
  EXPECT_EQ(bbs.dir().Read("FILES.BBS").value_or("").substr(0, 7), "@CLS@\r\n");
  EXPECT_EQ(run.command_line().scan_mode, ScanMode::kRecent);
  EXPECT_EQ(run.command_line().recent_days, 7);
  EXPECT_EQ(run.bulletin().ColourCode(1), "@0F@");
  EXPECT_EQ(run.areas().AreaName(5), "Area 5");
  EXPECT_TRUE(run.areas().IsSelected(5));
  EXPECT_FALSE(run.state().abort_flag);
}

TEST(RunTest, RecentUploadsCutoffCountsBackFromToday) {
  BbsFixture bbs;
  std::vector<std::string> lines = GoodLines();
  lines[8] = "N";  // no freshening
  bbs.WriteLines("Files.cfg", lines);
  struct Case {
    const char* days;
    uint16_t cutoff;
  };
  // The argument is taken from day 34053: 7 gives 34046, and 0x1f is read as hexadecimal 31 and
  // gives 34022. 0 keeps today as the cutoff. 99999 would fall below day 0, so the result must be
  // 0 and not wrap round in the unsigned 16 bits.
  for (const Case& c : {Case{"7", 34046}, Case{"0x1f", 34022}, Case{"0", 34053}, Case{"99999", 0}}) {
    RecordingSink sink;
    FakeClock clock(CivilTime{1993, 3, 27, 10, 0, 0});  // day 34053
    zantoria::Run run({"Files.cfg", c.days}, sink, clock, true);
    EXPECT_EQ(run.Start(), 0);
    EXPECT_EQ(run.state().cutoff_day, c.cutoff) << c.days;
  }
}

TEST(RunTest, AsciiListThatCannotBeCreatedEndsTheRun) {
  for (bool headless : {false, true}) {
    BbsFixture bbs;
    std::vector<std::string> lines = GoodLines();
    lines[1] = "C:\\WC\\FILES";  // a directory
    lines[18] = "BOTH Bull.cfg";
    bbs.WriteLines("Files.cfg", lines);
    bbs.WriteLines("Bull.cfg", {"FILES.BBS"});
    RunResult r = RunWith({"Files.cfg"}, headless);
    EXPECT_EQ(r.exit_code, kExitConfiguration);
    EXPECT_EQ(r.messages.back(), "Invalid Path : C:\\WC\\FILES");
    // With a screen the message stays up for 5 seconds; a headless run doesn't wait.
    EXPECT_EQ(r.slept_ms, headless ? 0 : 5000);
    EXPECT_FALSE(bbs.dir().Exists("FILES.BBS"));  // the colour list comes after
  }
}

// Unlike the ASCII list, a bad colour list isn't fatal: the run reports it, clears writeColourList
// and still ends with 0 and the ASCII list in place.
TEST(RunTest, ColourListThatCannotBeCreatedIsDroppedAndTheRunGoesOn) {
  for (bool headless : {false, true}) {
    BbsFixture bbs;
    std::vector<std::string> lines = GoodLines();
    lines[8] = "N";  // no freshening, whose messages would come last
    lines[18] = "BOTH Bull.cfg";
    bbs.WriteLines("Files.cfg", lines);
    bbs.WriteLines("Bull.cfg", {"C:\\WC\\FILES"});
    RecordingSink sink;
    FakeClock clock;
    zantoria::Run run({"Files.cfg"}, sink, clock, headless);
    EXPECT_EQ(run.Start(), 0);
    EXPECT_EQ(sink.lines().back(), "Invalid Path or File Format : C:\\WC\\FILES");
    EXPECT_EQ(clock.slept_ms(), headless ? 0 : 5000);
    EXPECT_FALSE(run.config().writeColourList);
    EXPECT_TRUE(bbs.dir().Exists("FILES.TXT"));
  }
}

TEST(RunTest, ColourListOnlyCreatesNoAsciiList) {
  BbsFixture bbs;
  std::vector<std::string> lines = GoodLines();
  lines[18] = "BULL Bull.cfg";
  bbs.WriteLines("Files.cfg", lines);
  bbs.WriteLines("Bull.cfg", {"FILES.BBS"});
  RunResult r = RunWith({"Files.cfg", "global"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(bbs.dir().Exists("FILES.TXT"));
  EXPECT_EQ(bbs.dir().Read("FILES.BBS").value_or("").substr(0, 7), "@CLS@\r\n");
}

TEST(RunTest, ListsNeverReplaceTheFilesTheRunReads) {
  struct Case {
    const char* ascii;   // line 2
    const char* colour;  // line 1 of the bulletin configuration
    const char* message;
    const char* kept;  // the file that must keep its bytes
    int exit_code;     // 2 when the ASCII list is refused; the run goes on
                       // without a refused colour list (and meets the
                       // database that is no database)
  };
  // The ASCII path comes back in capitals in its message, the colour path as typed: files.cfg
  // gives FILES.CFG, but c:\files.txt stays as it is. The sixth row names one file for both lists
  // in two spellings, and the colour list is the one refused.
  const Case cases[] = {
      {"C:\\WC\\MakeWild.Dat", "FILES.BBS", "Invalid Path : C:\\WC\\MAKEWILD.DAT", "WC/MakeWild.Dat", 2},
      {"WC\\FILEAREA.DAT", "FILES.BBS", "Invalid Path : WC\\FILEAREA.DAT", "WC/FileArea.Dat", 2},
      {"files.cfg", "FILES.BBS", "Invalid Path : FILES.CFG", "Files.cfg", 2},
      {"Bull.cfg", "FILES.BBS", "Invalid Path : BULL.CFG", "Bull.cfg", 2},
      {"C:\\WC\\FILEDB\\ALLFILES.DAT", "FILES.BBS", "Invalid Path : C:\\WC\\FILEDB\\ALLFILES.DAT",
       "WC/FILEDB/ALLFILES.DAT", 2},
      {"FILES.TXT", "c:\\files.txt", "Invalid Path or File Format : c:\\files.txt", "FILES.TXT", 3},
      {"FILES.TXT", "Files.cfg", "Invalid Path or File Format : Files.cfg", "Files.cfg", 3},
  };
  for (const Case& c : cases) {
    BbsFixture bbs;
    std::vector<std::string> lines = GoodLines();
    lines[1] = c.ascii;
    lines[18] = "BOTH Bull.cfg";
    bbs.WriteLines("Files.cfg", lines);
    bbs.WriteLines("Bull.cfg", {c.colour});
    // These bytes are no database, so a run that gets past the lists ends with 3. They also show
    // whether a list was written over the file.
    bbs.dir().Write("WC/FILEDB/ALLFILES.DAT", "records");
    // In this row the kept file is the ASCII list itself, so it must exist beforehand; the failed
    // run has to leave it empty.
    if (std::string(c.kept) == "FILES.TXT") bbs.dir().Write("FILES.TXT", "");
    // Read after all the set-up and just before the run. The optional keeps a deleted file apart
    // from an empty one.
    std::optional<std::string> before = bbs.dir().Read(c.kept);
    RunResult r = RunWith({"Files.cfg"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.ascii;
    if (c.exit_code == 2) {
      EXPECT_EQ(r.messages.back(), c.message) << c.ascii;
    } else {
      // The run goes on after this message and the database error adds more, so it needn't be the
      // last.
      EXPECT_NE(std::find(r.messages.begin(), r.messages.end(), c.message), r.messages.end()) << c.ascii;
    }
    EXPECT_EQ(bbs.dir().Read(c.kept), before) << c.ascii;
  }
}

}  // namespace
}  // namespace zantoria
