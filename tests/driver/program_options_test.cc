/*
 * Checks how a command line turns into an action, and what is written for the actions that need no
 * run. A table feeds argument lists to the parser alone. After that the parser's result goes on to
 * AnswerOptions, which writes to string streams here, so its output and exit code can be compared
 * exactly. The last test reads the help text by itself. No state passes from one test to another.
 */
#include "driver/program_options.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "platform/version.h"

namespace zantoria {
namespace {

using Action = ProgramOptions::Action;

// One row: the arguments as given, then the three fields the parser must return for them. For
// --check Files.cfg 7 the action is kCheck, and Files.cfg and 7 remain without the option.
struct OptionCase {
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> arguments;
  // The first unknown option as typed, with its =value part if it has one; empty for the other
  // actions. Of --help --x --y it is --x.
  std::string unknown;
};

TEST(ProgramOptionsTest, OnlyDoubleDashArgumentsAndTheShortHelpAndVersionAreOptions) {
  const OptionCase cases[] = {
      // A run keeps its arguments exactly, DOS-style second arguments too.
      {{}, Action::kRun, {}, ""},
      {{"Files.cfg"}, Action::kRun, {"Files.cfg"}, ""},
      {{"Files.cfg", "GLOBAL2"}, Action::kRun, {"Files.cfg", "GLOBAL2"}, ""},
      {{"Files.cfg", "7d"}, Action::kRun, {"Files.cfg", "7d"}, ""},
      {{"-x"}, Action::kRun, {"-x"}, ""},
      {{"Files.cfg", "-3"}, Action::kRun, {"Files.cfg", "-3"}, ""},
      {{"/C"}, Action::kRun, {"/C"}, ""},
      // Options, in any position.
      {{"--help"}, Action::kHelp, {}, ""},
      {{"Files.cfg", "--help"}, Action::kHelp, {"Files.cfg"}, ""},
      {{"--version"}, Action::kVersion, {}, ""},
      // The short forms every Linux tool takes.
      {{"-h"}, Action::kHelp, {}, ""},
      {{"-V"}, Action::kVersion, {}, ""},
      {{"Files.cfg", "-h"}, Action::kHelp, {"Files.cfg"}, ""},
      {{"--version", "--help"}, Action::kHelp, {}, ""},
      {{"--check", "Files.cfg"}, Action::kCheck, {"Files.cfg"}, ""},
      {{"--check", "Files.cfg", "7"}, Action::kCheck, {"Files.cfg", "7"}, ""},
      {{"Files.cfg", "GLOBAL", "--check"}, Action::kCheck, {"Files.cfg", "GLOBAL"}, ""},
      {{"--check"}, Action::kCheck, {}, ""},
      {{"--check", "--version"}, Action::kVersion, {}, ""},
      // Unknown options win over every other.
      {{"--dry-run"}, Action::kUnknownOption, {}, "--dry-run"},
      {{"Files.cfg", "--Check"}, Action::kUnknownOption, {"Files.cfg"}, "--Check"},
      {{"--help", "--x", "--y"}, Action::kUnknownOption, {}, "--x"},
      {{"--check=Files.cfg"}, Action::kUnknownOption, {}, "--check=Files.cfg"},
      // After "--" nothing is an option.
      {{"--", "--odd.cfg"}, Action::kRun, {"--odd.cfg"}, ""},
      {{"--check", "--", "--odd.cfg", "--"}, Action::kCheck, {"--odd.cfg", "--"}, ""},
  };
  for (const OptionCase& c : cases) {
    std::string shown;
    // Brackets keep the arguments apart in a failure message: Files.cfg and 7 show as
    // [Files.cfg][7].
    for (const std::string& a : c.args) shown += "[" + a + "]";
    ProgramOptions options = ParseProgramOptions(c.args);
    EXPECT_EQ(options.action, c.action) << shown;
    EXPECT_EQ(options.arguments, c.arguments) << shown;
    EXPECT_EQ(options.unknown_option, c.unknown) << shown;
  }
}

struct Answer {
  // Has no value when the options leave the work to the caller. Since 0 is a value, an answered
  // --help can't be mistaken for that.
  std::optional<int> code;
  std::string out;
  std::string err;
};

Answer AnswerOf(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Answer answer;
  answer.code = AnswerOptions(ParseProgramOptions(args), out, err);
  answer.out = out.str();
  answer.err = err.str();
  return answer;
}

TEST(ProgramOptionsTest, HelpVersionAndUnknownOptionsAnswerWithoutARun) {
  Answer help = AnswerOf({"Files.cfg", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");

  Answer version = AnswerOf({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "zantoria 4.00g (build " + std::string(BuildVersion()) + ")\n");
  EXPECT_TRUE(std::regex_match(std::string(BuildVersion()), std::regex(R"(1\.0\.0-\S+)"))) << BuildVersion();

  Answer unknown = AnswerOf({"Files.cfg", "--dry-run"});
  EXPECT_EQ(unknown.code, 64);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "zantoria: unknown option --dry-run\nzantoria: try zantoria --help\n");

  // A plain run and a check both come back without a code, so the caller must carry them out.
  EXPECT_EQ(AnswerOf({"Files.cfg"}).code, std::nullopt);
  EXPECT_EQ(AnswerOf({"--check", "Files.cfg"}).code, std::nullopt);
}

TEST(ProgramOptionsTest, HelpNamesTheScansTheEnvironmentTheExitCodesAndTheLogs) {
  const std::string help = HelpText();
  for (const char* part :
       {"Usage: zantoria CONFIG [GLOBAL | N]", "--check CONFIG [GLOBAL | N]", "area scan", "global scan",
        "recent uploads", "ZANTORIA_DRIVE_<L>", "ZANTORIA_CLOCK", "COMSPEC", "128+N", "ERROR.LOG", "Activity."}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Every line fits a terminal of 80 columns.
  std::istringstream lines(help);
  // getline drops the newline, so size counts the text alone: 79 characters pass and 80 fail.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace zantoria
