#include "lists/entry_format.h"

#include <gtest/gtest.h>

#include "lists/list_fixtures.h"

namespace zantoria {
namespace {

using testing::MakeRecord;
using testing::SetExtDesc;
using testing::TestSettings;

const std::string kDesc = "The standard archiver of the BBS world, version 2.04g with docs";

FileRecord Pkzip() {
  return MakeRecord(1, "PKZ204G.EXE", 202574, kDesc, 12, kFlagFree);
}

TEST(FlagLetterTest, FirstConditionThatHoldsWins) {
  struct Case {
    uint16_t flags;
    std::string password;
    bool one_line;
    char letter;
  } cases[] = {
      {kFlagBad | kFlagFree, "", false, 'B'},
      {kFlagBad | kFlagOffline, "PW", true, 'B'},
      {kFlagFree | kFlagOffline, "PW", false, 'F'},
      {kFlagOffline, "SECRET", false, 'P'},
      {kFlagOffline, "", false, 'O'},
      {0x0002 | 0x0080, "", false, '|'},  // bits nobody reads
      {0, "", true, '-'},
  };
  for (const Case& c : cases) {
    FileRecord r = MakeRecord(1, "A.ZIP", 1, "x", 0, c.flags, c.password);
    EXPECT_EQ(FlagLetter(r, c.one_line), c.letter) << "flags " << c.flags;
  }
}

TEST(StandardEntryTest, AsciiAndColourLines) {
  ListSettings s = TestSettings();
  FileRecord r = Pkzip();
  EXPECT_EQ(AsciiEntryLines(r, r.Description, 197, s),
            (std::vector<std::string>{
                "PKZ204G.EXE   202,574   03/15/93 F The standard archiver of the BBS world, ",
                "DwnLds: 12    LastDL:   03/20/93 | version 2.04g with docs",
                "",
            }));
  EXPECT_EQ(ColourEntryLines(r, r.Description, 197, s),
            (std::vector<std::string>{
                "@dd@PKZ204G.EXE @ee@  202,574@gg@   03/15/93@hh@ F @ii@The standard archiver "
                "of the BBS world,",
                "@jj@DwnLds: @kk@12    @ll@LastDL:@mm@   03/20/93@hh@ | @ii@version 2.04g with docs",
                "",
            }));
}

TEST(StandardEntryTest, ShortDescriptionLeavesSecondLineEndingInTheFlagColumn) {
  ListSettings s = TestSettings();
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "Short one", 0);
  r.LastDownloadDate = kNoDate;
  auto ascii = AsciiEntryLines(r, r.Description, 0, s);
  EXPECT_EQ(ascii[0], "A.ZIP               0   03/15/93 | Short one" + std::string(31, ' '));
  EXPECT_EQ(ascii[0].size(), 75u);
  EXPECT_EQ(ascii[1], "DwnLds: 0     LastDL:     /  /   | ");
  auto colour = ColourEntryLines(r, r.Description, 0, s);
  EXPECT_EQ(colour[0], "@dd@A.ZIP       @ee@        0@gg@   03/15/93@hh@ | @ii@Short one");
  EXPECT_EQ(colour[1], "@jj@DwnLds: @kk@0     @ll@LastDL:@mm@     /  /  @hh@ | @ii@");
}

TEST(StandardEntryTest, LongWordIsCutHardAtForty) {
  ListSettings s = TestSettings();
  const std::string word(75, 'W');
  FileRecord r = MakeRecord(1, "A.ZIP", 5, word);
  auto ascii = AsciiEntryLines(r, r.Description, 0, s);
  EXPECT_EQ(ascii[0].substr(35), std::string(40, 'W'));
  EXPECT_EQ(ascii[1].substr(35), std::string(35, 'W'));
}

TEST(StandardEntryTest, OverLongFieldsShiftTheLineInsteadOfBeingCut) {
  ListSettings s = TestSettings();
  s.datePicture = "www dd nnn yyyy";  // 15 bytes
  FileRecord r = MakeRecord(1, "A.ZIP", 10000000, "Big");
  auto ascii = AsciiEntryLines(r, r.Description, 9765, s);
  EXPECT_EQ(ascii[0].substr(0, 42), "A.ZIP       *,***,***Mon 15 Mar 1993 | Big");
  FileRecord neg = MakeRecord(1, "N.ZIP", -1234, "Neg");
  EXPECT_EQ(AsciiEntryLines(neg, neg.Description, 0, TestSettings())[0].substr(0, 21),
            "N.ZIP          -1,234");
}

TEST(ShortEntryTest, AsciiAndColourLines) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  FileRecord r = Pkzip();
  EXPECT_EQ(AsciiEntryLines(r, r.Description, 197, s),
            (std::vector<std::string>{"PKZ204G.EXE   197k F The standard archiver of the BBS "
                                      "world, version 2.04g with"}));
  EXPECT_EQ(ColourEntryLines(r, r.Description, 197, s),
            (std::vector<std::string>{"@dd@PKZ204G.EXE  @ee@ 197@ff@k @hh@F @ii@The standard "
                                      "archiver of the BBS world, version 2.04g with"}));
}

TEST(ShortEntryTest, KilobyteFieldEdges) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  struct Case {
    int32_t kb;
    std::string line;
  } cases[] = {
      {0, "A.ZIP           0k - d"},      // a size of 1023 bytes
      {-1, "A.ZIP          -1k - d"},     // a negative size
      {12345, "A.ZIP        12345k - d"},  // widens the field, shifts the rest
  };
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "d");
  for (const Case& c : cases) EXPECT_EQ(AsciiEntryLines(r, "d", c.kb, s)[0], c.line);
}

TEST(LongEntryTest, ContinuationLinesFollowTheShortLine) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  s.extendedDescriptions = true;
  FileRecord r = MakeRecord(1, "A.ZIP", 2048, "Tools");
  SetExtDesc(r, "Includes the unpacker.\rSee the   manual.");
  const std::string indent(21, ' ');
  EXPECT_EQ(AsciiEntryLines(r, r.Description, 2, s),
            (std::vector<std::string>{"A.ZIP           2k - Tools", indent + "Includes the unpacker.",
                                      indent + "See the manual."}));
  EXPECT_EQ(ColourEntryLines(r, r.Description, 2, s),
            (std::vector<std::string>{"@dd@A.ZIP        @ee@   2@ff@k @hh@- @ii@Tools",
                                      indent + "@ss@Includes the unpacker.",
                                      indent + "@ss@See the manual."}));
}

TEST(LongEntryTest, ExtDescLengthOneGivesOneBlankLineAndZeroGivesNone) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  s.extendedDescriptions = true;
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "d");
  EXPECT_EQ(AsciiEntryLines(r, "d", 0, s).size(), 1u);
  SetExtDesc(r, "");
  EXPECT_EQ(AsciiEntryLines(r, "d", 0, s),
            (std::vector<std::string>{"A.ZIP           0k - d", std::string(21, ' ')}));
  EXPECT_EQ(ColourEntryLines(r, "d", 0, s)[1], std::string(21, ' ') + "@ss@");
}

TEST(LongEntryTest, ShortEntriesIgnoreTheExtendedDescription) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "d");
  SetExtDesc(r, "more");
  EXPECT_EQ(AsciiEntryLines(r, "d", 0, s).size(), 1u);
  EXPECT_EQ(ColourEntryLines(r, "d", 0, s).size(), 1u);
}

}  // namespace
}  // namespace zantoria
