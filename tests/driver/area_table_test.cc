/*
 * Checks the table of areas 1 to 999: which are selected, which are replaced, and the names and
 * directories read from FileArea.Dat. SetSource comes first in the tests, because the highest area
 * it is given bounds both the word ALL and the loading of names. A selection or replacement line
 * then sets marks, and the helpers below turn those marks into a list, so a case compares the
 * state of the whole table.
 */
#include "driver/area_table.h"

#include <gtest/gtest.h>

#include "driver/bbs_fixture.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::FileAreaBytes;
using testing::TempDir;

// The areas from 1 to 999 whose mark is set.
std::vector<int> Selected(const AreaTable& table) {
  // Goes through the whole table and not just to the highest area, so marks beyond it show up:
  // INCLUDE 30 with 20 areas gives {30}.
  std::vector<int> out;
  for (int area = 1; area <= 999; ++area) {
    if (table.IsSelected(area)) out.push_back(area);
  }
  return out;
}

std::vector<int> Replaced(const AreaTable& table) {
  std::vector<int> out;
  for (int area = 1; area <= 999; ++area) {
    if (table.IsReplaced(area)) out.push_back(area);
  }
  return out;
}

// The expected result of an EXCLUDE line, which marks up to 999 whatever the highest area is.
std::vector<int> AllBut(std::initializer_list<int> but) {
  std::vector<int> out;
  for (int area = 1; area <= 999; ++area) {
    if (std::find(but.begin(), but.end(), area) == but.end()) out.push_back(area);
  }
  return out;
}

// Both ends are included; a low end above the high end gives an empty list.
std::vector<int> Range(int low, int high) {
  std::vector<int> out;
  for (int area = low; area <= high; ++area) out.push_back(area);
  return out;
}

// Shared by both line tests: in ReplacementLine, `selected` holds the areas expected to be
// replaced.
struct SelectionCase {
  const char* line;
  int highest;
  std::vector<int> selected;
};

TEST(AreaTableTest, SelectionLine) {
  // A range is clipped to the table, so 998-5000 leaves 998 and 999, and a missing low end starts
  // at the first area. A number too large for 32 bits, as in 0-99999999999, drops its range
  // altogether, as do reversed ends and a second hyphen.
  const SelectionCase cases[] = {
      {"INCLUDE 1 3 10-12", 20, {1, 3, 10, 11, 12}},
      {"include 1,3,,10-12", 20, {1, 3, 10, 11, 12}},
      {"EXCLUDE 5,7", 20, AllBut({5, 7})},
      {"ALL", 20, Range(1, 20)},
      {"all", 20, Range(1, 20)},
      {"ALL ", 20, {}},  // the whole line must be ALL
      {"ALL", 0, {}},
      {"INCLUDE 12-10", 20, {}},
      {"INCLUDE 0 1000 ABC", 20, {}},
      {"INCLUDE", 20, {}},
      {"EXCLUDE", 20, Range(1, 999)},
      {"INCLUDE 3-5-7", 20, {}},
      {"INCLUDE -3", 20, {1, 2, 3}},
      {"INCLUDE 998-5000", 20, {998, 999}},
      {"INCLUDE 0-99999999999", 20, {}},
      {"INCLUDE 30", 20, {30}},  // beyond the highest area, but within the table
      {"", 20, {}},
      {"LIST 1 2 3", 20, {}},  // neither keyword nor ALL: nothing listed
  };
  for (const SelectionCase& c : cases) {
    AreaTable table;
    table.SetSource("", c.highest);
    table.ApplySelection("INCLUDE 4");  // a previous selection never shows through
    table.ApplySelection(c.line);
    EXPECT_EQ(Selected(table), c.selected) << "line: '" << c.line << "'";
  }
}

TEST(AreaTableTest, ReplacementLine) {
  const SelectionCase cases[] = {
      {"ALL", 20, Range(1, 20)},        {"", 20, {}},
      {"2 4-6,9", 20, {2, 4, 5, 6, 9}}, {"INCLUDE 3", 20, {3}},  // every word counts, a keyword reads as 0
      {"0 1000 12-10 3-5-7", 20, {}},
  };
  for (const SelectionCase& c : cases) {
    AreaTable table;
    table.SetSource("", c.highest);
    // An earlier mark on area 1, which each line below must wipe unless it names area 1 itself.
    table.ApplyReplacement("1");
    table.ApplyReplacement(c.line);
    EXPECT_EQ(Replaced(table), c.selected) << "line: '" << c.line << "'";
  }
}

