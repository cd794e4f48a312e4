/*
 * Checks the lines built for a file entry, in plain ASCII and with colour codes, in three styles:
 * two lines closed by an empty one, a single line, and a single line followed by indented
 * continuation lines. Fixed cases compare FlagLetter, AsciiEntryLines and ColourEntryLines with
 * results written out by hand. The last test sends random records through a reused EntryFormatter,
 * where Prepare comes before the two Append calls, and compares its lines with those the Reference
 * functions join from strings.
 */
#include "lists/entry_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "pictures/pictures.h"

#include "lists/list_fixtures.h"

namespace zantoria {
namespace {

using testing::MakeRecord;
using testing::SetExtDesc;
using testing::TestSettings;

// 63 bytes with a blank as the 40th: wrapping at 40 moves "version 2.04g with docs" to the second
// line, and the one-line styles lose " docs".
const std::string kDesc = "The standard archiver of the BBS world, version 2.04g with docs";

FileRecord Pkzip() { return MakeRecord(1, "PKZ204G.EXE", 202574, kDesc, 12, kFlagFree); }

// The cases fix the order bad, free, password, offline. When none holds, the letter is '-' in
// one-line entries and '|' in two-line ones.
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
  // The description starts at offset 35: name 12, size 9, date 11, then the flag between two
  // blanks. The second line reaches the same offset with 8 + 6 + 7 + 11 + 3.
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
  // Nine bytes of text are padded with 31 blanks to the full 40, hence 35 + 40 = 75 below.
  EXPECT_EQ(ascii[0], "A.ZIP               0   03/15/93 | Short one" + std::string(31, ' '));
  EXPECT_EQ(ascii[0].size(), 75u);
  // A missing date keeps the slashes of its picture, so the column stays 11 wide.
  EXPECT_EQ(ascii[1], "DwnLds: 0     LastDL:     /  /   | ");
  // Colour lines drop the blanks after the description but keep those inside the other fields, so
  // the columns still line up with ASCII.
  auto colour = ColourEntryLines(r, r.Description, 0, s);
  EXPECT_EQ(colour[0], "@dd@A.ZIP       @ee@        0@gg@   03/15/93@hh@ | @ii@Short one");
  EXPECT_EQ(colour[1], "@jj@DwnLds: @kk@0     @ll@LastDL:@mm@     /  /  @hh@ | @ii@");
}

TEST(StandardEntryTest, LongWordIsCutHardAtForty) {
  ListSettings s = TestSettings();
  // There is no blank to wrap at, so 40 bytes go on the first line and the other 35 on the second.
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
  // Eight digits do not fit the seven places of the size picture, so asterisks fill it. The
  // 15-byte date overruns its 11 columns by 4 and moves the description from 35 to 39; with "Big"
  // that makes the 42 bytes compared.
  EXPECT_EQ(ascii[0].substr(0, 42), "A.ZIP       *,***,***Mon 15 Mar 1993 | Big");
  FileRecord neg = MakeRecord(1, "N.ZIP", -1234, "Neg");
  EXPECT_EQ(AsciiEntryLines(neg, neg.Description, 0, TestSettings())[0].substr(0, 21), "N.ZIP          -1,234");
}

TEST(ShortEntryTest, AsciiAndColourLines) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  FileRecord r = Pkzip();
  // The prefix takes 13 + 4 + 2 + 1 + 1 = 21 bytes. The description is then cut by byte count,
  // here at 58, not wrapped.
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
      {0, "A.ZIP           0k - d"},       // a size of 1023 bytes
      {-1, "A.ZIP          -1k - d"},      // a negative size
      {12345, "A.ZIP        12345k - d"},  // widens the field, shifts the rest
  };
  // Size stays 0 in all three cases, so the number shown can only come from the kb argument.
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "d");
  for (const Case& c : cases) EXPECT_EQ(AsciiEntryLines(r, "d", c.kb, s)[0], c.line);
}

