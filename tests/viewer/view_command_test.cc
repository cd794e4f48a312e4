// The zantoria-view command run in this process: its options, where its
// output goes, and its errors.
#include "viewer/view_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "viewer/viewer_fixture.h"

namespace zantoria {
namespace {

using testing::TempDir;

// A result is held as a variant: ViewOptions when the arguments parse, a message string when they
// don't. A wrong field is reported and the loop goes on, but a refused list ends the test at once.
TEST(ViewOptionsTest, Parses) {
  struct Case {
    std::vector<std::string> args;
    ColorWhen color;
    bool html;
    std::string title;   // "" for none
    std::string output;  // "" for none
    std::string input;
  };
  // A bare --color means always and doesn't take the next argument as its value, so F stays the
  // input. Of two --color options the last wins, and a value starts after the first '=', so
  // --title=A=B gives "A=B". Once "--" has been seen, even "--html" is a file name, while a lone
  // "-" is kept as the input.
  const Case cases[] = {
      {{"FILES.BBS"}, ColorWhen::kAuto, false, "", "", "FILES.BBS"},
      {{"--color=always", "F"}, ColorWhen::kAlways, false, "", "", "F"},
      {{"--color", "F"}, ColorWhen::kAlways, false, "", "", "F"},
      {{"F", "--color=never"}, ColorWhen::kNever, false, "", "", "F"},
      {{"--color=never", "--color=auto", "F"}, ColorWhen::kAuto, false, "", "", "F"},
      {{"--html", "--title", "My BBS", "F"}, ColorWhen::kAuto, true, "My BBS", "", "F"},
      {{"--html", "--title=A=B", "F"}, ColorWhen::kAuto, true, "A=B", "", "F"},
      {{"-o", "out.html", "--html", "F"}, ColorWhen::kAuto, true, "", "out.html", "F"},
      {{"-q", "--html", "--quiet", "F"}, ColorWhen::kAuto, true, "", "", "F"},
      {{"-oout.txt", "F"}, ColorWhen::kAuto, false, "", "out.txt", "F"},
      {{"--output=o", "F"}, ColorWhen::kAuto, false, "", "o", "F"},
      {{"--output", "o", "F"}, ColorWhen::kAuto, false, "", "o", "F"},
      {{"-o", "-", "F"}, ColorWhen::kAuto, false, "", "", "F"},
      {{"-"}, ColorWhen::kAuto, false, "", "", "-"},
      {{"--", "--html"}, ColorWhen::kAuto, false, "", "", "--html"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseViewOptions(c.args);
    // std::get throws on the wrong alternative, so the check has to come first and stop the test.
    ASSERT_TRUE(std::holds_alternative<ViewOptions>(parsed)) << c.args[0];
    const ViewOptions& o = std::get<ViewOptions>(parsed);
    EXPECT_EQ(o.color, c.color) << c.args[0];
    EXPECT_EQ(o.html, c.html) << c.args[0];
    // value_or makes an unset option and one set to "" look alike, here and for the output. The
    // "-o -" case therefore shows only that "-" is not kept as a file name.
    EXPECT_EQ(o.title.value_or(""), c.title) << c.args[0];
    EXPECT_EQ(o.output.value_or(""), c.output) << c.args[0];
    EXPECT_EQ(o.input, c.input) << c.args[0];
  }
}

// Only the kind of result is checked here, not the message; the wording of some refusals is
// compared in the Errors and SplitErrors tests, through the command itself.
TEST(ViewOptionsTest, Refuses) {
  // Besides unknown names and values, these are a missing input, a second input, an option at the
  // end without its value, and an output name that is given but empty.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--html"},
      {"A", "B"},
      {"--colour=always", "F"},
      {"--color=sometimes", "F"},
      {"--title"},
      {"F", "-o"},
      {"-o", "", "F"},
      {"-x", "F"},
      {"--view", "F"},
  };
  for (const auto& args : cases) {
    // The empty list is one of the cases, so args[0] can't be used for the failure text without
    // asking first.
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseViewOptions(args)))
        << (args.empty() ? "(none)" : args[0]);
  }
}

// Runs the command with standard input and output in files.
struct ViewRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

