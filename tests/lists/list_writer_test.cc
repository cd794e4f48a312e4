/*
 * Runs ListWriter from header to end block over real files in a scratch directory and checks the
 * bytes of both lists, the counters, the progress calls and the reported failures. A test changes
 * settings_ first, then calls Start(), WriteListHeader(), Feed() and WriteListEnd() in that order,
 * and reads the lists back afterwards, because output may still sit in a buffer until the end.
 * Start() looks at the settings to decide which lists exist, so a list switched on later would
 * have no file. The clock stands at 27 March 1993, which keeps headers and upload ages the same on
 * every run.
 */
#include "lists/list_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "lists/ascii_layout.h"
#include "lists/list_fixtures.h"
#include "pictures/pictures.h"
#include "platform/dos_error.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace zantoria {
namespace {

using testing::CrLfLines;
using testing::ExpectGolden;
using testing::FakeAreas;
using testing::MakeRecord;
using testing::RecordingProgress;
using testing::SetExtDesc;
using testing::TestSettings;

// One run of the list writers in a scratch directory that is also the
// current directory (where include files are looked up).
class ListRun : public ::testing::Test {
 protected:
  ListRun() : cwd_(dir_.path()), clock_(CivilTime{1993, 3, 27, 10, 0, 0}) {
    settings_ = TestSettings();
    // The index of abbreviations is off by default to keep the lists short; the test that wants it
    // turns it on before Start().
    settings_.abbreviationIndex = false;
    areas_.Add(1, "Utilities");
    areas_.Add(2, "Games");
    areas_.Add(3, "Not listed", false);
    areas_.Add(5, "Passworded Files");
  }

  // Creates the lists the settings ask for and the writer over them.
  ListWriter& Start() {
    // A list that is not asked for is not created, and its fields in ListOutputs keep their
    // defaults. This is how a test gets a run with one list alone.
    ListOutputs out;
    if (settings_.writeAsciiList) {
      EXPECT_TRUE(ascii_.Create(ascii_name_));
      out.ascii = &ascii_;
      out.ascii_name = ascii_name_;
    }
    if (settings_.writeColourList) {
      EXPECT_TRUE(colour_.Create("FILES.BBS"));
      // This line goes in before the writer exists, so it stands ahead of the header in the colour
      // list and is part of the golden files.
      colour_.WriteLine("@CLS@");
      out.colour = &colour_;
      out.colour_name = "FILES.BBS";
    }
    writer_.emplace(settings_, areas_, progress_, clock_, out);
    return *writer_;
  }

  void Feed(const std::vector<FileRecord>& records) {
    // The second argument is the size in whole k, rounded down: 225000 gives 219 and 1023 gives 0.
    // The result of each call is dropped here, so a test that expects a failure must look at
    // WriteListEnd() or failed().
    for (const FileRecord& r : records) writer_->WriteFileEntry(r, r.Size / 1024);
  }

  std::string Ascii() const { return dir_.Read(ascii_name_).value_or("<missing>"); }
  std::string Colour() const { return dir_.Read("FILES.BBS").value_or("<missing>"); }

  // Compares whole lines, so blanks at either end count. Contains() below finds a text anywhere,
  // also inside a longer name.
  static bool Has(const std::string& bytes, const std::string& line) {
    for (const auto& l : CrLfLines(bytes)) {
      if (l == line) return true;
    }
    return false;
  }
  // The search goes on one byte after each hit, so overlapping hits count too: "aa" is found twice
  // in "aaa".
  static int Count(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  }
  static bool Contains(const std::string& bytes, const std::string& text) {
    return bytes.find(text) != std::string::npos;
  }

