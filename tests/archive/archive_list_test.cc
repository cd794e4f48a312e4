/*
 * Runs ArchiveList and its command-line builders against real shell commands in a temporary folder
 * that stands for drive C:. The fixture supplies the settings and a small script as archiver; a
 * test changes what it needs, runs, and then checks the files left on disk, the ArchiveResult and
 * what FakeView recorded. The window is gone by the time ArchiveList returns, so its looks are
 * checked from a snapshot taken as it closes.
 */
#include "archive/archive_list.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/cell_screen.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::ReadFileBytes;
using testing::ScopedEnv;
using testing::TempDir;
using Outcome = ChildResult::Outcome;

// The memory screen, which also remembers the windows opened and what the
// archiving window showed just before it closed.
class FakeView : public CellScreen {
 public:
  // Dots in 0x07 fill the screen first, so that blanks drawn by the window stand out and Restored
  // notices any cell left changed.
  explicit FakeView(bool headless = false) : headless_(headless) {
    for (int row = 1; row <= kScreenRows; ++row) WriteAt(row, 1, std::string(kScreenColumns, '.'), 0x07);
    before_ = Snapshot();
  }
  bool headless() const override { return headless_; }
  WindowId OpenWindow(const Rect& inner, const WindowStyle& style) override {
    calls_.push_back("open");
    inner_ = inner;
    style_ = style;
    return CellScreen::OpenWindow(inner, style);
  }
  void CloseWindow(WindowId id) override {
    calls_.push_back("close");
    // Has to come before the base class closes the window, or the snapshot would show the dots
    // again.
    shown_ = Snapshot();
    CellScreen::CloseWindow(id);
  }