ViewRun RunView(const TempDir& dir, const std::vector<std::string>& args, bool terminal = false,
                bool no_color = false, const std::string& stdin_bytes = "") {
  dir.Write("stdin.bin", stdin_bytes);
  int in = ::open(dir.Join("stdin.bin").c_str(), O_RDONLY);
  // Tests call this several times on one folder. Without O_TRUNC a short output would keep the
  // tail of a longer one from the run before.
  int out = ::open(dir.Join("stdout.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::ostringstream err;
  ViewContext context;
  context.stdin_fd = in;
  context.stdout_fd = out;
  // Standard output is a regular file here, so a terminal can only be played by saying so in the
  // context.
  context.stdout_is_terminal = terminal;
  context.no_color = no_color;
  context.version_line = "zantoria-view 4.00g (build test)";
  // The context holds just a pointer, so the stream has to outlive the call below.
  context.err = &err;
  ViewRun run;
  run.exit_code = RunZantoriaView(args, context);
  ::close(in);
  ::close(out);
  // A stdout.bin that can't be read counts as empty output.
  run.out = dir.Read("stdout.bin").value_or("");
  run.err = err.str();
  return run;
}

// Attribute 1E is yellow on blue, which the terminal sequence writes as 93 and 44. The plain form
// of the same line is "x\n": the code is gone and the CR LF has become one LF.
TEST(ViewCommandTest, ColoursOnlyWhereAsked) {
  TempDir dir;
  dir.Write("F.BBS", "@1E@x\r\n");
  const std::string f = dir.Join("F.BBS");
  const std::string ansi = "\x1b[0;93;44mx\x1b[0m\n";
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    bool no_color;
    std::string out;
  };
  // The first three cases leave the choice to the command: colour needs a terminal and no
  // NO_COLOR. The last two show that an explicit option beats both, always with NO_COLOR set and
  // away from a terminal, never on a terminal.
  const Case cases[] = {
      {{f}, true, false, ansi},
      {{f}, false, false, "x\n"},
      {{f}, true, true, "x\n"},
      {{"--color=always", f}, false, true, ansi},
      {{"--color=never", f}, true, false, "x\n"},
  };
  for (const Case& c : cases) {
    ViewRun r = RunView(dir, c.args, c.terminal, c.no_color);
    EXPECT_EQ(r.exit_code, kViewOk);
    EXPECT_EQ(r.out, c.out) << c.args[0] << " terminal " << c.terminal << " NO_COLOR " << c.no_color;
    EXPECT_EQ(r.err, "");
  }
}

TEST(ViewCommandTest, ReadsStandardInput) {
  TempDir dir;
  ViewRun r = RunView(dir, {"--html", "-"}, false, false, "@0F@hi\r\n");
  EXPECT_EQ(r.exit_code, kViewOk);
  // Standard input has no file name to use as a title, so the page is called "File list".
  EXPECT_EQ(r.out, testing::Render("@0F@hi\r\n", testing::Back::kHtml, "File list"));
}

// Only the last part of the path becomes the title; neither sub nor the temporary folder shows in
// it.
TEST(ViewCommandTest, TitleDefaultsToTheFileName) {
  TempDir dir;
  dir.Write("sub/FILES.BBS", "x");
  ViewRun r = RunView(dir, {"--html", dir.Join("sub/FILES.BBS")});
  EXPECT_NE(r.out.find("<title>FILES.BBS</title>"), std::string::npos);
}

TEST(ViewCommandTest, OutputFileIsReplacedWhenComplete) {
  TempDir dir;
  dir.Write("F.BBS", "@0F@new\r\n");
  dir.Write("www/files.html", "old page");
  ViewRun r = RunView(dir, {"--html", "-o", dir.Join("www/files.html"), dir.Join("F.BBS")});
  EXPECT_EQ(r.exit_code, kViewOk);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read("www/files.html").value_or(""),
            testing::Render("@0F@new\r\n", testing::Back::kHtml, "F.BBS"));
  // Only the page is left in the folder, readable by others (a web server).
  int entries = 0;
  // A working file left beside the page would make the count 2. The iterator doesn't go into
  // subfolders, and RunView's own files are one level up.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Join("www"))) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_NE(
      std::filesystem::status(dir.Join("www/files.html")).permissions() & std::filesystem::perms::others_read,
      std::filesystem::perms::none);
}

