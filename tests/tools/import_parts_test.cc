// The parts of zantoria-db import that keep its memory small: the input
// read in blocks, the spool of checked records and the search for names
// given twice.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/input_lines.h"
#include "tools/record_spool.h"
#include "tools/repeated_names.h"

namespace zantoria {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Every line, with "<long>" for a line over the limit.
std::vector<std::string> AllLines(InputLines& lines) {
  std::vector<std::string> out;
  std::string_view line;
  bool too_long = false;
  while (lines.Next(&line, &too_long)) out.push_back(too_long ? "<long>" : std::string(line));
  return out;
}

TEST(InputLinesTest, LinesFromAStreamAndAFileAlike) {
  using namespace std::string_literals;
  const size_t limit = 10;
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb\n", {"a\r", "\r", "b"}},
      {"x\0y\n"s, {"x\0y"s}},
      {"0123456789\n", {"0123456789"}},               // at the limit
      {"0123456789A\nok\n", {"<long>", "ok"}},         // one over it
      {"0123456789ABCDEF", {"<long>"}},                // over it at the end
      {std::string(3'000'000, 'x') + "\nend\n", {"<long>", "end"}},  // across many blocks
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    std::istringstream in(c.input);
    InputLines from_stream(in, limit);
    EXPECT_EQ(AllLines(from_stream), c.lines);
    EXPECT_FALSE(from_stream.read_error());
    dir.Write("in", c.input);
    const int fd = ::open(dir.Join("in").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    InputLines from_file(fd, limit);
    EXPECT_EQ(AllLines(from_file), c.lines);
    EXPECT_FALSE(from_file.read_error());
    ::close(fd);
  }
}

TEST(InputLinesTest, AReadThatFailsIsNoEnd) {
  TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  InputLines lines(fd, 100);
  EXPECT_TRUE(AllLines(lines).empty());
  EXPECT_TRUE(lines.read_error());
  EXPECT_EQ(lines.error(), "Is a directory");
  ::close(fd);
}

TEST(RecordSpoolTest, RecordsComeBackInOrderAsOftenAsAsked) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  RecordSpool spool;
  std::string error;
  ASSERT_TRUE(spool.Open(&error)) << error;
  const std::vector<std::string> records = {"first", "", std::string(3'000'000, 'b'), "last"};
  for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(spool.Append(static_cast<uint32_t>(10 + i), records[i]));
  ASSERT_TRUE(spool.Finish(&error)) << error;
  EXPECT_EQ(spool.records(), records.size());
  // Nothing of it is to be seen in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  for (int pass = 0; pass < 2; ++pass) {
    spool.Rewind();
    uint32_t line = 0;
    std::string stored;
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_TRUE(spool.Next(&line, &stored));
      EXPECT_EQ(line, 10 + i);
      EXPECT_EQ(stored, records[i]);
    }
    EXPECT_FALSE(spool.Next(&line, &stored));
    EXPECT_FALSE(spool.failed());
  }
}

// A spool that meets a full disk (here a file-size limit) fails from then
// on: no record is written after a gap, none twice.
TEST(RecordSpoolTest, AFailedWriteFailsEverythingAfterIt) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit{}, saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  limit = saved;
  limit.rlim_cur = 3 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  RecordSpool spool;
  std::string error;
  bool opened = spool.Open(&error);
  bool appended = true;
  for (int i = 0; i < 20 && appended; ++i) appended = spool.Append(static_cast<uint32_t>(i), std::string(500'000, 'x'));
  const bool finished = appended && spool.Finish(&error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(appended);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(spool.failed());
  EXPECT_FALSE(spool.Append(99, "y"));
  EXPECT_FALSE(spool.Finish(&error));
  EXPECT_EQ(error, "cannot write the temporary file: File too large");
}

TEST(RecordSpoolTest, AFolderThatIsNotThereIsNamed) {
  ScopedEnv tmpdir("TMPDIR", "/nonexistent/spool");
  RecordSpool spool;
  std::string error;
  EXPECT_FALSE(spool.Open(&error));
  EXPECT_EQ(error, "cannot make a temporary file in /nonexistent/spool: No such file or directory");
}

TEST(RepeatedNamesTest, OnlyLinesThatShareAHashAreSuspects) {
  RepeatedNames names;
  names.Add("A.ZIP 1", 1);
  names.Add("B.ZIP 1", 2);
  names.Add("A.ZIP 2", 3);
  names.Add("A.ZIP 1", 5);
  names.Add("B.ZIP 1", 9);
  names.Add("A.ZIP 1", 12);
  EXPECT_EQ(names.TakeSuspects(), (std::vector<uint32_t>{1, 2, 5, 9, 12}));
  EXPECT_TRUE(names.TakeSuspects().empty());  // taken
}

TEST(RepeatedNamesTest, RepeatsAreFoundByTheExactKeys) {
  // Lines 4 and 7 shared a hash with others but not their key.
  const std::vector<std::pair<uint32_t, std::string>> suspects = {
      {1, "A.ZIP 1"}, {4, "C.ZIP 1"}, {5, "A.ZIP 1"}, {7, "D.ZIP 3"}, {9, "A.ZIP 1"}, {11, "C.ZIP 1"}};
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{5, 1}, {9, 1}, {11, 4}};
  EXPECT_EQ(RepeatedNames::Repeats(suspects), want);
}

}  // namespace
}  // namespace zantoria
