/*
 * Checks how ReadListConfig turns the numbered lines of a config file into settings, area
 * selections and BBS data, and which messages it sends on the way. Most tests start from
 * GoodLines, swap in one or two lines by position through With, and let ReadLines write the file
 * and run the reader. The file name is relative and drive C: paths map into the fixture, so a
 * BbsFixture has to be alive while the reader runs. A failed read is told apart by its exit code
 * and by the messages sent before it stopped, which show how far it got.
 */
#include "driver/list_config.h"

#include <gtest/gtest.h>

#include "driver/bbs_fixture.h"
#include "driver/exit_codes.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::GoodLines;
using testing::kB;

// Everything one read produces, returned by value so that a second read in the same test starts
// from fresh defaults. The outcome starts as Continue just to have a value; ReadLines overwrites
// it.
struct ReadResult {
  Outcome outcome = Outcome::Continue();
  ListConfig config;
  AreaTable areas;
  BbsConfig bbs;
  std::vector<std::string> messages;
};

// Reads `lines` written as Files.cfg in the fixture's current directory.
ReadResult ReadLines(const BbsFixture& bbs, const std::vector<std::string>& lines) {
  bbs.WriteLines("Files.cfg", lines);
  ReadResult result;
  RecordingSink sink;
  result.outcome = ReadListConfig("Files.cfg", result.config, result.areas, result.bbs, sink);
  result.messages = sink.lines();
  return result;
}

// Returns a copy of the lines with one replaced, so calls can be nested to change several. The
// number counts from 1 as the messages do, and must lie between 1 and lines.size(): 0 would wrap
// round and index far outside the vector.
std::vector<std::string> With(std::vector<std::string> lines, size_t line_number, std::string text) {
  lines[line_number - 1] = std::move(text);
  return lines;
}

TEST(ListConfigTest, ReadsEveryLine) {
  BbsFixture bbs;
  bbs.WriteLines("bull.cfg", {"FILES.BBS"});
  std::vector<std::string> lines = {
      "c:\\wc  \t",                      // 1
      "area 2 files.txt",                // 2
      "C:\\WC\\FILES\\AREA3\\list.zip",  // 3
      "pack -a",                         // 4
      " -x tail ",                       // 5
      "*xyz",                            // 6
      "INCLUDE 1 3",                     // 7
      "L",                               // 8
      "Y",                               // 9
      "y",                               // 10
      "N",                               // 11
      "Y ",                              // 12
      "Y",                               // 13
      "Y,Act1 extra",                    // 14
      "y",                               // 15
      "pw-only",                         // 16
      "Y",                               // 17
      "N",                               // 18
      "both bull.cfg",                   // 19
      "yes",                             // 20
      "  Replaced!  ",                   // 21
      "2-3",                             // 22
      "dd-nnn-yyyy and then more",       // 23
  };
  ReadResult r = ReadLines(bbs, lines);
  ASSERT_TRUE(r.outcome.ok());
  // The whole list is compared, so an extra, missing or reordered message fails too.
  EXPECT_EQ(r.messages, (std::vector<std::string>{
                            kB + " Reading config file",
                            kB + " ASCII List Path : C:\\WC\\FILES\\AREA2\\FILES.TXT",
                            kB + " Archived List Path : C:\\WC\\FILES\\AREA3\\LIST.ZIP",
                            kB + " Closing config file",
                        }));
  const ListConfig& c = r.config;
  // The blanks and the tab after the path are dropped and the letters become capitals.
  EXPECT_EQ(c.bbsDir, "C:\\WC");
  EXPECT_EQ(r.bbs.BbsName(), "Test BBS");
  EXPECT_EQ(r.areas.highest_area(), 5);
  EXPECT_EQ(c.asciiListPath, "C:\\WC\\FILES\\AREA2\\FILES.TXT");
  EXPECT_EQ(c.listBaseName, "FILES");
  EXPECT_EQ(c.archivePath, "C:\\WC\\FILES\\AREA3\\LIST.ZIP");
  EXPECT_EQ(c.listArea, 2);
  EXPECT_EQ(c.archiverCommand, "pack -a");  // as written
  EXPECT_TRUE(c.archiveEnabled);
  // Unlike the paths, the tail keeps its blanks at both ends.
  EXPECT_EQ(c.archiverTail, " -x tail ");
  // Just the first character of "*xyz" counts.
  EXPECT_EQ(c.titleFillChar, '*');
  // "1 3" names two single areas, not a range: area 2 stays unselected.
  EXPECT_TRUE(r.areas.IsSelected(1));
  EXPECT_FALSE(r.areas.IsSelected(2));
  EXPECT_TRUE(r.areas.IsSelected(3));
  EXPECT_TRUE(c.oneLineEntries);
  EXPECT_TRUE(c.extendedDescriptions);
  EXPECT_TRUE(c.freshenList);
  EXPECT_TRUE(c.useAreaHeaderFiles);
  EXPECT_FALSE(c.areaTotals);
  EXPECT_FALSE(c.topTen);  // a trailing blank makes it not Y
  EXPECT_TRUE(c.useIncludeFiles);
  EXPECT_TRUE(c.activityLog);
  // From "Y,Act1 extra" the suffix is the word after the comma; it ends at the next blank.
  EXPECT_EQ(c.activityLogPath, "C:\\WC\\Activity.Act1");
  EXPECT_TRUE(c.eraseListAfterArchive);
  EXPECT_TRUE(c.passwordedOnly);
  EXPECT_FALSE(c.listPassworded);
  EXPECT_TRUE(c.listBadFiles);
  EXPECT_FALSE(c.abbreviationIndex);
  EXPECT_TRUE(c.writeColourList);
  EXPECT_TRUE(c.writeAsciiList);
  EXPECT_EQ(c.bulletinConfigPath, "bull.cfg");
  EXPECT_TRUE(c.replaceDescriptions);
  EXPECT_EQ(c.replacementDescription, "  Replaced!  ");
  EXPECT_FALSE(r.areas.IsReplaced(1));
  EXPECT_TRUE(r.areas.IsReplaced(2));
  EXPECT_TRUE(r.areas.IsReplaced(3));
  // The picture is cut to 20 characters: "dd-nnn-yyyy" is 11 and " and then" another 9, so " more"
  // is lost.
  EXPECT_EQ(c.datePicture, "dd-nnn-yyyy and then");
}