TEST(ViewCommandTest, Errors) {
  TempDir dir;
  dir.Write("F.BBS", "x");
  dir.Write("www/files.html", "old page");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
  };
  // The write error is given without its reason, so the system's text after the path is left open.
  // Usage errors and I/O errors have different exit codes.
  const Case cases[] = {
      {{"--bogus", "F.BBS"}, kViewUsage, "zantoria-view: unknown option --bogus\n"},
      {{}, kViewUsage, "zantoria-view: no FILE given\n"},
      {{dir.Join("NONE.BBS")},
       kViewIoError,
       "zantoria-view: cannot read " + dir.Join("NONE.BBS") + ": No such file or directory\n"},
      {{dir.path()}, kViewIoError, "zantoria-view: cannot read " + dir.path() + ": Is a directory\n"},
      {{"-o", dir.Join("none/x.html"), dir.Join("F.BBS")},
       kViewIoError,
       "zantoria-view: cannot write " + dir.Join("none/x.html")},
      // A missing input leaves an existing page alone.
      {{"--html", "-o", dir.Join("www/files.html"), dir.Join("NONE.BBS")},
       kViewIoError,
       "zantoria-view: cannot read"},
  };
  for (const Case& c : cases) {
    ViewRun r = RunView(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Compares only the start of the message. If the message is shorter than expected, substr
    // returns what there is and the comparison fails without throwing.
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(dir.Read("www/files.html").value_or(""), "old page");
  // A missing folder in the output path is an error; the command doesn't create it.
  EXPECT_FALSE(dir.Exists("none"));
}

TEST(ViewOptionsTest, ParsesSplit) {
  // The first list names its type so that the compiler can deduce the element type of the whole
  // braced list; the other two are then converted to it. With bare braces in all three the loop
  // would not compile.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--split", "www", "F"},
                                               {"F", "--split=www"},
                                               {"--html", "--split", "www", "F"}}) {
    auto parsed = ParseViewOptions(args);
    ASSERT_TRUE(std::holds_alternative<ViewOptions>(parsed)) << args[0];
    EXPECT_EQ(std::get<ViewOptions>(parsed).split.value_or(""), "www") << args[0];
    EXPECT_EQ(std::get<ViewOptions>(parsed).input, "F") << args[0];
  }
}

// A colour list of two areas, as the lister writes it.
std::string TwoAreaList() {
  // An area header is three lines: this rule, the area's name between "===" marks, and the rule
  // again.
  const std::string rule = "@0F@" + std::string(79, '=') + "\r\n";
  const std::string entry = "@0A@PKZ204G.EXE  @07@ 202@0F@k @0B@- @0A@The archiver\r\n";
  // The first area has three entries and the second has one, which gives the counts 3, 1 and 4 on
  // the index. The heading and the first area's name contain <, > or & so that the pages have
  // something to escape.
  return "@CLS@\r\n@0F@  Demo <BBS> & friends\r\n\r\n\r\n" + rule + "@0E@=== @0B@General <Files>@0E@ ===\r\n" +
         rule + "\r\n" + entry + entry + entry + "\r\n\r\n" + rule + "@0E@=== @0B@Utilities@0E@ ===\r\n" + rule +
         "\r\n" + entry + "@PAUSE@\r\n";
}

