/*
 * Checks the lines that the ASCII and colour layout functions return, either byte for byte against
 * golden files or against lines spelled out here, and then the number pictures behind the totals.
 * The layout tests start from TestSettings(), whose colour codes show their own number, so an
 * expected line tells which code stands where. Nothing is written to a list: the functions take
 * settings and numbers and give back lines without line ends.
 */
#include <gtest/gtest.h>

#include "lists/ascii_layout.h"
#include "lists/colour_layout.h"
#include "lists/list_fixtures.h"
#include "lists/totals_picture.h"
#include "pictures/pictures.h"

namespace zantoria {
namespace {

using testing::AsListBytes;
using testing::ExpectGolden;
using testing::TestSettings;

const DayNumber kToday = DmyToDay(27, 3, 1993);

TEST(ListHeaderTest, AsciiAndColourHeaderVariants) {
  struct Case {
    const char* golden;
    ListingKind listing;
    bool abbreviation_index;
    bool one_line;
  } cases[] = {
      {"header_area_index_standard", ListingKind::kByArea, true, false},
      {"header_global_index_short", ListingKind::kGlobal, true, true},
      {"header_recent_noindex", ListingKind::kRecentUploads, false, false},
  };
  for (const Case& c : cases) {
    ListSettings s = TestSettings();
    s.listing = c.listing;
    s.recent_days = 7;
    s.abbreviationIndex = c.abbreviation_index;
    s.oneLineEntries = c.one_line;
    // One case covers two golden files, .asc and .bul. AsListBytes adds CR LF to each line, so the
    // comparison also covers the number of lines.
    ExpectGolden(std::string(c.golden) + ".asc", AsListBytes(AsciiHeaderLines(s, kToday)));
    ExpectGolden(std::string(c.golden) + ".bul", AsListBytes(ColourHeaderLines(s, kToday)));
  }
}

TEST(ListHeaderTest, TitleLongerThanTheLineIsWrittenWhole) {
  ListSettings s = TestSettings();
  s.bbs_title = std::string(85, 'T');
  // The title is the third header line. At 85 bytes it leaves no room for filling or centring in
  // 79 columns, and it must still come through uncut.
  EXPECT_EQ(AsciiHeaderLines(s, kToday)[2], s.bbs_title);
  EXPECT_EQ(ColourHeaderLines(s, kToday)[2], "@0F@" + s.bbs_title);
}

TEST(TotalsLayoutTest, AreaBreakTotalsLineIsCentredInSeventyNine) {
  ListSettings s = TestSettings();
  const auto lines = AsciiAreaTotalsLines(s, 12, 1234567);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(79, '-'));
  EXPECT_EQ(lines[1], std::string(12, ' ') + "12 Total Area Files        1,234,567   Total Area Bytes" +
                          std::string(12, ' '));
  EXPECT_EQ(lines[1].size(), 79u);
  // One-line entries have no empty line of their own before the block.
  s.oneLineEntries = true;
  EXPECT_EQ(AsciiAreaTotalsLines(s, 12, 1234567).front(), "");
}

TEST(TotalsLayoutTest, EndTotalsLinesAreSeventyTwoBytes) {
  ListSettings s = TestSettings();
  const auto lines = AsciiEndTotalsLines(s, 12, 1234567, 345, 98765432.0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "           12  Total Area Files              1,234,567  Total Area Bytes");
  // KiloBytes here are thousands of bytes: 98,765,432 / 1000 gives 98,765.43, where a division by
  // 1024 would give 96,450.62.
  EXPECT_EQ(lines[2], "          345  Total Listed Files            98,765.43  Listed KiloBytes");
  EXPECT_EQ(lines[1].size(), 72u);
  EXPECT_EQ(lines[2].size(), 72u);
  EXPECT_EQ(lines[3], std::string(79, '-'));
}

TEST(TotalsLayoutTest, ColourTotals) {
  ListSettings s = TestSettings();
  // The centring to 79 counts the bytes of the three inner codes as text; only the leading @pp@
  // stands outside it.
  EXPECT_EQ(
      ColourAreaTotalsLines(s, 0, 0),
      (std::vector<std::string>{
          "@nn@" + std::string(79, '-'),
          "@pp@" +
              Centre("0@oo@ Total Area Files  @rr@" + std::string(14, ' ') + "0  " + "@qq@ Total Area Bytes", 79),
          "@nn@" + std::string(79, '-'),
      }));
  // The end block uses fixed columns instead of centring: 18 blanks and "0", or 15 blanks and
  // "0.00", both fill 19 bytes, so the two numbers end in the same column.
  EXPECT_EQ(
      ColourEndTotalsLines(s, 0, 0, 0, 0),
      (std::vector<std::string>{
          "@nn@" + std::string(79, '-'),
          "@pp@            0  @oo@Total Area Files    @rr@" + std::string(18, ' ') + "0@qq@  Total Area Bytes",
          "@pp@            0  @oo@Total Listed Files  @rr@" + std::string(15, ' ') +
              "0.00@qq@  Total Listed KiloBytes",
          "@nn@" + std::string(79, '-'),
      }));
}

TEST(AreaHeaderLayoutTest, GeneratedHeaders) {
  // A five-letter name makes the middle line come out even: 36 + 1 + 5 + 1 + 36 = 79.
  ListSettings s = TestSettings();
  EXPECT_EQ(
      AsciiAreaHeaderLines(s, "Games"),
      (std::vector<std::string>{std::string(79, '='), std::string(36, '-') + " Games " + std::string(36, '-'),
                                std::string(79, '=')}));
  // 87 bytes after code 2: 36 dashes, a blank, code 3, the name, code 2, a
  // blank and 36 dashes, so that 79 columns show.
  const auto colour = ColourAreaHeaderLines(s, "Games");
  EXPECT_EQ(colour[0], "@aa@" + std::string(79, '='));
  EXPECT_EQ(colour[1], "@bb@" + std::string(36, '-') + " @cc@Games@bb@ " + std::string(36, '-'));
  EXPECT_EQ(colour[1].size(), 4u + 87u);
  EXPECT_EQ(colour[2], "@aa@" + std::string(79, '='));
}

TEST(PictureTotalTest, MatchesPictureLongAndGoesBeyondThirtyTwoBits) {
  for (int32_t v : {0, 999, 1000, 1234567, -1234, 2147483647}) {
    EXPECT_EQ(PictureTotal("###,###,###,###", v), PictureLong("###,###,###,###", v)) << v;
  }
  EXPECT_EQ(PictureTotal("###,###,###,###", 5000000000LL), "  5,000,000,000");
  EXPECT_EQ(PictureTotal("###,###,###,###,###", 123456789012345LL), "123,456,789,012,345");
  // A number too wide for its picture turns every digit place into a star and keeps the comma, so
  // no cut-off number can be taken for a real one.
  EXPECT_EQ(PictureTotal("#,###", 12345678901LL), "*,***");
}

}  // namespace
}  // namespace zantoria