  // Row `row`, columns 3-77, as the window showed it.
  std::string RawOutput(int row) const {
    // Rows and columns count from 1 and the indexes from 0. shown_ is empty until CloseWindow has
    // run, so this may be called only after it.
    return shown_[row - 1].text.substr(kArchiveOutputLeft - 1, kArchiveOutputRight - kArchiveOutputLeft + 1);
  }
  // The same with trailing blanks removed.
  std::string Output(int row) const {
    std::string s = RawOutput(row);
    // For an all-blank row the search gives npos; adding 1 wraps to 0 and the whole string goes.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::uint8_t Attr(int row, int col) const { return shown_[row - 1].attrs[col - 1]; }
  const std::vector<std::string>& calls() const { return calls_; }
  const Rect& inner() const { return inner_; }
  const WindowStyle& style() const { return style_; }
  // Compares characters and attributes, so a cell with the right letter in a wrong colour fails
  // too.
  bool Restored() const { return Snapshot() == before_; }

 private:
  struct Row {
    std::string text;
    std::vector<std::uint8_t> attrs;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> Snapshot() const {
    std::vector<Row> rows;
    for (int row = 1; row <= kScreenRows; ++row) {
      Row r{TextAt(row, 1, kScreenColumns), {}};
      for (int col = 1; col <= kScreenColumns; ++col) r.attrs.push_back(At(row, col).attr);
      rows.push_back(r);
    }
    return rows;
  }

  bool headless_;
  std::vector<std::string> calls_;
  Rect inner_;
  WindowStyle style_;
  std::vector<Row> before_, shown_;
};

// A BBS drive C: with FILES\LIST.TXT, and a stand-in archiver that is told
// by the tail how to behave.
class ArchiveListTest : public ::testing::Test {
 protected:
  // COMSPEC is cleared so that an interpreter set in the tester's own environment does not run the
  // lines.
  ArchiveListTest() : drive_("ZANTORIA_DRIVE_C", dir_.path()), comspec_("COMSPEC", std::nullopt) {
    dir_.Write("FILES/LIST.TXT", "the list\r\n");
    // Gets the archive as $1, the list as $2 and the tail's first word as $3. The echo comes
    // before the case, so failing runs show a line too. "nothing" reports success without making
    // an archive, and any other tail copies the list, so the archive's bytes can be compared
    // directly.
    dir_.Write("pack.sh",
               "echo \"packing $2 into $1\"\n"
               "case \"$3\" in\n"
               "  fail) echo 'pack: disk full' >&2; exit 1 ;;\n"
               "  nothing) exit 0 ;;\n"
               "esac\n"
               "cp \"$2\" \"$1\"\n");
    settings_.archiveEnabled = true;
    settings_.archiverCommand = "sh " + dir_.Join("pack.sh");
    settings_.archivePath = "C:\\FILES\\LIST.ZIP";
    settings_.asciiListPath = "C:\\FILES\\LIST.TXT";
    // Erasing is on by default, so a test that finds the list still there shows that something
    // held the erasing back.
    settings_.eraseListAfterArchive = true;
  }

  // Declared before drive_, whose constructor argument is this folder's path.
  TempDir dir_;
  ScopedEnv drive_;
  ScopedEnv comspec_;
  ArchiveSettings settings_;
};

// Words of harmless characters stay bare, and others go whole into single quotes. A single quote
// inside has to close the quotes, stand escaped and open them again. The empty word becomes '' so
// that it still counts as an argument.
TEST(ShellWord, QuotesOnlyWhatTheShellWouldTouch) {
  struct Case {
    std::string word, quoted;
  } cases[] = {
      {"/srv/bbs/FILES/LIST.TXT", "/srv/bbs/FILES/LIST.TXT"},
      {"a-b_c+d=e,f:g@h%i", "a-b_c+d=e,f:g@h%i"},
      {"/srv/my files/LIST.TXT", "'/srv/my files/LIST.TXT'"},
      {"LIST.TXT;rm -rf ~", "'LIST.TXT;rm -rf ~'"},
      {"$(reboot)`x`", "'$(reboot)`x`'"},
      {"it's", "'it'\\''s'"},
      {"*.TXT", "'*.TXT'"},
      {"LIST\x82.TXT", "'LIST\x82.TXT'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellWord(c.word), c.quoted) << c.word;
}

TEST_F(ArchiveListTest, CommandLineUsesRealNames) {
  dir_.Write("Files/List.Txt", "x");  // the existing file's real spelling
  // Leaves Files as the only folder the names below can match, so the expected line must carry its
  // spelling.
  std::filesystem::remove_all(dir_.Join("FILES"));
  settings_.archiverCommand = "zip -j -q";        // as written, not upper-cased
  settings_.archivePath = "C:\\FILES\\LIST.ZIP";  // new: the name as written
  settings_.asciiListPath = "c:\\files\\list.txt";
  settings_.archiverTail = "";
  const std::string d = dir_.path();
  // LIST.ZIP does not exist yet: its folder takes the real spelling while its own name stays as
  // written. The blank before the tail stays even when the tail is empty.
  EXPECT_EQ(ArchiverCommandLine(settings_), "zip -j -q " + d + "/Files/LIST.ZIP " + d + "/Files/List.Txt ");

  settings_.archiverCommand = "PACK -A";
  settings_.archiverTail = "-x *.BAK";
  EXPECT_EQ(ArchiverCommandLine(settings_), "PACK -A " + d + "/Files/LIST.ZIP " + d + "/Files/List.Txt -x *.BAK");

  settings_.archiverCommand = "";  // an empty line 4: the line starts with a blank
  EXPECT_EQ(ArchiverCommandLine(settings_)->substr(0, 2), " " + d.substr(0, 1));
}

TEST_F(ArchiveListTest, CommandLineQuotesAndGuardsNames) {
  // Drive D has to be unmapped here whatever the tester's environment says.
  ScopedEnv drive_d("ZANTORIA_DRIVE_D", std::nullopt);
  testing::ScopedCwd cwd(dir_.path());
  settings_.archiverCommand = "zip";
  settings_.archivePath = "C:\\MY FILES\\A$B.ZIP";
  settings_.asciiListPath = "-LIST.TXT";  // relative, and would look like a switch
  // The leading "./" keeps the archiver from taking the name for a switch, and the blank and the $
  // bring the quotes.
  EXPECT_EQ(ArchiverCommandLine(settings_), "zip '" + dir_.path() + "/MY FILES/A$B.ZIP' ./-LIST.TXT ");

  settings_.archivePath = "D:\\LIST.ZIP";  // unmapped drive
  EXPECT_EQ(ArchiverCommandLine(settings_), std::nullopt);
}

// The list goes only when erasing is on, the archiver exits with 0 and the archive is there. The
// first row meets all three conditions; each later row shows one way to miss them.
TEST_F(ArchiveListTest, EraseRule) {
  struct Case {
    const char* name;
    std::string tail;
    bool erase;
    Outcome outcome;
    int code;
    bool archive_made;
    bool list_kept;
  } cases[] = {
      {"archived, erase on", "", true, Outcome::kExited, 0, true, false},
      {"archived, erase off", "", false, Outcome::kExited, 0, true, true},
      {"archiver failed", "fail", true, Outcome::kExited, 1, false, true},
      {"exit 0 but no archive", "nothing", true, Outcome::kExited, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are reset because the rows share one folder: the second row leaves a LIST.ZIP
    // that would make "nothing" look like a success.
    dir_.Write("FILES/LIST.TXT", "the list\r\n");
    std::filesystem::remove(dir_.Join("FILES/LIST.ZIP"));
    settings_.archiverTail = c.tail;
    settings_.eraseListAfterArchive = c.erase;
    FakeView view;
    ArchiveResult r = ArchiveList(settings_, view);
    EXPECT_TRUE(r.attempted);
    EXPECT_EQ(r.child.outcome, c.outcome);
    EXPECT_EQ(r.child.code, c.code);
    EXPECT_EQ(dir_.Exists("FILES/LIST.ZIP"), c.archive_made);
    EXPECT_EQ(dir_.Exists("FILES/LIST.TXT"), c.list_kept);
    EXPECT_EQ(r.list_erased, !c.list_kept);
    EXPECT_EQ(view.calls(), (std::vector<std::string>{"open", "close"}));
    // The archiver's line, wrapped at the window's width.
    EXPECT_EQ(view.RawOutput(13) + view.Output(14),
              "packing " + dir_.path() + "/FILES/LIST.TXT into " + dir_.path() + "/FILES/LIST.ZIP");
  }
}

TEST_F(ArchiveListTest, NoneRunsNothing) {
  settings_.archiveEnabled = false;  // line 4 NONE
  settings_.archiverCommand = "NONE";
  FakeView view;
  ArchiveResult r = ArchiveList(settings_, view);
  EXPECT_FALSE(r.attempted);
  EXPECT_TRUE(view.calls().empty());  // no window
  EXPECT_TRUE(dir_.Exists("FILES/LIST.TXT"));
  EXPECT_FALSE(dir_.Exists("FILES/LIST.ZIP"));
}

TEST_F(ArchiveListTest, NothingToRunKeepsTheList) {
  // An empty line 4 would make the interpreter run the archived list itself;
  // a name on an unmapped drive cannot be handed over at all.
  dir_.Write("FILES/LIST.ZIP", "#!/bin/sh\ntouch " + dir_.Join("ran") + "\n");
  ::chmod(dir_.Join("FILES/LIST.ZIP").c_str(), 0755);
  ScopedEnv drive_d("ZANTORIA_DRIVE_D", std::nullopt);
  ArchiveSettings empty_line = settings_;
  empty_line.archiverCommand = "";
  ArchiveSettings unmapped = settings_;
  unmapped.archivePath = "D:\\LIST.ZIP";
  for (const ArchiveSettings& s : {empty_line, unmapped}) {
    FakeView view;
    ArchiveResult r = ArchiveList(s, view);
    // An attempt counts even if no command could be started, and the window still opens and
    // closes.
    EXPECT_TRUE(r.attempted);
    EXPECT_EQ(r.child.outcome, Outcome::kNotStarted);
    EXPECT_EQ(view.calls(), (std::vector<std::string>{"open", "close"}));
    EXPECT_TRUE(dir_.Exists("FILES/LIST.TXT"));
    // The planted LIST.ZIP is a runnable script that makes this file, so its absence shows that
    // the archive was not executed.
    EXPECT_FALSE(dir_.Exists("ran"));
  }
}

TEST_F(ArchiveListTest, ComspecRunsTheLineWithSlashC) {
  // Prints its first argument, then runs the second as a shell line. The archive appears only if
  // the whole command line arrives as that one argument; split into words, just "sh" would be run.
  dir_.Write("interp.sh", "#!/bin/sh\necho \"interp got [$1]\"\nshift\nexec /bin/sh -c \"$1\"\n");
  ::chmod(dir_.Join("interp.sh").c_str(), 0755);
  ScopedEnv comspec("COMSPEC", dir_.Join("interp.sh"));
  FakeView view;
  ArchiveResult r = ArchiveList(settings_, view);
  EXPECT_TRUE(r.child.Succeeded());
  EXPECT_EQ(view.Output(13), "interp got [/C]");
  EXPECT_TRUE(dir_.Exists("FILES/LIST.ZIP"));
  EXPECT_FALSE(dir_.Exists("FILES/LIST.TXT"));
}

TEST_F(ArchiveListTest, MissingComspecLeavesTheListAndGoesOn) {
  ScopedEnv comspec("COMSPEC", dir_.Join("no-such-interpreter"));
  FakeView view;
  ArchiveResult r = ArchiveList(settings_, view);
  EXPECT_EQ(r.child.outcome, Outcome::kNotStarted);
  EXPECT_EQ(view.calls(), (std::vector<std::string>{"open", "close"}));
  EXPECT_TRUE(dir_.Exists("FILES/LIST.TXT"));
  // An archive here would mean that the line had been handed to another shell instead.
  EXPECT_FALSE(dir_.Exists("FILES/LIST.ZIP"));
}

TEST_F(ArchiveListTest, ListThatIsItsOwnArchiveStays) {
  settings_.archivePath = settings_.asciiListPath;
  // "true" exits with 0 and the archive's path exists, as it is the list itself. All conditions
  // for erasing hold, so only the check for the same file can save the list.
  settings_.archiverCommand = "true";
  FakeView view;
  ArchiveResult r = ArchiveList(settings_, view);
  EXPECT_TRUE(r.child.Succeeded());
  EXPECT_TRUE(dir_.Exists("FILES/LIST.TXT"));
}

TEST_F(ArchiveListTest, NamesWithShellCharactersReachTheArchiverIntact) {
  dir_.Write("MY FILES/IT'S $HOME.TXT", "list");
  // Differs in case from the file on disk, so the real name must be found first and then quoted,
  // or the shell would expand $home.
  settings_.asciiListPath = "C:\\my files\\it's $home.txt";
  settings_.archivePath = "C:\\MY FILES\\A;B`x`.ZIP";
  FakeView view;
  ArchiveResult r = ArchiveList(settings_, view);
  EXPECT_TRUE(r.child.Succeeded());
  EXPECT_EQ(ReadFileBytes(dir_.Join("MY FILES/A;B`x`.ZIP")), "list");
  EXPECT_FALSE(dir_.Exists("MY FILES/IT'S $HOME.TXT"));
}

TEST_F(ArchiveListTest, OutputScrollsInTheWindowAndEchoesWhenHeadless) {
  // The closing ":" takes the two file names that are added to the command and ignores them. The
  // octal bytes are a UTF-8 e with an acute accent, written without a newline at the end.
  settings_.archiverCommand =
      "i=1; while [ $i -le 9 ]; do echo \"line $i\"; i=$((i+1)); done; printf 'caf\\303\\251'; :";
  // The same run with and without a screen: the window must look alike, and only the echo differs.
  for (bool headless : {false, true}) {
    SCOPED_TRACE(headless);
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    FakeView view(headless);
    ArchiveResult r = ArchiveList(settings_, view, echo);
    EXPECT_TRUE(r.child.Succeeded());
    // Ten lines in seven rows: the first three scrolled away.
    for (int row = 13; row <= 18; ++row) EXPECT_EQ(view.Output(row), "line " + std::to_string(row - 9));
    EXPECT_EQ(view.Output(19), "caf\x82");
    EXPECT_EQ(view.Attr(13, 3), 0x1F);
    EXPECT_EQ(view.Attr(19, 77), 0x1F);
    // The window: inner rows 13-20, columns 2-78, blank in 0x1F around the
    // pane, framed and shadowed with its title, and gone again afterwards.
    EXPECT_EQ(view.calls(), (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(view.inner().top, 13);
    EXPECT_EQ(view.inner().left, 2);
    EXPECT_EQ(view.inner().bottom, 20);
    EXPECT_EQ(view.inner().right, 78);
    EXPECT_TRUE(view.style().framed);
    EXPECT_TRUE(view.style().shadow);
    EXPECT_EQ(view.style().title, " Compressing File  ");
    EXPECT_EQ(view.style().frame_attr, 0x1A);
    EXPECT_EQ(view.style().title_attr, 0x4F);
    // Row 20 lies inside the window but below the pane of rows 13 to 19, so no output reaches it.
    EXPECT_EQ(view.Output(20), "");
    EXPECT_EQ(view.Attr(20, 3), 0x1F);
    EXPECT_EQ(view.Attr(16, 2), 0x1F);
    EXPECT_EQ(view.Attr(16, 78), 0x1F);
    EXPECT_EQ(view.Attr(12, 1), 0x1A);
    EXPECT_TRUE(view.Restored());

    // The writes left the position at the end of the file, where a read would find nothing.
    std::rewind(echo);
    std::string echoed;
    char buf[512];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, echo)) > 0) echoed.append(buf, got);
    std::fclose(echo);
    if (headless) {
      // Each line is seven bytes with its newline, so 14 cover two. Both have scrolled out of the
      // window, but the echo keeps them.
      EXPECT_EQ(echoed.substr(0, 14), "line 1\nline 2\n");
      // Six bytes: "caf", two for the accented letter, and a newline that the command did not
      // print itself.
      EXPECT_EQ(echoed.substr(echoed.size() - 6), "caf\xC3\xA9\n");  // back to UTF-8
    } else {
      EXPECT_EQ(echoed, "");
    }
  }
}

TEST_F(ArchiveListTest, RealZip) {
  if (::access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "zip is not installed";
  settings_.archiverCommand = "zip -j";
  FakeView view;
  ArchiveResult r = ArchiveList(settings_, view);
  EXPECT_TRUE(r.child.Succeeded());
  // The 18 characters stop after the name, because zip goes on with details of the compression.
  // With -j the name is stored without its folders.
  EXPECT_EQ(view.Output(13).substr(0, 18), "  adding: LIST.TXT");
  auto zip = ReadFileBytes(dir_.Join("FILES/LIST.ZIP"));
  ASSERT_TRUE(zip.has_value());
  // Zip archives start with these two letters, so a file that is merely there would not pass.
  EXPECT_EQ(zip->substr(0, 2), "PK");
  EXPECT_FALSE(dir_.Exists("FILES/LIST.TXT"));
}

}  // namespace
}  // namespace zantoria
