// Runs the built zantoria program, as an operator would, on small BBSes.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/command.h"
#include "support/database_damage.h"
#include "support/paths.h"

#include "driver/bbs_fixture.h"
#include "driver/scan_fixture.h"
#include "platform/env.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::GoodLines;

struct ProgramResult {
  int exit_code = -1;
  std::string output;  // standard output, UTF-8
  std::string errors;  // standard error, UTF-8
};

// Runs zantoria with `args` in the current directory, standard output
// captured (so the run is headless), standard error apart.
ProgramResult RunProgram(const std::vector<std::string>& args) {
  const std::string errors = std::filesystem::current_path().string() + "/zantoria-stderr.txt";
  const testing::CommandResult run = testing::RunCommand(testing::CommandLine(testing::ZantoriaBinary(), args) +
                                                         " 2>" + testing::ShellQuoted(errors));
  ProgramResult result;
  result.exit_code = run.code;
  result.output = run.out;
  result.errors = testing::ReadFileBytes(errors).value_or("");
  std::filesystem::remove(errors);
  return result;
}

class ZantoriaBinaryTest : public ::testing::Test {};

struct FullResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `args` in the current directory, both outputs
// captured.
FullResult RunCaptured(const std::string& program, const std::vector<std::string>& args) {
  testing::TempDir capture;
  std::string command = "'" + program + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >'" + capture.Join("out") + "' 2>'" + capture.Join("err") + "'";
  int status = std::system(command.c_str());
  FullResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = capture.Read("out").value_or("");
  result.err = capture.Read("err").value_or("");
  return result;
}