// Each row: the lines changed from GoodLines (line number, text) and the
// messages expected after "Reading config file". Every row stops with
// exit code 0.
struct FailureCase {
  const char* what;
  // Line numbers count from 1, as in With.
  std::vector<std::pair<size_t, std::string>> changes;
  std::vector<std::string> messages;
};

TEST(ListConfigTest, FailureTable) {
  const std::string kLine2Area = "Line Number 2 in the Cfg File has an Invalid Wildcat Area Number";
  const std::string kLine3Area = "Line Number 3 in the Cfg File has an Invalid Wildcat Area Number";
  const std::string kDoc = "Please Refer to the Zantoria.Doc File for more Information";
  const std::string kLine1 = kB + " You have specified an invalid Path to Wildcat on Line 1 of the Cfg File";
  const std::string kAscii = kB + " ASCII List Path : C:\\FILES.TXT";
  const std::string kLine2Dir = kB + " Line 2 of the Cfg Does Not Contain a Valid Drive/Directory Name.";
  const std::string kLine3Dir = kB + " Line 3 of the Cfg Does Not Contain a Valid Drive/Directory Name.";
  const std::string kBull = kB + " The Cfg Does Not Contain a Valid Bulletin Cfg Path/File.";
  // The fixture's highest area is 5, so 6 is the first number too high. 4294967301 is 2^32 + 5:
  // cut to 32 bits it would become the valid area 5, so that row catches a number parsed without a
  // range check. A missing directory is reported after the path itself has been announced, hence
  // two messages in those rows.
  const FailureCase cases[] = {
      {"no MakeWild.Dat", {{1, "C:\\NOWHERE"}}, {kLine1}},
      {"unmapped drive", {{1, "Q:\\WC"}}, {kLine1}},
      {"directory is a file", {{1, "C:\\WC\\MakeWild.Dat"}}, {kLine1}},
      {"AREA without number", {{2, "AREA"}}, {kLine2Area, kDoc}},
      {"AREA 0", {{2, "AREA 0 LIST.TXT"}}, {kLine2Area, kDoc}},
      {"AREA above highest", {{2, "AREA 6 LIST.TXT"}}, {kLine2Area, kDoc}},
      {"AREA not a number", {{2, "AREA X Y"}}, {kLine2Area, kDoc}},
      {"AREA negative", {{2, "area -1 LIST.TXT"}}, {kLine2Area, kDoc}},
      {"AREA huge", {{2, "AREA 4294967301 LIST.TXT"}}, {kLine2Area, kDoc}},
      {"line 2 directory missing",
       {{2, "C:\\NOWHERE\\list.txt"}},
       {kB + " ASCII List Path : C:\\NOWHERE\\LIST.TXT", kLine2Dir}},
      {"line 2 unmapped drive", {{2, "Q:\\LIST.TXT"}}, {kB + " ASCII List Path : Q:\\LIST.TXT", kLine2Dir}},
      {"line 3 AREA 0", {{3, "AREA 0 LIST.ZIP"}}, {kAscii, kLine3Area, kDoc}},
      {"line 3 AREA above highest", {{3, "AREA 0x6 LIST.ZIP"}}, {kAscii, kLine3Area, kDoc}},
      {"line 3 directory missing",
       {{3, "C:\\NOWHERE\\LIST.ZIP"}},
       {kAscii, kB + " Archived List Path : C:\\NOWHERE\\LIST.ZIP", kLine3Dir}},
      {"BULL without file", {{19, "BULL"}}, {kAscii, kB + " Archived List Path : C:\\FILES.ZIP", kBull}},
      {"BOTH naming no file",
       {{19, "both none.cfg"}},
       {kAscii, kB + " Archived List Path : C:\\FILES.ZIP", kBull}},
      {"BULL naming a directory", {{19, "BULL WC"}}, {kAscii, kB + " Archived List Path : C:\\FILES.ZIP", kBull}},
  };
  for (const FailureCase& c : cases) {
    BbsFixture bbs;
    std::vector<std::string> lines = GoodLines();
    for (const auto& [number, text] : c.changes) lines[number - 1] = text;
    ReadResult r = ReadLines(bbs, lines);
    EXPECT_FALSE(r.outcome.ok()) << c.what;
    EXPECT_EQ(r.outcome.exit_code(), kExitConfiguration) << c.what;
    std::vector<std::string> expected = {kB + " Reading config file"};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    // An exact match also proves that "Closing config file" is not sent when the read stops early.
    EXPECT_EQ(r.messages, expected) << c.what;
  }
}