TEST(ViewCommandTest, SplitWritesAnIndexAndAPageForEachArea) {
  TempDir dir;
  dir.Write("F.BBS", TwoAreaList());
  // Left from an earlier run: a page of an area that is gone, and a file
  // that is not a page.
  dir.Write("www/area-0002.html", "old page");
  // The list has two areas, so this name is past the last page and the run must remove it. The old
  // area-0002.html is written over instead.
  dir.Write("www/area-0003.html", "old page");
  // This must survive the run: its number doesn't have the four digits of a page's name.
  dir.Write("www/area-3.html", "not ours");
  ViewRun r = RunView(dir, {"--split", dir.Join("www"), "--title", "Demo BBS", dir.Join("F.BBS")});
  EXPECT_EQ(r.exit_code, kViewOk) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.Join("www"))) names.push_back(e.path().filename());
  // A directory iterator gives names in no fixed order, so they are sorted before they are
  // compared with the list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"area-0001.html", "area-0002.html", "area-3.html", "index.html"}));

  const std::string index = dir.Read("www/index.html").value_or("");
  const std::string area1 = dir.Read("www/area-0001.html").value_or("");
  const std::string area2 = dir.Read("www/area-0002.html").value_or("");
  struct Want {
    const std::string& page;
    const char* what;
  };
  // The links follow the order of the areas. The first page goes from Index straight to Next, with
  // no Previous; on the second the nav closes right after Previous, so there is no Next.
  const Want wants[] = {
      {index, "<title>Demo BBS</title>"},
      {index, "Demo &lt;BBS&gt; &amp; friends"},
      {index, "<a href=\"area-0001.html\">General &lt;Files&gt;</a></td><td class=\"n\">3</td>"},
      {index, "<a href=\"area-0002.html\">Utilities</a></td><td class=\"n\">1</td>"},
      {index, "<td>2 areas</td><td class=\"n\">4</td>"},
      {area1, "<title>General &lt;Files&gt; - Demo BBS</title>"},
      {area1, "<a href=\"index.html\">Index</a> | <a href=\"area-0002.html\">Next: Utilities</a>"},
      {area2, "<title>Utilities - Demo BBS</title>"},
      {area2, "<a href=\"area-0001.html\">Previous: General &lt;Files&gt;</a></nav>\n<pre>"},
  };
  for (const Want& w : wants) EXPECT_NE(w.page.find(w.what), std::string::npos) << w.what;
  EXPECT_EQ(index.find("PKZ204G"), std::string::npos);
  // The first page does name Utilities, but in its Next link, which ends in </a>. With </i> the
  // search finds only the coloured heading from the list itself, which belongs on the second page.
  EXPECT_EQ(area1.find("Utilities</i>"), std::string::npos);
  EXPECT_NE(area2.find("Utilities</i>"), std::string::npos);
  EXPECT_NE(
      std::filesystem::status(dir.Join("www/area-0001.html")).permissions() & std::filesystem::perms::others_read,
      std::filesystem::perms::none);

  // A list with no area header: the whole list on the index page.
  dir.Write("G.BBS", "@0F@just text\r\n");
  // The folder plain isn't there yet, so the command has to make it. SplitErrors shows the limit:
  // with the parent missing too, it fails.
  r = RunView(dir, {"--split", dir.Join("plain"), dir.Join("G.BBS")});
  EXPECT_EQ(r.exit_code, kViewOk);
  const std::string plain = dir.Read("plain/index.html").value_or("");
  EXPECT_NE(plain.find("just text"), std::string::npos);
  EXPECT_NE(plain.find("No area headers were found"), std::string::npos);
  EXPECT_FALSE(dir.Exists("plain/area-0001.html"));
}

TEST(ViewCommandTest, SplitErrors) {
  TempDir dir;
  dir.Write("F.BBS", TwoAreaList());
  dir.Write("www/index.html", "old index");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
  };
  // The first two cases fail on the folder itself: its parent is missing, or the name is that of a
  // regular file. The last three are refused as usage errors although the list exists.
  const Case cases[] = {
      {{"--split", dir.Join("none/www"), dir.Join("F.BBS")},
       kViewIoError,
       "zantoria-view: cannot write into " + dir.Join("none/www") + ": No such file or directory\n"},
      {{"--split", dir.Join("F.BBS"), dir.Join("F.BBS")},
       kViewIoError,
       "zantoria-view: cannot write into " + dir.Join("F.BBS") + ": Not a directory\n"},
      // A missing list leaves the pages there alone.
      {{"--split", dir.Join("www"), dir.Join("NONE.BBS")}, kViewIoError, "zantoria-view: cannot read"},
      {{"--split", "", dir.Join("F.BBS")},
       kViewUsage,
       "zantoria-view: the folder's name after --split is empty\n"},
      {{"--split", dir.Join("www"), "-o", dir.Join("x.html"), dir.Join("F.BBS")},
       kViewUsage,
       "zantoria-view: --split writes into its folder: it takes no -o\n"},
      {{dir.Join("F.BBS"), "--split"}, kViewUsage, "zantoria-view: --split needs a value\n"},
  };
  for (const Case& c : cases) {
    ViewRun r = RunView(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(dir.Read("www/index.html").value_or(""), "old index");
  // Together with the unchanged index this shows that the failed runs put no page into www, not
  // even a partial one.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Join("www"))) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(dir.Exists("none"));
}

TEST(ViewCommandTest, HelpAndVersion) {
  TempDir dir;
  ViewRun help = RunView(dir, {"--help"});
  EXPECT_EQ(help.exit_code, kViewOk);
  // 38 is the length of the usage line with its line feed, so the help has to begin with exactly
  // this line.
  EXPECT_EQ(help.out.substr(0, 38), "Usage: zantoria-view [OPTION]... FILE\n");
  for (const char* option :
       {"--color", "--html", "--split", "--title", "-o, --output", "--version", "Exit codes"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  for (const char* option : {"--version", "-V"}) {
    ViewRun version = RunView(dir, {option});
    EXPECT_EQ(version.exit_code, kViewOk);
    // The command prints the context's version_line and adds the line feed itself. Like --help,
    // this works with no FILE given.
    EXPECT_EQ(version.out, "zantoria-view 4.00g (build test)\n");
  }
}

}  // namespace
}  // namespace zantoria