TEST_F(ZantoriaBinaryTest, NoArgument) {
  BbsFixture bbs;
  ProgramResult r = RunProgram({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "You must have the Config. Filename on the command Line!\nExample :  Zantoria Files.cfg\n");
  EXPECT_EQ(r.errors, "zantoria: no list configuration file named on the command line\n");
}

TEST_F(ZantoriaBinaryTest, MissingFile) {
  BbsFixture bbs;
  ProgramResult r = RunProgram({"Lists.cfg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Lists.cfg was not found\n");
}

// Each row changes one line of a good configuration (or of the bulletin
// configuration) and expects the last line written, with exit code 2 and
// the reason on standard error.
struct FaultCase {
  size_t line;
  std::string text;
  std::string bulletin_line_1;
  std::string last_output_line;
};

TEST_F(ZantoriaBinaryTest, FaultyLinesPrintTheirWordsAndExitTwo) {
  const FaultCase cases[] = {
      {1, "C:\\BBS", "FILES.BBS", "■ You have specified an invalid Path to Wildcat on Line 1 of the Cfg File"},
      {2, "AREA 77 LIST.TXT", "FILES.BBS", "Please Refer to the Zantoria.Doc File for more Information"},
      {2, "C:\\NONE\\LIST.TXT", "FILES.BBS",
       "■ Line 2 of the Cfg Does Not Contain a Valid Drive/Directory Name."},
      {3, "AREA X Y", "FILES.BBS", "Please Refer to the Zantoria.Doc File for more Information"},
      {3, "Q:\\LIST.ZIP", "FILES.BBS", "■ Line 3 of the Cfg Does Not Contain a Valid Drive/Directory Name."},
      {19, "BOTH NONE.CFG", "FILES.BBS", "■ The Cfg Does Not Contain a Valid Bulletin Cfg Path/File."},
      {19, "BOTH Bull.cfg", "C:\\NONE\\FILES.BBS",
       "■ Line 1 Of the Bulletin Cfg File Does Not Contain a Valid Drive/Directory."},
      {2, "C:\\WC", "FILES.BBS", "Invalid Path : C:\\WC"},
      {19, "BOTH Bull.cfg", "C:\\WC", "Invalid Path or File Format : C:\\WC"},
  };
  for (const FaultCase& c : cases) {
    BbsFixture bbs;
    std::vector<std::string> lines = GoodLines();
    lines[c.line - 1] = c.text;
    bbs.WriteLines("Files.cfg", lines);
    bbs.WriteLines("Bull.cfg", {c.bulletin_line_1});
    ProgramResult r = RunProgram({"Files.cfg"});
    ASSERT_FALSE(r.output.empty()) << c.text;
    if (c.last_output_line.rfind("Invalid Path or File Format", 0) == 0) {
      // The run goes on without the colour list (and archives the list):
      // a warning, and exit code 5 as the archive has no record to freshen.
      EXPECT_EQ(r.exit_code, 5) << c.text;
      EXPECT_NE(r.output.find("\n" + c.last_output_line + "\n"), std::string::npos) << c.text;
      EXPECT_NE(r.errors.find("zantoria: warning: the colour list C:\\WC cannot be created"), std::string::npos)
          << r.errors;
      EXPECT_FALSE(bbs.dir().Exists("FILES.BBS"));
      continue;
    }
    EXPECT_EQ(r.exit_code, 2) << c.text;
    std::string last = r.output.substr(0, r.output.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last, c.last_output_line) << c.text;
    // The reason, a hint where there is one, then the summary; nothing was
    // created.
    const bool hint = r.errors.find("\nzantoria: hint: ") != std::string::npos;
    ASSERT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), hint ? 3 : 2) << r.errors;
    EXPECT_EQ(r.errors.rfind("zantoria: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("\nzantoria: summary: area scan, "), std::string::npos) << r.errors;
    EXPECT_FALSE(bbs.dir().Exists("FILES.TXT")) << c.text;
  }
}

// The options as an operator meets them: what goes where, and the exit code.
TEST_F(ZantoriaBinaryTest, OptionsWriteTheirTextAndExitCode) {
  BbsFixture bbs;
  bbs.WriteLines("Files.cfg", GoodLines());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_start;  // standard output starts with it
    std::string err;        // standard error, exactly
  } cases[] = {
      {{"--help"}, 0, "Usage: zantoria CONFIG [GLOBAL | N]\n", ""},
      {{"Files.cfg", "GLOBAL", "--help"}, 0, "Usage: zantoria CONFIG [GLOBAL | N]\n", ""},
      {{"--version"}, 0, "zantoria 4.00g (build 1.0.0-", ""},
      {{"--dry-run"}, 64, "", "zantoria: unknown option --dry-run\nzantoria: try zantoria --help\n"},
      {{"Files.cfg", "--dry-run"}, 64, "", "zantoria: unknown option --dry-run\nzantoria: try zantoria --help\n"},
      {{"--check"},
       1,
       "You must have the Config. Filename on the command Line!\n",
       "zantoria: hint: name the list configuration file after --check\n"},
      {{"--check", "Files.cfg"},
       0,
       "■ Reading config file\n",
       "zantoria: warning: the file database C:\\WC\\FILEDB\\ALLFILES does not exist; a run creates it empty\n"
       "zantoria: hint: the freshener looks for the archive's record in the area of an AREA line on line 3 (or "
       "2)\n"},
      // "--" arguments, -h and -V are options: "-x" is a configuration file name.
      {{"-x"},
       1,
       "-x was not found\n",
       "zantoria: the list configuration file -x was not found\n"
       "zantoria: hint: the list configuration: no file " +
           bbs.dir().path() + "/-x (names match in any letter case)\n"},
      {{"-h"}, 0, "Usage: zantoria CONFIG [GLOBAL | N]\n", ""},
      {{"-V"}, 0, "zantoria 4.00g (build ", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    FullResult r = RunCaptured(testing::ZantoriaBinary(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
  // No option ever ran the lists or touched the database.
  EXPECT_FALSE(bbs.dir().Exists("FILES.TXT"));
  EXPECT_FALSE(bbs.dir().Exists("ERROR.LOG"));
  EXPECT_FALSE(bbs.dir().Exists("WC/FILEDB/ALLFILES.DAT"));

  FullResult version = RunCaptured(testing::ZantoriaBinary(), {"--version"});
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(zantoria 4\.00g \(build 1\.0\.0-\S+\)\n)")))
      << version.out;
  if (!testing::ZantoriaDbBinary().empty()) {
    FullResult db = RunCaptured(testing::ZantoriaDbBinary(), {"--version"});
    EXPECT_EQ(db.exit_code, 0);
    EXPECT_EQ(db.out, "zantoria-db" + version.out.substr(8));
    FullResult help = RunCaptured(testing::ZantoriaDbBinary(), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.substr(0, 36), "Usage: zantoria-db COMMAND BASE [ARG");
  }
  // One code for a wrong use of the command line, whichever program.
  for (const std::string& program :
       {testing::ZantoriaBinary(), testing::ZantoriaDbBinary(), testing::ZantoriaViewBinary()}) {
    if (program.empty()) continue;
    EXPECT_EQ(RunCaptured(program, {"--no-such-option"}).exit_code, 64) << program;
  }
}

TEST_F(ZantoriaBinaryTest, DemoBbsStartsAndWritesItsLists) {
  std::string source = testing::SourceDir();
  ASSERT_TRUE(std::filesystem::exists(source + "/examples/demo-bbs")) << source;
  testing::TempDir dir;
  std::filesystem::copy(source + "/examples/demo-bbs", dir.path(), std::filesystem::copy_options::recursive);
  testing::ScopedEnv drive("ZANTORIA_DRIVE_C", dir.path());
  testing::ScopedCwd cwd(dir.path());
  ProgramResult r = RunProgram({"Files.cfg"});
  // No database yet: the run creates an empty one, which has no record of
  // the archived list to freshen.
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.output.substr(0, r.output.find("  adding")),
            "■ Reading config file\n"
            "■ ASCII List Path : C:\\FILES.TXT\n"
            "■ Archived List Path : C:\\WC\\FILES\\AREA3\\WCFILES.ZIP\n"
            "■ Closing config file\n"
            "■ Reading Bulletin Config. File : Bull.cfg\n"
            "■ Closing Bulletin Config File\n");
  EXPECT_TRUE(dir.Exists("WC/FILEDB/ALLFILES.DAT"));
  EXPECT_EQ(r.errors.rfind("zantoria: warning: the file database C:\\WC\\FILEDB\\ALLFILES did not exist and was "
                           "created empty\n",
                           0),
            0u)
      << r.errors;
  EXPECT_NE(r.errors.find("zantoria: the record of WCFILES.ZIP in area 3 was not freshened"), std::string::npos)
      << r.errors;
  EXPECT_NE(dir.Read("FILES.TXT").value_or("").find("End of the file list"), std::string::npos);
  EXPECT_EQ(dir.Read("FILES.BBS").value_or("").substr(0, 7), "@CLS@\r\n");
}

// --check ends with the code the run would have, on the same files: a list
// folder or a database the user may not write, damage a run reads past,
// damage that ends its scan, and a damaged record it must freshen (which
// the freshener once "updated" by freeing another record's main slot).
TEST_F(ZantoriaBinaryTest, CheckEndsWithTheCodeOfTheRun) {
  const bool root = geteuid() == 0;
  const bool can_drop = !root || std::system("setpriv --version >/dev/null 2>&1") == 0;
  struct Case {
    const char* name;
    bool as_user;  // run both as an ordinary user (root would be let through)
    std::function<void(const std::string& bbs)> damage;
    int exit_code;
  };
  const Case cases[] = {
      {"the list folder is read-only", true,
       [](const std::string& bbs) {
         std::filesystem::permissions(bbs,
                                      std::filesystem::perms::others_write | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write,
                                      std::filesystem::perm_options::remove);
       },
       2},
      {"the previous list belongs to another user", true,
       [](const std::string& bbs) {
         std::filesystem::permissions(bbs + "/FILES.TXT", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
         if (geteuid() == 0) chown((bbs + "/FILES.TXT").c_str(), 0, 0);
       },
       2},
      {"the ASCII list links into a folder the user may not write", true,
       [](const std::string& bbs) {
         // The run writes the new list beside the link's target.
         std::filesystem::create_directory(bbs + "/pub");  // root's when the test is root
         std::filesystem::rename(bbs + "/FILES.TXT", bbs + "/pub/FILES.TXT");
         std::filesystem::create_symlink("pub/FILES.TXT", bbs + "/FILES.TXT");
         if (geteuid() != 0) {
           std::filesystem::permissions(bbs + "/pub", std::filesystem::perms::owner_write,
                                        std::filesystem::perm_options::remove);
         }
       },
       2},
      {"the database is readable but not writable", true,
       [](const std::string& bbs) {
         for (const char* ext : {"DAT", "IX", "DIA"}) {
           std::filesystem::permissions(bbs + "/WC/FILEDB/ALLFILES." + ext,
                                        std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
           if (geteuid() == 0) chown((bbs + "/WC/FILEDB/ALLFILES." + ext).c_str(), 0, 0);
         }
       },
       3},
      {"a record's chain runs into another record", false,
       [](const std::string& bbs) {
         const std::string data = bbs + "/WC/FILEDB/ALLFILES.DAT";
         testing::SetChainNext(data, testing::SlotOfFile(data, "!!!READ.ME"),
                               testing::SlotOfFile(data, "OLDPIX.ZIP"));
       },
       0},
      {"the archived list's record runs into another record", false,
       [](const std::string& bbs) {
         const std::string data = bbs + "/WC/FILEDB/ALLFILES.DAT";
         testing::SetChainNext(data, testing::SlotOfFile(data, "WCFILES.ZIP"),
                               testing::SlotOfFile(data, "OLDPIX.ZIP"));
       },
       5},
      {"a page of key 1 is damaged", false,
       [](const std::string& bbs) {
         testing::BreakIndexPage(bbs + "/WC/FILEDB/ALLFILES.DAT", bbs + "/WC/FILEDB/ALLFILES.IX", 1, 1);
       },
       3},
  };
  const std::string source = testing::SourceDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_user && !can_drop) {
      ADD_FAILURE() << "setpriv is needed to run as an ordinary user";
      continue;
    }
    testing::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // for the ordinary user
    int codes[2] = {-1, -1};
    std::string errors[2];
    for (int check = 0; check < 2; ++check) {
      // The same files for both: the demo BBS after a first run.
      const std::string bbs = dir.Join(check ? "checked" : "run");
      std::filesystem::copy(source + "/examples/demo-bbs", bbs, std::filesystem::copy_options::recursive);
      testing::ScopedEnv drive("ZANTORIA_DRIVE_C", bbs);
      testing::ScopedCwd cwd(bbs);
      ASSERT_EQ(RunCaptured(testing::ZantoriaDbBinary(), {"import", "C:\\WC\\FILEDB\\ALLFILES", "allfiles.jsonl"})
                    .exit_code,
                0);
      ASSERT_EQ(RunProgram({"Files.cfg"}).exit_code, 0);
      if (c.as_user && root) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + bbs + "'").c_str()), 0);
      }
      c.damage(bbs);
      const std::string user = c.as_user && root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
      const std::string command =
          user +
          testing::CommandLine(testing::ZantoriaBinary(), check ? std::vector<std::string>{"--check", "Files.cfg"}
                                                                : std::vector<std::string>{"Files.cfg"});
      const std::string err = dir.Join(check ? "checked.err" : "run.err");
      codes[check] = testing::RunCommand(command + " >/dev/null 2>" + testing::ShellQuoted(err)).code;
      errors[check] = dir.Read(check ? "checked.err" : "run.err").value_or("");
    }
    EXPECT_EQ(codes[1], codes[0]) << "--check:\n" << errors[1] << "the run:\n" << errors[0];
    EXPECT_EQ(codes[0], c.exit_code) << errors[0];
  }
}