TEST(LongEntryTest, ContinuationLinesFollowTheShortLine) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  s.extendedDescriptions = true;
  FileRecord r = MakeRecord(1, "A.ZIP", 2048, "Tools");
  SetExtDesc(r, "Includes the unpacker.\rSee the   manual.");
  // The same 21 bytes as the prefix of the short line, which puts continuation text right under
  // the description.
  const std::string indent(21, ' ');
  // The CR starts a new line, and the run of three blanks shrinks to one.
  EXPECT_EQ(AsciiEntryLines(r, r.Description, 2, s),
            (std::vector<std::string>{"A.ZIP           2k - Tools", indent + "Includes the unpacker.",
                                      indent + "See the manual."}));
  EXPECT_EQ(ColourEntryLines(r, r.Description, 2, s),
            (std::vector<std::string>{"@dd@A.ZIP        @ee@   2@ff@k @hh@- @ii@Tools",
                                      indent + "@ss@Includes the unpacker.", indent + "@ss@See the manual."}));
}

TEST(LongEntryTest, ExtDescLengthOneGivesOneBlankLineAndZeroGivesNone) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  s.extendedDescriptions = true;
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "d");
  EXPECT_EQ(AsciiEntryLines(r, "d", 0, s).size(), 1u);
  // An empty text set this way still yields a line; it holds only the indent, and in colour also
  // its code.
  SetExtDesc(r, "");
  EXPECT_EQ(AsciiEntryLines(r, "d", 0, s),
            (std::vector<std::string>{"A.ZIP           0k - d", std::string(21, ' ')}));
  EXPECT_EQ(ColourEntryLines(r, "d", 0, s)[1], std::string(21, ' ') + "@ss@");
}

// The extended text is present, but extendedDescriptions is not switched on here, and that setting
// decides.
TEST(LongEntryTest, ShortEntriesIgnoreTheExtendedDescription) {
  ListSettings s = TestSettings();
  s.oneLineEntries = true;
  FileRecord r = MakeRecord(1, "A.ZIP", 0, "d");
  SetExtDesc(r, "more");
  EXPECT_EQ(AsciiEntryLines(r, "d", 0, s).size(), 1u);
  EXPECT_EQ(ColourEntryLines(r, "d", 0, s).size(), 1u);
}

// The entries as they were first built, from temporary strings with the
// pictures' text functions: the reference the formatter, which builds the
// lines in place, is held to.
struct ReferenceParts {
  std::string name, size, upload, downloads, last_download, description_head, description_rest;
  std::vector<std::string> continuation;
};

// Fills only the parts the chosen style needs. For one-line entries the name and description stay
// empty here, because both callers take them straight from their arguments.
ReferenceParts ReferenceFormatParts(const FileRecord& r, std::string_view description, const ListSettings& s) {
  ReferenceParts p;
  if (!s.oneLineEntries) {
    // The widths are minimums: a longer text is kept whole and pushes the rest of the line to the
    // right.
    p.name = PadRight(r.Name, 12);
    p.size = PadLeft(PictureLong("#,###,###", r.Size), 9);
    p.upload = PadLeft(DateText(s.datePicture, r.UploadDate), 11);
    p.downloads = PadRight(LongToText(r.Downloads), 6);
    p.last_download = PadLeft(DateText(s.datePicture, r.LastDownloadDate), 11);
    WrappedText d = WrapAt(description, kStandardDescriptionWidth, true);
    p.description_head = d.head;
    p.description_rest = d.rest;
  } else if (ShowsContinuationLines(s)) {
    // Length and text are passed separately because they can differ; the random test draws lengths
    // beyond the end of the text.
    p.continuation = ContinuationTexts(r.ExtDescLength, r.ExtDesc);
  }
  return p;
}