  // The order of these members matters. dir_ comes before cwd_, whose constructor needs its path,
  // and members are destroyed in reverse order, so the directory outlives the change into it.
  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
  FakeClock clock_;
  ListSettings settings_;
  FakeAreas areas_;
  RecordingProgress progress_;
  // A test may put another path here, but only before Start(), which opens the file under this
  // name and hands the same name to the writer.
  std::string ascii_name_ = "FILES.TXT";
  TextWriter ascii_;
  TextWriter colour_;
  // Built late because the settings must be final by then. It is declared last and so destroyed
  // first, while the text writers it was given pointers to still exist.
  std::optional<ListWriter> writer_;
};

// Three areas: Utilities with listed, bad, passworded and unloved files;
// an area whose only file is passworded; Games with one popular file.
std::vector<FileRecord> ThreeAreas() {
  FileRecord arj = MakeRecord(1, "ARJ241.EXE", 225000, "Archiver", 30);
  // The 50 downloads here and the 70 of SECRET.ZIP beat the 30 of ARJ241.EXE, so either would head
  // the area's top ten if rejected files were ranked.
  FileRecord bad = MakeRecord(1, "BAD.ZIP", 1000, "Broken", 50, kFlagBad);
  FileRecord pkz = MakeRecord(1, "PKZ204G.EXE", 202574,
                              "The standard archiver of the BBS world, version 2.04g with docs", 12, kFlagFree);
  FileRecord secret = MakeRecord(1, "SECRET.ZIP", 5000, "Sysop only", 70, 0, "PW");
  FileRecord offline = MakeRecord(1, "UNUSED.ZIP", 4096, "Offline file", 0, kFlagOffline);
  FileRecord pw_only = MakeRecord(5, "PWONLY.ZIP", 1024, "Locked", 3, 0, "KEY");
  FileRecord doom = MakeRecord(2, "DOOM.ZIP", 2000000, "Shareware episode of the famous game", 99);
  // The records of one area stand together, but the areas come as 1, 5, 2: an area break is a
  // change of number, not a step upwards.
  return {arj, bad, pkz, secret, offline, pw_only, doom};
}

TEST_F(ListRun, StandardEntriesWithTotalsAndTopTen) {
  settings_.writeColourList = true;
  settings_.areaTotals = true;
  settings_.topTen = true;
  Start();
  EXPECT_TRUE(writer_->WriteListHeader());
  Feed(ThreeAreas());
  EXPECT_TRUE(writer_->WriteListEnd(false));
  ExpectGolden("run_standard.asc", Ascii());
  ExpectGolden("run_standard.bul", Colour());

  // Counters follow the ASCII list's selection.
  EXPECT_EQ(writer_->listed_file_count(), 4);
  // Seven records less BAD.ZIP, SECRET.ZIP and PWONLY.ZIP leave four files with 2,431,670 bytes.
  // The listed total is compared as a double, the totals of an area as integers.
  EXPECT_EQ(writer_->listed_byte_total(), 225000.0 + 202574 + 4096 + 2000000);
  EXPECT_EQ(writer_->area_totals(1).files, 3);
  EXPECT_EQ(writer_->area_totals(1).bytes, 225000 + 202574 + 4096);
  EXPECT_EQ(writer_->area_totals(5).files, 0);
  EXPECT_EQ(writer_->area_totals(2).files, 1);
  EXPECT_EQ(writer_->previous_area(), 2);
  EXPECT_EQ(writer_->written_file_count(), 4);
  // Area 5 is announced although its only file is rejected, while rejected files themselves are
  // not shown. With both lists on, a file is reported once, under the ASCII list.
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{
                                 "area 1 Utilities", "ascii ARJ241.EXE", "ascii PKZ204G.EXE", "ascii UNUSED.ZIP",
                                 "area 5 Passworded Files", "area 2 Games", "ascii DOOM.ZIP"}));
}

// The written count is what the status line's rate is made of: the files
// listed since the status line last set it back to 0, which it does through
// the count's reference or ResetWrittenFileCount. The listed count runs on.
TEST_F(ListRun, WrittenCountStartsAgainWhereTheStatusLineSetsItBack) {
  Start();
  ASSERT_TRUE(writer_->WriteListHeader());
  Feed(ThreeAreas());
  EXPECT_EQ(writer_->written_file_count(), 4);

  writer_->mutable_written_file_count() = 0;
  // Two of these four are rejected, one as bad and one for its password. The written count
  // therefore goes from 0 to 2 and the listed count from 4 to 6.
  Feed({MakeRecord(2, "QUAKE.ZIP", 3000, "Another game", 5), MakeRecord(2, "BROKEN.ZIP", 10, "Bad", 1, kFlagBad),
        MakeRecord(2, "LOCKED.ZIP", 10, "Locked", 1, 0, "PW"), MakeRecord(2, "TETRIS.ZIP", 4000, "Blocks", 2)});
  EXPECT_EQ(writer_->written_file_count(), 2);
  EXPECT_EQ(writer_->listed_file_count(), 6);

  writer_->ResetWrittenFileCount();
  EXPECT_EQ(writer_->written_file_count(), 0);
  Feed({MakeRecord(2, "ZORK.ZIP", 5000, "Adventure", 3)});
  EXPECT_EQ(writer_->written_file_count(), 1);
  EXPECT_EQ(writer_->listed_file_count(), 7);
  EXPECT_TRUE(writer_->WriteListEnd(false));
}