// --quiet, for cron: a run that works says nothing at all; one that fails
// says why (and warnings stay), without the summary.
TEST_F(ZantoriaBinaryTest, QuietSaysOnlyWhatIsWrong) {
  const std::string source = testing::SourceDir();
  testing::TempDir dir;
  std::filesystem::copy(source + "/examples/demo-bbs", dir.path(), std::filesystem::copy_options::recursive);
  testing::ScopedEnv drive("ZANTORIA_DRIVE_C", dir.path());
  testing::ScopedCwd cwd(dir.path());
  ASSERT_EQ(RunCaptured(testing::ZantoriaDbBinary(), {"import", "C:\\WC\\FILEDB\\ALLFILES", "allfiles.jsonl"})
                .exit_code,
            0);
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* err;  // standard error starts with it; "" for nothing at all
  } cases[] = {
      {{"--quiet", "Files.cfg"}, 0, ""},
      {{"Files.cfg", "-q", "GLOBAL"}, 0, ""},
      {{"-q", "--check", "Files.cfg"}, 0, ""},
      {{"-q", "None.cfg"}, 1, "zantoria: the list configuration file None.cfg was not found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    FullResult r = RunCaptured(testing::ZantoriaBinary(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, std::strlen(c.err)), c.err);
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.err.find("summary"), std::string::npos) << r.err;
  }
}