// Calls ReadListConfig directly, since ReadLines would create the file first. The single message
// shows that "Reading config file" is sent only once the file has been opened.
TEST(ListConfigTest, MissingFileStopsWithItsMessage) {
  BbsFixture bbs;
  ListConfig config;
  AreaTable areas;
  BbsConfig bbs_config;
  RecordingSink sink;
  Outcome outcome = ReadListConfig("None.cfg", config, areas, bbs_config, sink);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.exit_code(), kExitConfiguration);
  EXPECT_EQ(sink.lines(),
            (std::vector<std::string>{kB + " You have specified an invalid  Cfg File on the Command Line"}));
}

TEST(ListConfigTest, BbsConfigNameIsCutTo80Characters) {
  BbsFixture bbs;
  // C:\WC\ + 61 characters + \MakeWild.Dat is 80 characters: found.
  std::string fits(61, 'D');
  // The last argument is the highest area number, here 1.
  bbs.dir().Write("WC/" + fits + "/MakeWild.Dat", testing::MakeWildBytes("Fits", "", 0, 0, 1));
  ReadResult r = ReadLines(bbs, With(GoodLines(), 1, "C:\\WC\\" + fits));
  EXPECT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.bbs.BbsName(), "Fits");
  // One more character and the name loses its last one: not found.
  std::string over(62, 'D');
  bbs.dir().Write("WC/" + over + "/MakeWild.Dat", testing::MakeWildBytes("Over", "", 0, 0, 1));
  r = ReadLines(bbs, With(GoodLines(), 1, "C:\\WC\\" + over));
  EXPECT_FALSE(r.outcome.ok());
  EXPECT_EQ(r.messages.back(), kB + " You have specified an invalid Path to Wildcat on Line 1 of the Cfg File");
}

