#include "driver/bulletin_config.h"

#include <gtest/gtest.h>

#include "driver/bbs_fixture.h"
#include "driver/exit_codes.h"

namespace zantoria {
namespace {

using testing::BbsFixture;
using testing::kB;

struct BulletinResult {
  Outcome outcome = Outcome::Continue();
  BulletinConfig config;
  std::vector<std::string> messages;
};

BulletinResult ReadBulletin(const BbsFixture& bbs, const std::vector<std::string>& lines) {
  // The bare name works because the fixture has made its temporary folder the current one.
  bbs.WriteLines("Bull.cfg", lines);
  BulletinResult result;
  RecordingSink sink;
  result.outcome = ReadBulletinConfig("Bull.cfg", result.config, sink);
  result.messages = sink.lines();
  return result;
}

TEST(BulletinConfigTest, ReadsThePathAndTheColourCodes) {
  BbsFixture bbs;
  std::vector<std::string> lines = {"C:\\WC\\FILES\\AREA1\\Files.bbs 5"};
  for (int k = 1; k <= 19; ++k)
    lines.push_back(k == 2 ? "1F,0F" : k == 3 ? "ABCDE" : k == 4 ? "" : "0" + std::to_string(k % 10));
  BulletinResult r = ReadBulletin(bbs, lines);
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.messages, (std::vector<std::string>{kB + " Reading Bulletin Config. File : Bull.cfg",
                                                  kB + " Closing Bulletin Config File"}));
  EXPECT_EQ(r.config.colourListPath, "C:\\WC\\FILES\\AREA1\\Files.bbs");  // as written
  EXPECT_EQ(r.config.ColourCode(1), "@01@");
  // What follows the comma does not reach the code.
  EXPECT_EQ(r.config.ColourCode(2), "@1F@");
  EXPECT_EQ(r.config.ColourCode(3), "@ABC");  // three characters kept, no closing at-sign
  EXPECT_EQ(r.config.ColourCode(4), "@@");
  EXPECT_EQ(r.config.ColourCode(19), "@09@");
  // Numbers outside 1 to 19 give an empty string, unlike a missing line, which gives "@@".
  EXPECT_EQ(r.config.ColourCode(0), "");
  EXPECT_EQ(r.config.ColourCode(20), "");
}

TEST(BulletinConfigTest, OneLineFileGivesEmptyCodes) {
  BbsFixture bbs;
  BulletinResult r = ReadBulletin(bbs, {"FILES.BBS"});
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.colourListPath, "FILES.BBS");
  for (int k = 1; k <= 19; ++k) EXPECT_EQ(r.config.ColourCode(k), "@@") << k;
}

TEST(BulletinConfigTest, InvalidDirectoryOnLineOneStops) {
  const std::string kMessage = kB + " Line 1 Of the Bulletin Cfg File Does Not Contain a Valid Drive/Directory.";
  // Three ways to be invalid: a folder that does not exist, a drive without a mapping, and a file
  // where a folder should be. The closing message must be absent each time, as reading stops
  // there.
  for (const char* line : {"C:\\NOWHERE\\FILES.BBS", "Q:\\FILES.BBS", "C:\\WC\\MakeWild.Dat\\FILES.BBS"}) {
    BbsFixture bbs;
    BulletinResult r = ReadBulletin(bbs, {line, "0F"});
    EXPECT_FALSE(r.outcome.ok()) << line;
    EXPECT_EQ(r.outcome.exit_code(), kExitConfiguration);
    EXPECT_EQ(r.messages, (std::vector<std::string>{kB + " Reading Bulletin Config. File : Bull.cfg", kMessage}))
        << line;
  }
}

TEST(BulletinConfigTest, EmptyFileStandsForTheCurrentDirectory) {
  BbsFixture bbs;
  BulletinResult r = ReadBulletin(bbs, {});
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.config.colourListPath, "");
  EXPECT_EQ(r.config.ColourCode(1), "@@");
}

}  // namespace
}  // namespace zantoria
