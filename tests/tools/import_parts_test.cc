// The parts of zantoria-db import that keep its memory small: the input
// read in blocks, the spool of checked records and the search for names
// given twice.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
      {"0123456789\n", {"0123456789"}},                              // at the limit
      {"0123456789A\nok\n", {"<long>", "ok"}},                       // one over it
      {"0123456789ABCDEF", {"<long>"}},                              // over it at the end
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
  for (size_t i = 0; i < records.size(); ++i)
    ASSERT_TRUE(spool.Append(static_cast<uint32_t>(10 + i), records[i]));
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
  struct sigaction ignore {
  }, old{};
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
  for (int i = 0; i < 20 && appended; ++i)
    appended = spool.Append(static_cast<uint32_t>(i), std::string(500'000, 'x'));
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

// The same suspects whether the marks stay in memory, go to the buckets'
// files, or fill a bucket beyond what memory holds (sorted in runs and
// merged).
TEST(RepeatedNamesTest, OnlyLinesThatShareAHashAreSuspects) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  auto constant = [](std::string_view key) {
    return key.starts_with("Q") ? uint64_t{7} : std::hash<std::string_view>{}(key);
  };
  for (const size_t memory_marks : {size_t{1000}, size_t{3}, size_t{1}}) {
    SCOPED_TRACE(memory_marks);
    RepeatedNames names(constant, memory_marks);
    const char* keys[] = {"A.ZIP 1",  "B.ZIP 1", "A.ZIP 2",  "X.ZIP 7", "A.ZIP 1", "Y.ZIP 7",
                          "Q1.ZIP 7", "B.ZIP 1", "Q2.ZIP 9", "A.ZIP 1", "Q3.ZIP 1"};
    for (uint32_t line = 1; line <= std::size(keys); ++line) ASSERT_TRUE(names.Add(keys[line - 1], line));
    const auto suspects = names.TakeSuspects();
    ASSERT_TRUE(suspects) << names.error();
    EXPECT_EQ(suspects->lines, (std::vector<uint32_t>{1, 2, 5, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(suspects->cut);
    EXPECT_TRUE(names.TakeSuspects()->lines.empty());  // taken
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// Names given over and over: the first kMaxRepeats lines that may repeat
// a name are kept, with every earlier line of their hashes, whatever the
// count, and the cut is told.
TEST(RepeatedNamesTest, ManyRepeatsKeepTheFirstRepeats) {
  RepeatedNames names(nullptr, 1000);
  const uint32_t names_given = 30000;  // each given twice: the file twice
  for (uint32_t line = 1; line <= 2 * names_given; ++line) {
    ASSERT_TRUE(names.Add("F" + std::to_string((line - 1) % names_given), line));
  }
  const auto suspects = names.TakeSuspects();
  ASSERT_TRUE(suspects) << names.error();
  std::vector<uint32_t> want;
  for (uint32_t i = 1; i <= RepeatedNames::kMaxRepeats; ++i) want.push_back(i);
  for (uint32_t i = 1; i <= RepeatedNames::kMaxRepeats; ++i) want.push_back(names_given + i);
  EXPECT_EQ(suspects->lines, want);
  EXPECT_TRUE(suspects->cut);
}

// Keys that share a hash are told apart by their exact text: with a hash
// under which every key collides, every line is a suspect, and only the
// lines that really repeat a name are repeats.
TEST(RepeatedNamesTest, RepeatsAreFoundByTheExactKeys) {
  RepeatedNames names([](std::string_view) { return uint64_t{42}; });
  const std::vector<std::string> keys = {"A.ZIP 1", "B.ZIP 1", "C.ZIP 1", "A.ZIP 1",
                                         "D.ZIP 3", "A.ZIP 1", "C.ZIP 1"};
  for (size_t i = 0; i < keys.size(); ++i) names.Add(keys[i], static_cast<uint32_t>(i + 1));
  const std::vector<uint32_t> suspects = names.TakeSuspects().value().lines;
  ASSERT_EQ(suspects, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  std::vector<std::pair<uint32_t, uint32_t>> repeats;
  for (const uint32_t line : suspects) {
    if (const auto first = names.Repeat(line, keys[line - 1])) repeats.emplace_back(line, *first);
  }
  EXPECT_EQ(repeats, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}, {6, 1}, {7, 3}}));
}

}  // namespace
}  // namespace zantoria