std::vector<std::string> ReferenceAscii(const FileRecord& r, std::string_view description, int32_t kb,
                                        const ListSettings& s) {
  const ReferenceParts p = ReferenceFormatParts(r, description, s);
  std::vector<std::string> lines;
  if (!s.oneLineEntries) {
    lines.push_back(p.name + p.size + p.upload + " " + FlagLetter(r, false) + " " + p.description_head);
    lines.push_back("DwnLds: " + p.downloads + "LastDL:" + p.last_download + " | " + p.description_rest);
    // The empty third line separates two-line entries from each other; one-line entries have none.
    lines.emplace_back();
    return lines;
  }
  lines.push_back(PadRight(r.Name, 13) + PadLeft(LongToText(kb), 4) + "k " + FlagLetter(r, true) + " " +
                  std::string(description.substr(0, kShortDescriptionBytes)));
  if (ShowsContinuationLines(s)) {
    for (const std::string& text : p.continuation) lines.push_back(RepeatChar(' ', kContinuationIndent) + text);
  }
  return lines;
}

std::vector<std::string> ReferenceColour(const FileRecord& r, std::string_view description, int32_t kb,
                                         const ListSettings& s) {
  const ReferenceParts p = ReferenceFormatParts(r, description, s);
  // Without the explicit return type the lambda would return a copy of each code.
  auto code = [&s](int k) -> const std::string& { return s.ColourCode(k); };
  std::vector<std::string> lines;
  if (!s.oneLineEntries) {
    // Codes go between fields that are already padded, so they never count towards a column width.
    lines.push_back(code(4) + p.name + code(5) + p.size + code(7) + p.upload + code(8) + " " +
                    FlagLetter(r, false) + " " + code(9) + TrimRight(p.description_head));
    lines.push_back(code(10) + "DwnLds: " + code(11) + p.downloads + code(12) + "LastDL:" + code(13) +
                    p.last_download + code(8) + " | " + code(9) + TrimRight(p.description_rest));
    lines.emplace_back();
    return lines;
  }
  // Unlike the two-line form, the cut description is not trimmed, so blanks at its end survive.
  lines.push_back(code(4) + PadRight(r.Name, 13) + code(5) + PadLeft(LongToText(kb), 4) + code(6) + "k " +
                  code(8) + FlagLetter(r, true) + " " + code(9) +
                  std::string(description.substr(0, kShortDescriptionBytes)));
  if (ShowsContinuationLines(s)) {
    for (const std::string& text : p.continuation) {
      lines.push_back(RepeatChar(' ', kContinuationIndent) + code(19) + text);
    }
  }
  return lines;
}