TEST(AreaTableTest, AreasOutsideTheTableAreNeitherSelectedNorNamed) {
  AreaTable table;
  table.SetSource("", 999);
  // EXCLUDE without a list marks the whole table, so the false answers below come from the bounds
  // and not from marks that were never set.
  table.ApplySelection("EXCLUDE");
  table.ApplyReplacement("ALL");
  for (int area : {-1, 0, 1000, 65535}) {
    EXPECT_FALSE(table.IsSelected(area));
    EXPECT_FALSE(table.IsReplaced(area));
    EXPECT_EQ(table.AreaName(area), "");
    EXPECT_EQ(table.AreaDirectory(area), "");
  }
}

TEST(AreaTableTest, LoadsNamesAndDirectories) {
  TempDir dir;
  std::string long_name(40, 'N');
  // The fixture writes the true length 40 into the length byte but has room for 30 characters, so
  // the reader has to limit the length itself.
  dir.Write("FileArea.Dat",
            FileAreaBytes({{"Games", "C:\\FILES\\GAMES\\"}, {long_name, "D:\\UTIL"}, {"Third", ""}}));
  AreaTable table;
  table.SetSource(dir.Join("FileArea.Dat"), 3);
  table.LoadAreaNames();
  EXPECT_EQ(table.AreaName(1), "Games");
  EXPECT_EQ(table.AreaName(2), std::string(30, 'N'));  // names keep 30 characters
  EXPECT_EQ(table.AreaName(3), "Third");
  EXPECT_EQ(table.AreaDirectory(1), "C:\\FILES\\GAMES\\");
  EXPECT_EQ(table.AreaDirectory(2), "D:\\UTIL");
  EXPECT_EQ(table.AreaDirectory(3), "");
}

TEST(AreaTableTest, ShortOrMissingFileGivesEmptyNamesAndDirectories) {
  TempDir dir;
  // Two whole records and the first 20 bytes of a third.
  std::string bytes = FileAreaBytes({{"One", "C:\\ONE"}, {"Two", "C:\\TWO"}, {"Three", "C:\\THREE"}});
  // 2 * 119 + 20 = 258 bytes. The third record keeps its length byte and 19 name bytes, enough for
  // "Three", while its directory field, which starts at byte 31, is gone.
  dir.Write("FileArea.Dat", bytes.substr(0, 2 * 119 + 20));
  AreaTable table;
  table.SetSource(dir.Join("FileArea.Dat"), 10);
  table.LoadAreaNames();
  EXPECT_EQ(table.AreaName(2), "Two");
  EXPECT_EQ(table.AreaName(3), "Three");  // the part that is there
  EXPECT_EQ(table.AreaDirectory(3), "");
  for (int area = 4; area <= 10; ++area) {
    EXPECT_EQ(table.AreaName(area), "") << area;
    EXPECT_EQ(table.AreaDirectory(area), "") << area;
  }

  // Names only up to the highest area are loaded.
  table.SetSource(dir.Join("FileArea.Dat"), 1);
  // Loading again must also clear what the first load left: area 2 was "Two" a moment ago.
  table.LoadAreaNames();
  EXPECT_EQ(table.AreaName(1), "One");
  EXPECT_EQ(table.AreaName(2), "");

  AreaTable missing;
  missing.SetSource(dir.Join("None.Dat"), 5);
  missing.LoadAreaNames();
  EXPECT_EQ(missing.AreaName(1), "");
  EXPECT_EQ(missing.AreaDirectory(1), "");
}

TEST(AreaTableTest, DirectoryLengthByteCannotReachPastTheRecord) {
  TempDir dir;
  std::string record(119, 'x');
  record[0] = static_cast<char>(255);
  // Byte 31 is the directory's length byte. Its text starts at byte 32, so at most 119 - 32 = 87
  // characters belong to the record.
  record[31] = static_cast<char>(255);
  // The second record is filled with another letter, so reading past the first would show as "y".
  dir.Write("FileArea.Dat", record + std::string(119, 'y'));
  AreaTable table;
  table.SetSource(dir.Join("FileArea.Dat"), 2);
  table.LoadAreaNames();
  EXPECT_EQ(table.AreaName(1), std::string(30, 'x'));
  EXPECT_EQ(table.AreaDirectory(1), std::string(119 - 32, 'x'));
}

TEST(AreaTableTest, HighestAreaIsBoundedByTheTable) {
  AreaTable table;
  // A highest area outside the table is brought to the nearest bound: 65535 becomes 999 and -4
  // becomes 0.
  table.SetSource("", 65535);
  EXPECT_EQ(table.highest_area(), 999);
  table.ApplySelection("ALL");
  EXPECT_TRUE(table.IsSelected(999));
  table.SetSource("", -4);
  EXPECT_EQ(table.highest_area(), 0);
}

}  // namespace
}  // namespace zantoria