TEST_F(ListRun, LongEntriesInARecentUploadsListing) {
  settings_.writeColourList = true;
  settings_.oneLineEntries = true;
  settings_.extendedDescriptions = true;
  settings_.areaTotals = true;
  settings_.abbreviationIndex = true;
  settings_.listing = ListingKind::kRecentUploads;
  settings_.recent_days = 30;
  FileRecord a = MakeRecord(1, "NEWTOOL.ZIP", 52000, "A new tool", 4);
  a.UploadDate = DmyToDay(26, 3, 1993);
  // The first stored line has 63 bytes and breaks after "needs to" (51 bytes, and "build" would
  // make 57). "build lists" then joins "and bulletins.", the empty line stays, and the last one is
  // squeezed to "Registered version.", which makes four lines.
  SetExtDesc(a,
             "This archive holds every tool the operator needs to build lists\r"
             "and bulletins.\r\r   Registered   version.  ");
  // Both values sit on an edge: 1023 bytes are shown as 0k, and 25 February is exactly 30 days
  // before the clock's date, the oldest that still counts as recent.
  FileRecord b = MakeRecord(2, "GAME.ZIP", 1023, "Game", 1);
  b.UploadDate = DmyToDay(25, 2, 1993);
  Start();
  writer_->WriteListHeader();
  Feed({a, b});
  EXPECT_TRUE(writer_->WriteListEnd(false));
  ExpectGolden("run_long_recent.asc", Ascii());
  ExpectGolden("run_long_recent.bul", Colour());
}

TEST_F(ListRun, ColourAgeIsTheExactNumberOfDays) {
  // 27 March 1993 with N = 30: 25 February is 30 days back and listed
  // (counting a month as 30 days would have made it 32); 24 February is
  // 31 days back; a file with no upload date is not a recent upload.
  settings_.writeColourList = true;
  settings_.oneLineEntries = true;
  settings_.listing = ListingKind::kRecentUploads;
  settings_.recent_days = 30;
  FileRecord in = MakeRecord(1, "IN.ZIP", 1, "in");
  in.UploadDate = DmyToDay(25, 2, 1993);
  FileRecord out = MakeRecord(1, "OUT.ZIP", 1, "out");
  out.UploadDate = DmyToDay(24, 2, 1993);
  FileRecord undated = MakeRecord(1, "NODATE.ZIP", 1, "undated");
  // MakeRecord dates every record 15 March 1993, which would be 12 days old and recent, so the
  // date has to be taken away explicitly.
  undated.UploadDate = kNoDate;
  FileRecord today = MakeRecord(1, "TODAY.ZIP", 1, "today");
  today.UploadDate = DmyToDay(27, 3, 1993);
  Start();
  writer_->WriteListHeader();
  Feed({in, out, undated, today});
  writer_->WriteListEnd(false);
  EXPECT_TRUE(Contains(Colour(), "IN.ZIP"));
  EXPECT_FALSE(Contains(Colour(), "OUT.ZIP"));
  EXPECT_FALSE(Contains(Colour(), "NODATE.ZIP"));
  EXPECT_TRUE(Contains(Colour(), "TODAY.ZIP"));
  // The ASCII list's files were chosen by the scan: all are listed.
  for (const char* name : {"IN.ZIP", "OUT.ZIP", "NODATE.ZIP", "TODAY.ZIP"}) {
    EXPECT_TRUE(Contains(Ascii(), name)) << name;
  }
}