TEST(ListConfigTest, EmptyLineOneLooksInTheCurrentDirectory) {
  BbsFixture bbs;
  // The name and the highest area differ from those of the fixture's own BBS ("Test BBS", 5), so
  // the checks below tell which MakeWild.Dat was read.
  bbs.dir().Write("MakeWild.Dat", testing::MakeWildBytes("Here", "", 0, 0, 1));
  ReadResult r = ReadLines(bbs, With(GoodLines(), 1, ""));
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.bbsDir, "");
  EXPECT_EQ(r.bbs.BbsName(), "Here");
  EXPECT_EQ(r.areas.highest_area(), 1);
}

TEST(ListConfigTest, AreaLinesAndPlainNames) {
  BbsFixture bbs;
  // Line 2 in an area (hexadecimal area number), line 3 as well: line 3's
  // area wins.
  ReadResult r = ReadLines(bbs, With(With(GoodLines(), 2, "Area 0x4 files.txt"), 3, "AREA 5H list.zip extra"));
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.asciiListPath, "C:\\WC\\FILES\\AREA4\\FILES.TXT");
  EXPECT_EQ(r.config.archivePath, "C:\\WC\\FILES\\AREA5\\LIST.ZIP");
  EXPECT_EQ(r.config.listArea, 5);

  // Plain names without a directory stand for the current directory.
  r = ReadLines(bbs, With(With(GoodLines(), 2, "my.list.txt  "), 3, "list.zip"));
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.asciiListPath, "MY.LIST.TXT");
  // The base name ends at the first dot, not the last: MY.LIST.TXT gives MY.
  EXPECT_EQ(r.config.listBaseName, "MY");
  EXPECT_EQ(r.config.archivePath, "LIST.ZIP");
  // 0 stands for no area: neither line uses the AREA form.
  EXPECT_EQ(r.config.listArea, 0);
}

TEST(ListConfigTest, AreaLineWithoutFileAreaDatGivesTheCurrentDirectory) {
  BbsFixture bbs;
  // The area number is checked against the highest area from MakeWild.Dat, so area 2 is still
  // accepted; what is lost is its directory.
  std::remove(bbs.dir().Join("WC/FileArea.Dat").c_str());
  ReadResult r = ReadLines(bbs, With(GoodLines(), 2, "AREA 2 files.txt"));
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.asciiListPath, "FILES.TXT");
  EXPECT_EQ(r.config.listArea, 2);
}

TEST(ListConfigTest, ThreeLineFileLeavesEverythingElseOff) {
  BbsFixture bbs;
  ReadResult r = ReadLines(bbs, {"C:\\WC", "LIST.TXT", "LIST.ZIP"});
  ASSERT_TRUE(r.outcome.ok());
  const ListConfig& c = r.config;
  EXPECT_TRUE(c.archiveEnabled);
  EXPECT_EQ(c.archiverCommand, "");
  EXPECT_EQ(c.archiverTail, "");
  EXPECT_EQ(c.titleFillChar, ' ');
  for (bool on :
       {c.oneLineEntries, c.extendedDescriptions, c.freshenList, c.useAreaHeaderFiles, c.areaTotals, c.topTen,
        c.useIncludeFiles, c.activityLog, c.eraseListAfterArchive, c.passwordedOnly, c.listPassworded,
        c.listBadFiles, c.abbreviationIndex, c.writeColourList, c.replaceDescriptions}) {
    EXPECT_FALSE(on);
  }
  EXPECT_TRUE(c.writeAsciiList);
  EXPECT_EQ(c.datePicture, "mm/dd/yy");
  for (int area = 1; area <= 999; ++area) {
    ASSERT_FALSE(r.areas.IsSelected(area));
    ASSERT_FALSE(r.areas.IsReplaced(area));
  }
}

struct SwitchCase {
  size_t line;
  const char* text;
  // A pointer to member, so one table can check different switches of ListConfig.
  bool ListConfig::*field;
  bool expected;
};

