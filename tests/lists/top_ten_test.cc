/*
 * Checks a ranked download table from both ends: what Offer leaves in its slots, and how
 * BlockLines lays those slots out as text. Each test fills fresh tables through Offer, then
 * compares slots or whole lines exactly, so order, padding and trailing spaces all count. Slots
 * are numbered from 1, and a count of 0 marks an unfilled one.
 */
#include "lists/top_ten.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

// The table's (name, count) pairs from slot 1 while they are filled.
std::vector<std::pair<std::string, int>> Held(const TopTenTable& t) {
  std::vector<std::pair<std::string, int>> out;
  // The limit is tested before slot(i) is read, so a full table ends the loop without asking for a
  // slot past kSlots.
  for (int i = 1; i <= TopTenTable::kSlots && t.slot(i).count != 0; ++i) {
    out.emplace_back(t.slot(i).name, t.slot(i).count);
  }
  return out;
}

TEST(TopTenTableTest, FilesEnterInRankAndPushTheRestDown) {
  using HeldList = std::vector<std::pair<std::string, int>>;
  struct Case {
    const char* what;
    std::vector<int> counts;  // listed in this order, named F<position>
    HeldList held;
  } cases[] = {
      {"5 3 4 keeps all three", {5, 3, 4}, {{"F1", 5}, {"F3", 4}, {"F2", 3}}},
      {"3 5 keeps the 3 below the 5", {3, 5}, {{"F2", 5}, {"F1", 3}}},
      {"equal counts keep listing order", {7, 7, 7}, {{"F1", 7}, {"F2", 7}, {"F3", 7}}},
      {"zero downloads never enter", {0, 2, 0}, {{"F2", 2}}},
  };
  for (const Case& c : cases) {
    TopTenTable t;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      // Names follow offering order from F1, so equal counts show whether an earlier file keeps
      // its place.
      t.Offer("F" + std::to_string(i + 1), static_cast<uint16_t>(c.counts[i]));
    }
    EXPECT_EQ(Held(t), c.held) << c.what;
  }
}

TEST(TopTenTableTest, TwelveFilesKeepTheTopTenInEitherOrder) {
  TopTenTable falling, rising;
  // The falling counts run from 100 to 89, so D10 and D11 arrive at a full table. The rising
  // counts run from 1 to 12, so each newcomer takes slot 1 and U0 and U1 drop off the end.
  for (int i = 0; i < 12; ++i) {
    falling.Offer("D" + std::to_string(i), static_cast<uint16_t>(100 - i));
    rising.Offer("U" + std::to_string(i), static_cast<uint16_t>(i + 1));
  }
  for (int slot = 1; slot <= 10; ++slot) {
    EXPECT_EQ(falling.slot(slot).count, 100 - (slot - 1));
    EXPECT_EQ(rising.slot(slot).count, 12 - (slot - 1));
    EXPECT_EQ(rising.slot(slot).name, "U" + std::to_string(12 - slot));
  }
}

TEST(TopTenTableTest, UnsignedCountsAndNamesCutToTwelve) {
  TopTenTable t;
  // Both counts exceed 32767; held as signed 16-bit values they would read back as -25536 and -1.
  t.Offer("A", 40000);
  t.Offer("LONGERNAME.ZIPX", 65535);
  EXPECT_EQ(t.slot(1).count, 65535);
  EXPECT_EQ(t.slot(1).name, "LONGERNAME.Z");
  EXPECT_EQ(t.slot(2).count, 40000);
}

TEST(TopTenBlockTest, TwoColumnsWhenMoreThanFiveFiles) {
  TopTenTable t;
  for (int i = 0; i < 7; ++i) t.Offer("FILE" + std::to_string(i) + ".ZIP", 70 - 10 * i);
  const std::string b19(19, ' ');
  // Ranks run down the left column first: slots 6 and 7 stand beside slots 1 and 2, and the
  // unpaired rows keep their three trailing spaces.
  EXPECT_EQ(t.BlockLines("Top Ten Downloads For This Area Are :"),
            (std::vector<std::string>{
                std::string(21, ' ') + "Top Ten Downloads For This Area Are :" + std::string(21, ' '),
                "",
                b19 + "FILE0.ZIP        70   FILE5.ZIP        20",
                b19 + "FILE1.ZIP        60   FILE6.ZIP        10",
                b19 + "FILE2.ZIP        50   ",
                b19 + "FILE3.ZIP        40   ",
                b19 + "FILE4.ZIP        30   ",
            }));
  // Printing leaves the table to the caller.
  EXPECT_FALSE(t.empty());
  t.Clear();
  EXPECT_TRUE(t.empty());
}

TEST(TopTenBlockTest, OneIndentedColumnForFiveOrFewer) {
  TopTenTable t;
  t.Offer("BIG.ZIP", 12345);
  t.Offer("SMALL.ZIP", 3);
  const auto lines = t.BlockLines("Top Ten Downloads For this Area Are : ");
  ASSERT_EQ(lines.size(), 4u);
  // This 38-character heading leaves 41 spaces, which cannot split evenly, so only the total width
  // is checked.
  EXPECT_EQ(lines[0].size(), 79u);
  // Names from column 32, counts in 47-50; 12345 widens its field by one.
  EXPECT_EQ(lines[2], std::string(31, ' ') + "BIG.ZIP        12345   ");
  EXPECT_EQ(lines[3], std::string(31, ' ') + "SMALL.ZIP         3   ");
}

}  // namespace
}  // namespace zantoria
