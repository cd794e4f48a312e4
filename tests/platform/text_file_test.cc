/*
 * Puts exact bytes on disk to see which lines TextReader makes of them, and compares the bytes
 * TextWriter leaves with CR LF text. Reading takes LF as well as CR LF as a line end; writing
 * gives CR LF. Write failures may show only at Close, so the tests check its result too.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::TempDir;

std::vector<std::string> ReadAll(const std::string& path) {
  TextReader reader;
  EXPECT_TRUE(reader.Open(path));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_TRUE(line.empty());  // beyond the end a line reads as empty
  return lines;
}

TEST(TextReader, LineEndsLongLinesAndCtrlZ) {
  TempDir dir;
  // The letters mark the 255-character limit: A at index 254 is the last one kept, B at 255 the
  // first one dropped. The rest of the line is skipped, not returned as a second line.
  std::string long_line(300, 'x');
  long_line[254] = 'A';
  long_line[255] = 'B';
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\nthree", {"one", "two", "three"}},
      {"one\r\n\r\n", {"one", ""}},
      {"a\rb\r\n", {"a\rb"}},      // a bare CR is text
      {"end\r\n\x1A", {"end"}},    // a final Ctrl-Z is not text
      {"x\x1Ay\r\n", {"x\x1Ay"}},  // inside a line it is
      {long_line + "\r\nnext", {long_line.substr(0, 255), "next"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    dir.Write("f.txt", c.bytes);
    EXPECT_EQ(ReadAll(dir.Join("f.txt")), c.lines);
  }
}

TEST(TextReader, MissingFilesAndDirectoriesDoNotOpen) {
  TempDir dir;
  TextReader reader;
  EXPECT_FALSE(reader.Open(dir.Join("missing.txt")));
  // POSIX lets a directory be opened for reading, so the reader has to refuse it itself.
  EXPECT_FALSE(reader.Open(dir.path()));
}

TEST(TextWriter, WritesCrLfLinesAndReplacesOrAppends) {
  TempDir dir;
  dir.Write("out.txt", "old contents that are long");
  TextWriter w;
  ASSERT_TRUE(w.Create(dir.Join("out.txt")));
  EXPECT_TRUE(w.WriteLine("first"));
  EXPECT_TRUE(w.WriteLine(""));
  EXPECT_TRUE(w.Close());
  // The old text was 26 bytes and the new is 9, so any tail left by a missing truncation would
  // show.
  EXPECT_EQ(*dir.Read("out.txt"), "first\r\n\r\n");

  ASSERT_TRUE(w.OpenAppend(dir.Join("out.txt")));
  EXPECT_TRUE(w.WriteLine("more"));
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(*dir.Read("out.txt"), "first\r\n\r\nmore\r\n");
}

TEST(TextWriter, FailuresAreReported) {
  TempDir dir;
  TextWriter w;
  EXPECT_FALSE(w.Create(dir.Join("no/such/dir/out.txt")));
  // DOS error 3 is "path not found": the folder is missing, not just the file.
  EXPECT_EQ(w.dos_error(), 3);
  EXPECT_FALSE(w.WriteLine("x"));
  EXPECT_FALSE(w.Create(dir.path()));  // a directory

  TextWriter full;
  ASSERT_TRUE(full.Create("/dev/full"));
  // The result is not checked here, because a buffered line may meet the full disk only at Close.
  full.WriteLine("cannot be written");
  EXPECT_FALSE(full.Close());
  EXPECT_NE(full.dos_error(), 0);
}

}  // namespace
}  // namespace zantoria