TEST_F(ListRun, PasswordedOnlyCountsTheAsciiSelection) {
  settings_.writeColourList = true;
  settings_.passwordedOnly = true;
  settings_.areaTotals = true;
  settings_.oneLineEntries = true;
  Start();
  writer_->WriteListHeader();
  // The three records are an open file, a passworded one and one that is both passworded and bad.
  // The last shows that the bad flag still keeps a file out when passworded files are what is
  // asked for.
  Feed({MakeRecord(1, "OPEN.ZIP", 2048, "open"), MakeRecord(1, "PW.ZIP", 4096, "pw", 0, 0, "X"),
        MakeRecord(1, "BADPW.ZIP", 4096, "bad", 0, kFlagBad, "X")});
  writer_->WriteListEnd(false);
  EXPECT_TRUE(Contains(Ascii(), "PW.ZIP"));
  EXPECT_FALSE(Contains(Ascii(), "OPEN.ZIP"));
  EXPECT_FALSE(Contains(Ascii(), "BADPW.ZIP"));
  // The colour list shows what the ASCII list leaves out, but its totals
  // count what the ASCII list listed.
  EXPECT_TRUE(Contains(Colour(), "OPEN.ZIP"));
  EXPECT_FALSE(Contains(Colour(), "@dd@PW.ZIP"));
  EXPECT_EQ(writer_->listed_file_count(), 1);
  EXPECT_EQ(writer_->area_totals(1).bytes, 4096);
  EXPECT_TRUE(Has(Colour(), "@pp@            1  @oo@Total Area Files    @rr@" + std::string(14, ' ') +
                                "4,096@qq@  Total Area Bytes"));
}

TEST_F(ListRun, ColourListAloneCountsItsOwnSelection) {
  settings_.writeAsciiList = false;
  settings_.writeColourList = true;
  settings_.areaTotals = true;
  Start();
  writer_->WriteListHeader();
  Feed({MakeRecord(1, "A.ZIP", 3000, "a", 1), MakeRecord(1, "PW.ZIP", 1, "pw", 1, 0, "X"),
        MakeRecord(2, "B.ZIP", 5000, "b", 1)});
  EXPECT_TRUE(writer_->WriteListEnd(false));
  // Without an ASCII list the counters follow the colour list's own choice, which leaves out the
  // passworded file: two of three are counted.
  EXPECT_EQ(writer_->listed_file_count(), 2);
  EXPECT_EQ(writer_->area_totals(1).files, 1);
  EXPECT_EQ(writer_->previous_area(), 2);
  EXPECT_EQ(progress_.calls,
            (std::vector<std::string>{"area 1 Utilities", "colour A.ZIP", "area 2 Games", "colour B.ZIP"}));
  // The totals at the break from area 1 to area 2 cover area 1 alone: one file, 3000 bytes. The
  // number takes 15 bytes from its picture and is padded to 17.
  EXPECT_TRUE(Has(
      Colour(), "@pp@" + Centre("1@oo@ Total Area Files  @rr@" +
                                    PadRight(PictureLong("###,###,###,###", 3000), 17) + "@qq@ Total Area Bytes",
                                79)));
  EXPECT_EQ(CrLfLines(Colour()).back(), "@PAUSE@");
}

TEST_F(ListRun, ColourListAloneWithNothingListed) {
  settings_.writeAsciiList = false;
  settings_.writeColourList = true;
  settings_.areaTotals = true;
  Start();
  writer_->WriteListHeader();
  EXPECT_TRUE(writer_->WriteListEnd(false));
  const auto lines = CrLfLines(Colour());
  // Stops the test here if the list is too short, since the subtractions below are unsigned and
  // would wrap round to a huge index.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 5], "@nn@" + std::string(79, '-'));
  // The colour list gets its end block with zeros even when no record came. The ASCII list behaves
  // differently, as NoFileDeliveredWritesNoEndBlockButTheFooter shows.
  EXPECT_EQ(lines[lines.size() - 4],
            "@pp@            0  @oo@Total Area Files    @rr@" + std::string(18, ' ') + "0@qq@  Total Area Bytes");
  EXPECT_EQ(lines[lines.size() - 3], "@pp@            0  @oo@Total Listed Files  @rr@" + std::string(15, ' ') +
                                         "0.00@qq@  Total Listed KiloBytes");
  EXPECT_EQ(lines.back(), "@PAUSE@");
}

