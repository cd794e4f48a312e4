// Runs the built zantoria program, as an operator would, on small BBSes.
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/paths.h"

#include "driver/bbs_fixture.h"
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
  std::string command = "'" + testing::ZantoriaBinary() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>'" + errors + "'";
  ProgramResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = testing::ReadFileBytes(errors).value_or("");
  std::filesystem::remove(errors);
  return result;
}

class ZantoriaBinaryTest : public ::testing::Test {};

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
      {2, "C:\\NONE\\LIST.TXT", "FILES.BBS", "■ Line 2 of the Cfg Does Not Contain a Valid Drive/Directory Name."},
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
    // The reason, then the summary; nothing was created.
    ASSERT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 2) << r.errors;
    EXPECT_EQ(r.errors.rfind("zantoria: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("\nzantoria: summary: area scan, "), std::string::npos) << r.errors;
    EXPECT_FALSE(bbs.dir().Exists("FILES.TXT")) << c.text;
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

}  // namespace
}  // namespace zantoria