// Runs whose failure only the exit code and standard error tell a script:
// each leaves the earlier lists as they were.
TEST_F(ZantoriaBinaryTest, FailuresSayWhyOnStandardError) {
  struct Case {
    const char* what;
    int exit_code;
    std::string reason;
    std::string line1 = "";  // the BBS folder instead of the fixture's
  };
  const Case cases[] = {
      // The reader's words, then where to look.
      {"BBS folder on a drive whose variable is not set", 2,
       "zantoria: configuration error: You have specified an invalid Path to Wildcat on Line 1 of the Cfg File\n"
       "zantoria: hint: ZANTORIA_DRIVE_Q is not set; zantoria --check Files.cfg shows every path\n",
       "Q:\\WC"},
      {"BBS folder without a drive, not in the current folder", 2,
       "zantoria: configuration error: You have specified an invalid Path to Wildcat on Line 1 of the Cfg File\n"
       "zantoria: hint: BBS\\WC was looked for in the current folder CWD; zantoria --check Files.cfg shows every "
       "path\n",
       "BBS\\WC"},
      {"not closed", 3,
       "zantoria: the file database C:\\WC\\FILEDB\\ALLFILES could not be opened: it was not closed after a "
       "change, or its index cannot be opened; run zantoria-db check, then zantoria-db rebuild (10010)\n"},
      {"full disk", 4,
       "zantoria: the ASCII list D:\\FULL could not be written (No space left on device); the lists were left as "
       "they were\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsFixture bbs;
    testing::ScopedEnv drive_d("ZANTORIA_DRIVE_D", "/dev");
    std::vector<std::string> lines = testing::ScanLines();
    if (std::string(c.what) == "full disk") {
      if (!std::filesystem::exists("/dev/full")) continue;
      lines[1] = "D:\\FULL";
    }
    if (!c.line1.empty()) lines[0] = c.line1;
    testing::WriteScanConfig(bbs, lines);
    testing::ImportRecords(bbs, testing::DriverTestFile("data/scan.jsonl"));
    if (std::string(c.what) == "not closed") {
      // What a killed import that is not journalled leaves: the data file's
      // modified mark.
      testing::MarkNotClosed(bbs.dir().Join("WC/FILEDB/ALLFILES.DAT"));
    }
    testing::WriteOldLists(bbs);
    ProgramResult r = RunProgram({"Files.cfg"});
    EXPECT_EQ(r.exit_code, c.exit_code);
    const size_t summary = r.errors.find("zantoria: summary: ");
    ASSERT_NE(summary, std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.substr(0, summary),
              std::regex_replace(c.reason, std::regex("CWD"), std::filesystem::current_path().string()));
    EXPECT_EQ(r.errors.find('\n', summary), r.errors.size() - 1) << r.errors;
    EXPECT_EQ(bbs.dir().Read("FILES.BBS"), testing::kOldColourList);
    if (c.exit_code != 4) {
      EXPECT_EQ(bbs.dir().Read("FILES.TXT"), testing::kOldAsciiList);
    }
    EXPECT_EQ(testing::TempListFiles(bbs), std::vector<std::string>{});
  }
}

// A run killed (SIGKILL) while it writes a large list leaves the earlier
// lists as they were; its temporary files are removed by the next run,
// which puts its own complete lists in place.
TEST_F(ZantoriaBinaryTest, KilledRunLeavesTheListsAndTheNextRunCleansUp) {
  BbsFixture bbs;
  testing::WriteScanConfig(bbs);
  std::string records;
  for (int i = 0; i < 10000; ++i) {
    records += "{\"Name\": \"FILE" + std::to_string(i) +
               ".ZIP\", \"Area\": 1, \"Size\": " + std::to_string(1000 * i) +
               ", \"Description\": \"A file with a description of some length, number " + std::to_string(i) +
               "\", \"ExtDesc\": \"First extended line\\rSecond extended line\\r\"}\n";
  }
  testing::ImportRecords(bbs, records);
  testing::WriteOldLists(bbs);

  bool killed_mid_list = false;
  for (int attempt = 0; attempt < 5 && !killed_mid_list; ++attempt) {
    testing::ChildProcess run({testing::ZantoriaBinary(), "Files.cfg"});
    ASSERT_GT(run.pid(), 0);
    // Killed once the ASCII list's temporary file has its first bytes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      bool growing = false;
      for (const std::string& name : testing::TempListFiles(bbs)) {
        std::error_code ec;
        if (name.rfind("FILES.TXT.", 0) == 0 && std::filesystem::file_size(bbs.dir().Join(name), ec) > 0) {
          growing = true;
        }
      }
      if (growing || run.Ended()) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (run.Kill() && run.Signalled()) {
      killed_mid_list = true;
    } else {
      testing::WriteOldLists(bbs);  // the run was quicker: once more
    }
  }
  ASSERT_TRUE(killed_mid_list) << "no run could be caught writing its list";
  EXPECT_EQ(bbs.dir().Read("FILES.TXT"), testing::kOldAsciiList);
  EXPECT_EQ(bbs.dir().Read("FILES.BBS"), testing::kOldColourList);
  EXPECT_FALSE(testing::TempListFiles(bbs).empty()) << "the killed run left no temporary file";

  ProgramResult r = RunProgram({"Files.cfg"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(testing::TempListFiles(bbs), std::vector<std::string>{});
  const std::string ascii = bbs.dir().Read("FILES.TXT").value_or("");
  EXPECT_NE(ascii.find("FILE9999.ZIP"), std::string::npos);
  EXPECT_NE(ascii.find("Footer of the ASCII list"), std::string::npos);
}

}  // namespace
}  // namespace zantoria