TEST_F(ListRun, IncludeFilesAndFooters) {
  settings_.writeColourList = true;
  settings_.useIncludeFiles = true;
  settings_.useAreaHeaderFiles = true;
  settings_.oneLineEntries = true;
  // The names are written in mixed case here and in the tests below (END.HDR, End.Hdr, end.BUL,
  // 1.hdr), so the lookup has to find them whatever their case.
  dir_.Write("AD.HDR", std::string(100, 'h') + "\r\nsecond\r\n");
  dir_.Write("ad.bul", "@0E@Welcome\r\n");
  dir_.Write("END.HDR", "That is all.\r\n");
  dir_.Write("end.BUL", "@0E@Bye\r\n");
  // Area header files are named after the area's number. Area 2 gets none, so that the generated
  // header can be checked in the same run.
  dir_.Write("1.hdr", std::string(300, 'a') + "\r\n");
  dir_.Write("1.BUL", "@0C@Area one\r\n");
  Start();
  writer_->WriteListHeader();
  Feed({MakeRecord(1, "A.ZIP", 3000, "a", 1), MakeRecord(2, "B.ZIP", 5000, "b", 1)});
  EXPECT_TRUE(writer_->WriteListEnd(false));
  const std::string ascii = Ascii();
  // The two kinds of file have different limits: a line of the list's header file is cut at 80
  // bytes, a line of an area's header file at 255.
  EXPECT_TRUE(Has(ascii, std::string(80, 'h')));
  EXPECT_TRUE(Has(ascii, "second"));
  EXPECT_TRUE(Has(ascii, std::string(255, 'a')));
  EXPECT_FALSE(Contains(ascii, "Utilities"));           // its header file stands instead
  EXPECT_TRUE(Contains(ascii, "------ Games ------"));  // no file: generated header
  EXPECT_EQ(CrLfLines(ascii).back(), "That is all.");
  const std::string colour = Colour();
  EXPECT_TRUE(Has(colour, "@0E@Welcome"));
  EXPECT_TRUE(Has(colour, "@0C@Area one"));
  EXPECT_EQ(CrLfLines(colour).back(), "@0E@Bye");
  // A copied footer takes the place of the closing @PAUSE@ line; without one the colour list ends
  // with that line.
  EXPECT_FALSE(Contains(colour, "@PAUSE@"));
}

TEST_F(ListRun, AbortedRunCopiesNoFooter) {
  settings_.writeColourList = true;
  settings_.useIncludeFiles = true;
  dir_.Write("End.Hdr", "footer\r\n");
  dir_.Write("End.Bul", "footer\r\n");
  Start();
  writer_->WriteListHeader();
  Feed({MakeRecord(1, "A.ZIP", 3000, "a", 1)});
  // The argument says that the run was aborted. That is no failure, so the result is still true,
  // but the footers are left out and the colour list falls back on @PAUSE@.
  EXPECT_TRUE(writer_->WriteListEnd(true));
  EXPECT_FALSE(Contains(Ascii(), "footer"));
  EXPECT_FALSE(Contains(Colour(), "footer"));
  EXPECT_EQ(CrLfLines(Colour()).back(), "@PAUSE@");
}

