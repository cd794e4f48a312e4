/*
 * Checks how the fields of the BBS's 4561-byte MakeWild.Dat block are decoded. The block arrives
 * through Read from a file or SetBlock from memory, and the accessors then interpret it, with
 * limits on lengths and on the highest area.
 */
#include "driver/bbs_config.h"

#include <gtest/gtest.h>

#include "driver/bbs_fixture.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::MakeWildBytes;
using testing::TempDir;

TEST(BbsConfigTest, ReadsTheFieldsAndCarriesTheWholeBlock) {
  TempDir dir;
  std::string bytes = MakeWildBytes("My BBS", "C:\\WC\\FILEDB", 2, 2, 250);
  bytes[4560] = 'Z';  // an uninterpreted byte at the very end
  dir.Write("MakeWild.Dat", bytes);
  BbsConfig bbs;
  ASSERT_TRUE(bbs.Read(dir.Join("MakeWild.Dat")));
  EXPECT_EQ(bbs.BbsName(), "My BBS");
  EXPECT_EQ(bbs.DatabaseDirectory(), "C:\\WC\\FILEDB");
  EXPECT_EQ(bbs.DatabaseBaseName(), "C:\\WC\\FILEDB\\ALLFILES");
  EXPECT_EQ(bbs.NetworkType(), 2);
  EXPECT_EQ(bbs.JournalChoice(), 2);
  EXPECT_TRUE(bbs.UsesJournal());
  EXPECT_EQ(bbs.HighestArea(), 250);
  EXPECT_EQ(bbs.block()[4560], 'Z');
}

TEST(BbsConfigTest, ShortFileLeavesZerosAndMissingFileReadsNothing) {
  TempDir dir;
  // Cut inside the database directory: the name is whole, the rest is 0.
  dir.Write("MakeWild.Dat", MakeWildBytes("My BBS", "C:\\WC\\FILEDB", 1, 2, 250, 135));
  BbsConfig bbs;
  ASSERT_TRUE(bbs.Read(dir.Join("MakeWild.Dat")));
  EXPECT_EQ(bbs.BbsName(), "My BBS");
  // The field starts at byte 130, so a file of 135 bytes keeps the length byte and 4 characters.
  // The length still says 12, so 8 zeros follow.
  EXPECT_EQ(bbs.DatabaseDirectory(), std::string("C:\\W\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(bbs.NetworkType(), 0);
  EXPECT_FALSE(bbs.UsesJournal());
  EXPECT_EQ(bbs.HighestArea(), 0);

  dir.Write("Empty.Dat", "");
  // An empty file counts as read, and its zeros replace the block of the previous Read.
  ASSERT_TRUE(bbs.Read(dir.Join("Empty.Dat")));
  EXPECT_EQ(bbs.BbsName(), "");
  EXPECT_EQ(bbs.DatabaseBaseName(), "\\ALLFILES");

  EXPECT_FALSE(bbs.Read(dir.Join("None.Dat")));
  EXPECT_EQ(bbs.HighestArea(), 0);
}

TEST(BbsConfigTest, OverlongFieldsStayInsideTheirLimits) {
  // Length bytes of 255 and a stored area of 0xFFFF: the name stops at 30 characters, the
  // directory at 255, and the usable highest area at 999.
  std::string block(4561, '\xFF');
  BbsConfig bbs;
  bbs.SetBlock(block);
  EXPECT_EQ(bbs.BbsName().size(), 30u);
  EXPECT_EQ(bbs.DatabaseDirectory().size(), 255u);
  EXPECT_EQ(bbs.StoredHighestArea(), 65535);
  EXPECT_EQ(bbs.HighestArea(), 999);
  EXPECT_EQ(bbs.NetworkType(), 255);
  EXPECT_EQ(bbs.DatabaseBaseName().substr(255), "\\ALLFILES");
}

TEST(BbsConfigTest, DatabaseDirectoryEndingInBackslashGetsNoSecondOne) {
  BbsConfig bbs;
  bbs.SetBlock(MakeWildBytes("", "D:\\DB\\", 0, 0, 1));
  EXPECT_EQ(bbs.DatabaseBaseName(), "D:\\DB\\ALLFILES");
}

}  // namespace
}  // namespace zantoria