TEST(ListConfigTest, SwitchLines) {
  const SwitchCase cases[] = {
      {4, "none", &ListConfig::archiveEnabled, false},     {4, "NONE ", &ListConfig::archiveEnabled, true},
      {8, "S", &ListConfig::oneLineEntries, true},         {8, "S", &ListConfig::extendedDescriptions, false},
      {8, "s ", &ListConfig::oneLineEntries, false},       {9, "Y ", &ListConfig::freshenList, false},
      {9, "YES", &ListConfig::freshenList, false},         {14, "Y", &ListConfig::activityLog, true},
      {14, "YES X", &ListConfig::activityLog, false},      {16, "Y", &ListConfig::listPassworded, true},
      {16, "Y", &ListConfig::passwordedOnly, false},       {16, "PW-ONLY", &ListConfig::passwordedOnly, true},
      {18, "Y", &ListConfig::abbreviationIndex, true},     {20, "yes", &ListConfig::replaceDescriptions, true},
      {20, " Y", &ListConfig::replaceDescriptions, false},
  };
  for (const SwitchCase& c : cases) {
    BbsFixture bbs;
    ReadResult r = ReadLines(bbs, With(GoodLines(), c.line, c.text));
    ASSERT_TRUE(r.outcome.ok());
    EXPECT_EQ(r.config.*c.field, c.expected) << "line " << c.line << ": '" << c.text << "'";
  }
}

TEST(ListConfigTest, ActivityLogWithoutSuffix) {
  BbsFixture bbs;
  ReadResult r = ReadLines(bbs, With(GoodLines(), 14, "y"));
  // The dot stays even when no suffix follows it.
  EXPECT_EQ(r.config.activityLogPath, "C:\\WC\\Activity.");
}

TEST(ListConfigTest, LineNineteenChoosesTheLists) {
  struct Case {
    const char* text;
    bool colour;
    bool ascii;
    const char* bulletin;
  };
  const Case cases[] = {
      {"BULL Bull.cfg", true, false, "Bull.cfg"},
      {"Both,Bull.cfg", true, true, "Bull.cfg"},
      {"LIST Bull.cfg", false, true, ""},
      {"", false, true, ""},
  };
  for (const Case& c : cases) {
    BbsFixture bbs;
    // Needed by the BULL and BOTH rows, which fail if the named file does not exist.
    bbs.WriteLines("Bull.cfg", {"FILES.BBS"});
    ReadResult r = ReadLines(bbs, With(GoodLines(), 19, c.text));
    ASSERT_TRUE(r.outcome.ok()) << c.text;
    EXPECT_EQ(r.config.writeColourList, c.colour) << c.text;
    EXPECT_EQ(r.config.writeAsciiList, c.ascii) << c.text;
    EXPECT_EQ(r.config.bulletinConfigPath, c.bulletin) << c.text;
  }
}

TEST(ListConfigTest, LongLinesKeepTheirFirst255Bytes) {
  BbsFixture bbs;
  std::string long_text(10 * 1024, 'r');
  std::vector<std::string> lines = With(GoodLines(), 21, long_text);
  // Two long lines, one early and one late: if the excess spilled over into the following lines,
  // the settings after them would shift.
  lines = With(lines, 5, long_text);
  ReadResult r = ReadLines(bbs, lines);
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.replacementDescription, std::string(255, 'r'));
  EXPECT_EQ(r.config.archiverTail, std::string(255, 'r'));
  EXPECT_EQ(r.config.datePicture, "mm/dd/yy");  // line 22 and 23 are still where they were
}

TEST(ListConfigTest, HighestAreaAbove999IsHandledAs999) {
  BbsFixture bbs;
  bbs.dir().Write("WC/MakeWild.Dat", testing::MakeWildBytes("Big", "", 0, 0, 5000));
  ReadResult r = ReadLines(bbs, With(With(GoodLines(), 2, "AREA 999 A.TXT"), 3, "AREA 1000 A.ZIP"));
  EXPECT_FALSE(r.outcome.ok());
  EXPECT_EQ(r.messages.back(), "Please Refer to the Zantoria.Doc File for more Information");
  EXPECT_EQ(r.messages[1], kB + " ASCII List Path : A.TXT");  // area 999 has no record: current directory
}

}  // namespace
}  // namespace zantoria