TEST_F(ListRun, IncludeFileThatCannotBeReadContributesNothing) {
  settings_.writeColourList = true;
  settings_.useIncludeFiles = true;
  // Exists as a file, but every read of it fails.
  ASSERT_EQ(symlink("/proc/self/mem", dir_.Join("End.Hdr").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/mem", dir_.Join("End.Bul").c_str()), 0);
  Start();
  writer_->WriteListHeader();
  EXPECT_TRUE(writer_->WriteListEnd(false));
  // No record was fed, so the ASCII list must hold exactly the header lines; one line more would
  // mean that the footer left something behind.
  EXPECT_EQ(CrLfLines(Ascii()).size(), AsciiHeaderLines(settings_, DmyToDay(27, 3, 1993)).size());
  EXPECT_FALSE(Contains(Colour(), "@PAUSE@"));  // the footer counts as copied
}

TEST_F(ListRun, LastAreaTopTenDoesNotNeedAreaTotals) {
  settings_.topTen = true;
  settings_.areaTotals = false;
  settings_.oneLineEntries = true;
  Start();
  writer_->WriteListHeader();
  Feed({MakeRecord(1, "A.ZIP", 3000, "a", 8), MakeRecord(2, "B.ZIP", 5000, "b", 9)});
  writer_->WriteListEnd(false);
  const auto lines = CrLfLines(Ascii());
  // The block at an area break and the one at the end of the list differ in "This" against "this"
  // and in a closing blank. Each check therefore finds only its own block, the first for area 1
  // and the second for area 2.
  EXPECT_TRUE(Has(Ascii(), Centre("Top Ten Downloads For This Area Are :", 79)));
  EXPECT_TRUE(Has(Ascii(), Centre("Top Ten Downloads For this Area Are : ", 79)));
  EXPECT_EQ(lines.back(), std::string(31, ' ') + "B.ZIP             9   ");
  EXPECT_FALSE(Contains(Ascii(), "Total"));
}

TEST_F(ListRun, NoFileDeliveredWritesNoEndBlockButTheFooter) {
  settings_.areaTotals = true;
  settings_.topTen = true;
  settings_.useIncludeFiles = true;
  dir_.Write("End.Hdr", "footer\r\n");
  Start();
  writer_->WriteListHeader();
  const size_t header_lines = CrLfLines(dir_.Read(ascii_name_).value_or("")).size();
  // With no record there is no area to sum up, so neither totals nor a top ten appear although
  // both are on. The footer depends only on the run not being aborted.
  EXPECT_TRUE(writer_->WriteListEnd(false));
  const auto lines = CrLfLines(Ascii());
  EXPECT_FALSE(Contains(Ascii(), "Total"));
  EXPECT_EQ(lines.back(), "footer");
  EXPECT_GT(lines.size(), header_lines);
}

TEST_F(ListRun, AllRejectedGivesHeadersAndZeroEndTotalsWithoutTopTen) {
  settings_.areaTotals = true;
  settings_.topTen = true;
  Start();
  writer_->WriteListHeader();
  // Each area gets one record and both are rejected. They still open their areas, so both headers
  // are written, and unlike a run without records this one has an end block.
  Feed({MakeRecord(1, "BAD.ZIP", 3000, "a", 8, kFlagBad), MakeRecord(2, "PW.ZIP", 1, "b", 9, 0, "X")});
  writer_->WriteListEnd(false);
  const std::string ascii = Ascii();
  EXPECT_TRUE(Contains(ascii, " Utilities "));
  EXPECT_TRUE(Contains(ascii, " Games "));
  EXPECT_EQ(Count(ascii, "Total Area Files"), 1);  // the end block's only
  EXPECT_TRUE(Has(ascii, "            0  Total Listed Files                 0.00  Listed KiloBytes"));
  // A top ten with no listed file to rank is left out altogether, title included.
  EXPECT_FALSE(Contains(ascii, "Top Ten"));
}

TEST_F(ListRun, SingleAreaHasNoAreaBreakTotals) {
  settings_.areaTotals = true;
  Start();
  writer_->WriteListHeader();
  // Totals at a break are written when the area changes, and two records of area 1 bring no
  // change.
  Feed({MakeRecord(1, "A.ZIP", 3000, "a", 8), MakeRecord(1, "B.ZIP", 3000, "b", 8)});
  writer_->WriteListEnd(false);
  EXPECT_EQ(Count(Ascii(), "Total Area Files"), 1);  // the end block's only
  EXPECT_EQ(progress_.calls.front(), "area 1 Utilities");
}

TEST_F(ListRun, GlobalListingHasNoAreaBreaks) {
  settings_.listing = ListingKind::kGlobal;
  settings_.writeColourList = true;
  Start();
  writer_->WriteListHeader();
  // The area goes from 2 to 1, which would be a break in a listing by area. Here it brings no
  // header, and previous_area() stays without a value.
  Feed({MakeRecord(2, "A.ZIP", 3000, "a", 8), MakeRecord(1, "B.ZIP", 3000, "b", 8)});
  writer_->WriteListEnd(false);
  EXPECT_FALSE(Contains(Ascii(), "====="));
  EXPECT_FALSE(Contains(Colour(), "====="));
  EXPECT_FALSE(writer_->previous_area().has_value());
  EXPECT_EQ(writer_->listed_file_count(), 2);
}

TEST_F(ListRun, ReplacedDescriptionsInBothLists) {
  // The last argument marks the area as one whose descriptions are replaced; area 1 is not marked
  // and serves as the counterpart.
  areas_.Add(4, "Replaced", true, true);
  settings_.writeColourList = true;
  settings_.oneLineEntries = true;
  settings_.replaceDescriptions = true;
  settings_.replacementDescription = "Ask the sysop " + std::string(80, '.');
  Start();
  writer_->WriteListHeader();
  Feed({MakeRecord(4, "R.ZIP", 1, "original", 1), MakeRecord(1, "K.ZIP", 1, "kept", 1)});
  writer_->WriteListEnd(false);
  // The replacement has 14 + 80 = 94 bytes and both lists show the first 58, that is the words and
  // 44 dots.
  const std::string shown = ("Ask the sysop " + std::string(80, '.')).substr(0, 58);
  EXPECT_TRUE(Has(Ascii(), "R.ZIP           0k - " + shown));
  EXPECT_TRUE(Contains(Colour(), "@ii@" + shown));
  EXPECT_FALSE(Contains(Ascii(), "original"));
  // The setting is on for the whole run, yet K.ZIP keeps its own text because its area is not
  // marked.
  EXPECT_TRUE(Contains(Ascii(), "kept"));
}

// A list on a full device: the failure is reported with the list's name
// and the disk-full error, at the latest when the list is closed.
TEST_F(ListRun, FullDiskIsReportedForTheListThatFailed) {
  // On Linux this device can be opened like a file, but each write that reaches it fails with
  // ENOSPC. It must be set before Start(), which opens the list.
  ascii_name_ = "/dev/full";
  settings_.oneLineEntries = true;
  Start();
  EXPECT_TRUE(writer_->WriteListHeader());  // still in the buffer
  bool ok = true;
  int written = 0;
  // Entries gather in the buffer first, so the failure shows only at a later entry, once the
  // buffer is written out. The limit of 10000 ends the loop if the error is not passed on.
  while (ok && written < 10000) {
    ok = writer_->WriteFileEntry(MakeRecord(1, "A.ZIP", 1, std::string(58, 'd')), 0);
    ++written;
  }
  EXPECT_FALSE(ok) << "a full disk went unnoticed during the scan";
  ASSERT_TRUE(writer_->failed());
  EXPECT_EQ(writer_->failure().list, ListKind::kAscii);
  EXPECT_EQ(writer_->failure().name, "/dev/full");
  // The failure carries both the system's error number and the DOS error that stands for it.
  EXPECT_EQ(writer_->failure().error, ENOSPC);
  EXPECT_EQ(writer_->failure().dos_error, dos::kDiskFull);
  EXPECT_NE(writer_->FailureMessage().find("ASCII List : /dev/full"), std::string::npos);
  // A failure stays with the writer: ending the run reports it again, even when the run is ended
  // as aborted.
  EXPECT_FALSE(writer_->WriteListEnd(true));
}

TEST_F(ListRun, FullDiskFoundWhenTheListIsClosed) {
  settings_.writeColourList = true;
  Start();
  // The colour list goes to the full device; the ASCII list is fine.
  ASSERT_TRUE(colour_.Create("/dev/full"));
  // The writer from Start() was given the name FILES.BBS. A new one is built over the same text
  // writers to give the colour list a name that differs from the path it is open on.
  writer_.reset();
  ListOutputs out{&ascii_, ascii_name_, &colour_, "BULLETIN.BBS"};
  writer_.emplace(settings_, areas_, progress_, clock_, out);
  EXPECT_TRUE(writer_->WriteListHeader());
  Feed({MakeRecord(1, "A.ZIP", 1, "a")});
  // One short entry does not fill the buffer, so the first real write, and with it the error,
  // comes when the list is closed.
  EXPECT_FALSE(writer_->WriteListEnd(false));
  ASSERT_TRUE(writer_->failed());
  EXPECT_EQ(writer_->failure().list, ListKind::kColour);
  // The report uses the name handed over in ListOutputs, not the path that was opened.
  EXPECT_EQ(writer_->failure().name, "BULLETIN.BBS");
  EXPECT_NE(writer_->FailureMessage().find("Colour List : BULLETIN.BBS"), std::string::npos);
  EXPECT_TRUE(Contains(Ascii(), "A.ZIP"));  // the other list is complete
}

}  // namespace
}  // namespace zantoria
