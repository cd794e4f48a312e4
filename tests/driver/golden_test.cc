// The golden-file comparison the scan tests rely on: every byte counts, the
// line ends and the last one included, and a failure names the first byte
// that differs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/scan_fixture.h"
#include "support/golden.h"

namespace zantoria {
namespace {

using testing::DriverTestFile;
using testing::ExpectGolden;
using testing::FirstDifference;

TEST(GoldenFiles, FirstDifferenceNamesTheByte) {
  struct Case {
    const char* what;
    std::string expected, actual;
    const char* message;  // a part of the failure message; nullptr: equal
  } cases[] = {
      {"equal", "a\r\nb\r\n", "a\r\nb\r\n", nullptr},
      {"empty and equal", "", "", nullptr},
      {"last line end missing", "a\r\nb\r\n", "a\r\nb",
       "offset 4 (line 2, column 2): expected 0x0D, got end of text"},
      {"LF instead of CR LF at the end", "a\r\nb\r\n", "a\r\nb\n",
       "offset 4 (line 2, column 2): expected 0x0D, got 0x0A"},
      {"a line end too many", "a\r\n", "a\r\n\r\n",
       "offset 3 (line 2, column 1): expected end of text, got 0x0D"},
      {"a byte in the middle", "abc\r\nxyz\r\n", "abc\r\nxYz\r\n",
       "offset 6 (line 2, column 2): expected 0x79 'y', got 0x59 'Y'"},
      {"a high byte", "\xB0\xB1\r\n", "\xB0\xB2\r\n", "offset 1 (line 1, column 2): expected 0xB1, got 0xB2"},
      {"a trailing blank", "a\r\n", "a \r\n", "offset 1 (line 1, column 2): expected 0x0D, got 0x20 ' '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto difference = FirstDifference(c.expected, c.actual);
    if (c.message == nullptr) {
      EXPECT_EQ(difference, std::nullopt);
    } else {
      ASSERT_TRUE(difference.has_value());
      EXPECT_NE(difference->find(c.message), std::string::npos) << *difference;
    }
  }
}

// A list that differs from its golden file only at its very end fails.
TEST(GoldenFiles, AListDifferingOnlyInItsLastLineEndFails) {
  // Updating would write the altered lists as the golden file.
  if (std::getenv("ZANTORIA_UPDATE_GOLDEN") != nullptr) GTEST_SKIP() << "golden files are being updated";
  const std::string golden = DriverTestFile("golden/global.txt");
  ASSERT_GE(golden.size(), 2u);
  ASSERT_EQ(golden.substr(golden.size() - 2), "\r\n");
  const std::string offset = std::to_string(golden.size() - 2);
  const std::string without_cr = golden.substr(0, golden.size() - 2) + "\n";
  const std::string without_line_end = golden.substr(0, golden.size() - 2);
  const std::string one_more = golden + "\r\n";
  ExpectGolden("global.txt", golden);
  EXPECT_NONFATAL_FAILURE(ExpectGolden("global.txt", without_cr), "offset " + offset);
  EXPECT_NONFATAL_FAILURE(ExpectGolden("global.txt", without_line_end), "got end of text");
  EXPECT_NONFATAL_FAILURE(ExpectGolden("global.txt", one_more), "expected end of text, got 0x0D");
}

}  // namespace
}  // namespace zantoria