// Joins 0 to 29 pieces and cuts the result to max_bytes, possibly in the middle of a piece. The
// text can be empty.
std::string RandomText(std::mt19937& random, size_t max_bytes) {
  // The NUL needs the counted constructor, since a literal would end at it. The long word has 51
  // bytes, more than the 40 of a description line, so it forces hard cuts.
  static const std::string pieces[] = {"word",    " ",     "   ",
                                       "\r",      "\t",    std::string(1, '\0'),
                                       "x",       "ends ", "averyveryverylongwordwithoutanyblankinitatallreally",
                                       "\xB0\xDB"};
  std::string text;
  const size_t n = random() % 30;
  for (size_t i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
  text.resize(std::min(text.size(), max_bytes));
  return text;
}

// Random records (every field, dates with and without a value, sizes of
// every sign and length, descriptions with runs of blanks, control bytes
// and long words, extended descriptions cut or whole) in every style, date
// picture and set of colour codes, through one formatter and one line
// buffer reused from record to record as the list writer uses them: the
// lines are the reference's.
TEST(EntryFormatterTest, ReusedFormatterMatchesTheReferenceOnRandomRecords) {
  // The fixed seed gives the same records on every run, so a failing setting and round can be
  // reproduced.
  std::mt19937 random(1995);
  const char* const pictures[] = {"mm/dd/yy", "MM/DD/YY", "dd-nnn-yyyy",         "www NNN d",
                                  "yyyy",     "",         "mm/dd/yy mm/dd/yy mm"};
  // The empty and the 200-byte code make line lengths vary widely within one reused buffer.
  const std::string codes[] = {"@0F@", "", "@X@", "@1E@@0A@", std::string(200, '@')};
  for (int setting = 0; setting < 24; ++setting) {
    ListSettings s = TestSettings();
    // Style follows setting % 3 and picture setting % 7. As 3 and 7 share no factor, the first 21
    // settings pair every style with every picture.
    s.oneLineEntries = setting % 3 != 0;
    s.extendedDescriptions = setting % 3 == 2;
    s.datePicture = pictures[setting % std::size(pictures)];
    for (auto& c : s.colour_codes) c = codes[random() % std::size(codes)];
    // Made once per setting, after the codes are drawn. Anything left over from one record would
    // show up in the next of the 400.
    EntryFormatter formatter(s);
    EntryLines ascii;
    EntryLines colour;
    for (int round = 0; round < 400; ++round) {
      FileRecord r;
      r.Name = RandomText(random, 12);
      // Values around the limits of the size picture: 9999999 is the largest that fits, and
      // INT32_MIN has no positive counterpart in 32 bits.
      const int32_t sizes[] = {0,        1,       -1,       -123,     999,       1000,     -999999,
                               -1000000, 9999999, 10000000, -1234567, INT32_MIN, INT32_MAX};
      r.Size = random() % 2 ? sizes[random() % std::size(sizes)] : static_cast<int32_t>(random() % 5000000);
      r.UploadDate = random() % 5 == 0 ? kNoDate : static_cast<uint16_t>(random() % 65535);
      r.LastDownloadDate = random() % 5 == 0 ? kNoDate : static_cast<uint16_t>(30000 + random() % 2000);
      // About two thirds stay below 1000 and the rest span all 16 bits; even 65535 fits the six
      // columns.
      r.Downloads = static_cast<uint16_t>(random() % 3 ? random() % 1000 : random());
      r.Flags = static_cast<uint16_t>(random());
      r.Password = random() % 4 == 0 ? "PW" : "";
      r.Description = RandomText(random, 75);
      r.ExtDesc = RandomText(random, 1201);
      r.ExtDescLength = static_cast<uint16_t>(random() % 4 == 0 ? random() % 2000 : r.ExtDesc.size());
      // The length may exceed the text but never fall short of it: with 50 bytes of text, a length
      // of 20 cuts it to 20, while 1500 leaves it alone.
      if (r.ExtDesc.size() > r.ExtDescLength) r.ExtDesc.resize(r.ExtDescLength);
      const int32_t kb = r.Size / 1024;
      // Now and then the description differs from the record's own, which shows that the formatter
      // uses the one handed to Prepare.
      const std::string description = random() % 8 == 0 ? RandomText(random, 75) : r.Description;
      // One Prepare serves both Append calls, so writing the colour lines must leave the prepared
      // parts intact for the ASCII ones.
      formatter.Prepare(r, description);
      ascii.Clear();
      colour.Clear();
      formatter.AppendColour(r, kb, colour);
      formatter.AppendAscii(r, kb, ascii);
      SCOPED_TRACE("setting " + std::to_string(setting) + " round " + std::to_string(round));
      ASSERT_EQ(ascii.ToVector(), ReferenceAscii(r, description, kb, s));
      ASSERT_EQ(colour.ToVector(), ReferenceColour(r, description, kb, s));
      // The bytes written are the lines, each with CR LF.
      std::string joined;
      // The empty line after a two-line entry thus becomes a bare CR LF.
      for (const std::string& line : ReferenceColour(r, description, kb, s)) joined += line + "\r\n";
      ASSERT_EQ(colour.bytes(), joined);
    }
  }
}

}  // namespace
}  // namespace zantoria
