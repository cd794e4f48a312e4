// Finding a colour list's areas: where each area's page begins, its name,
// its file count, and that every line lands on exactly one page in its
// colours.
#include "viewer/area_splitter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/viewer_fixture.h"

namespace zantoria {
namespace {

using testing::Back;
using testing::Render;

// The lines a page gets, with "[XY]" where the colour of the text changes.
class RecordingSink : public BulletinSink {
 public:
  // The mark is written only when text arrives, so a colour that is set and replaced before any
  // text leaves no trace. The first text on a page gets a mark whatever its colour, because shown_
  // is still empty then.
  void Text(std::string_view utf8) override {
    if (!shown_ || *shown_ != attr_) {
      static const char kHex[] = "0123456789ABCDEF";
      // The high and low four bits become one hex digit each: 0x1E is written as [1E].
      text += {'[', kHex[attr_.value >> 4], kHex[attr_.value & 15], ']'};
      shown_ = attr_;
    }
    text += utf8;
  }
  void Attribute(DosAttribute attr) override { attr_ = attr; }
  void LineEnd() override { text += "\n"; }
  void End(bool line_open) override {
    if (line_open) text += "\n";
  }
  std::string text;

 private:
  DosAttribute attr_;
  // The colour of the last mark written; empty until the page's first text.
  std::optional<DosAttribute> shown_;
};

// Keeps each page in the order the splitter asked for it, front page first, so pages[n] is the
// page of the n-th area.
class RecordingTarget : public SplitTarget {
 public:
  BulletinSink& FrontPage() override { return NewPage(); }
  BulletinSink& AreaPage(const std::vector<SplitArea>& areas) override {
    // The new area is already in the list while its page is not yet made: for the first area, one
    // area meets one page, the front page.
    EXPECT_EQ(areas.size(), pages.size());
    return NewPage();
  }
  void Finish(const std::vector<SplitArea>& areas, bool line_open) override {
    // One page per area plus the front page, which must exist even for an empty list because the
    // next line uses the last page.
    EXPECT_EQ(areas.size() + 1, pages.size());
    pages.back()->End(line_open);
    finished = true;
  }
  // Each page's text without the colour marks.
  std::string Plain(size_t page) const {
    std::string s = pages[page]->text;
    // Removes four characters per mark and stops at the first bracket that does not form one. Text
    // of the same shape would be removed too, so the lists compared this way contain no square
    // brackets.
    for (size_t at; (at = s.find('[')) != std::string::npos && s.size() > at + 3 && s[at + 3] == ']';) {
      s.erase(at, 4);
    }
    return s;
  }

  // Held by pointer, so a sink already handed out as a reference stays where it is when the vector
  // grows.
  std::vector<std::unique_ptr<RecordingSink>> pages;
  bool finished = false;

 private:
  BulletinSink& NewPage() {
    pages.push_back(std::make_unique<RecordingSink>());
    return *pages.back();
  }
};

// Splits `list`, fed `chunk` bytes at a time.
std::vector<SplitArea> Split(const std::string& list, RecordingTarget& target, size_t chunk = 1 << 20) {
  // The scanner reads the bytes and reports to the splitter, which passes the lines on to the
  // target's pages. Both are local, so the areas are returned by value.
  AreaSplitter splitter(target);
  BulletinScanner scanner(splitter);
  // substr shortens the last piece to what is left. An empty list is never fed at all, and only
  // Finish runs.
  for (size_t at = 0; at < list.size(); at += chunk) scanner.Feed(std::string_view(list).substr(at, chunk));
  scanner.Finish();
  EXPECT_TRUE(target.finished);
  return splitter.areas();
}

const std::string kRule(79, '=');

// An area header as the colour list writes it: the title centred in 87
// columns, its three codes counted.
std::string Header(const std::string& name, char fill = '=') {
  // The name plus ten characters: two codes of four and a space on each side.
  std::string title = " @0B@" + name + "@0E@ ";
  // An odd remainder goes to the right: "Graphics" makes a title of 18, leaving 69, so 34 fill
  // characters go before it and 35 after. Without the two codes, 79 of the 87 characters show, as
  // wide as the rule. The name may have at most 77 characters, or the unsigned subtraction wraps.
  size_t left = (87 - title.size()) / 2;
  title = std::string(left, fill) + title + std::string(87 - left - title.size(), fill);
  return "@0F@" + kRule + "\r\n@0E@" + title + "\r\n@0F@" + kRule + "\r\n";
}

const std::string kListHeader =
    "@CLS@\r\n\r\n\r\n                            @0F@Demo BBS\r\n\r\n@0F@  Welcome to the file list.\r\n";
const std::string kAreaTotals =
    "@0B@" + std::string(79, '-') +
    "\r\n@07@     2@0A@ Total Area Files  @0E@  1,234  @0F@ Total Area Bytes\r\n@0B@" + std::string(79, '-') +
    "\r\n\r\n\r\n";
// The total printed here is 2, yet the cases that end with it expect 1 and 3 files: the count must
// come from the entries, not from this number. The closing sentence starts in the first column
// like a file name and must not be counted either.
const std::string kEndTotals = "@0B@" + std::string(79, '-') +
                               "\r\n@07@            2  @0A@Total Area Files\r\n@0B@" + std::string(79, '-') +
                               "\r\n@0E@End of the list: thank you for calling!\r\n@PAUSE@\r\n";
// Both lines start in the first column, but together they are one file.
const std::string kTwoLineEntry =
    "@0A@PKZ204G.EXE @07@  202,574@0E@   03/15/93@0B@ | @0A@The archiver\r\n"
    "@07@DwnLds: @03@12    @0F@LastDL:@0E@   03/20/93@0B@ | @0A@with docs\r\n\r\n";
// The description lines begin with blanks, which keeps them from counting as files.
const std::string kLongEntry =
    "@0A@ARJ241.EXE   @07@ 202@0F@k @0B@- @0A@The other archiver\r\n"
    "                     @07@first line of its description\r\n"
    "                     @07@second line\r\n";

TEST(AreaSplitterTest, FindsAreasNamesAndFiles) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::pair<std::string, int64_t>> areas;
  };
  // An area needs a rule, a title and a second rule on three lines running. Fill characters are
  // stripped from the title's ends but kept inside it, as in "X=Y", and an area left without a
  // name is called by its number, here "Area 4". Blanks after the second rule do no harm. The last
  // cases each break one condition, so everything stays on the front page.
  const Case cases[] = {
      {"two-line entries, totals and end",
       kListHeader + "\r\n\r\n" + Header("General Files") + "\r\n" + kTwoLineEntry + kTwoLineEntry + kAreaTotals +
           Header("Utilities") + "\r\n" + kTwoLineEntry + kEndTotals,
       {{"General Files", 2}, {"Utilities", 1}}},
      {"one-line entries with descriptions",
       kListHeader + Header("Games") + "\r\n" + kLongEntry + kLongEntry + kLongEntry + kEndTotals,
       {{"Games", 3}}},
      {"no totals: counted to the next header",
       Header("A") + kLongEntry + "\r\n\r\n" + Header("B") + kLongEntry,
       {{"A", 1}, {"B", 1}}},
      {"other fill characters",
       Header("Graphics", '*') + Header("Sound", ' ') + Header("X=Y") + Header(""),
       {{"Graphics", 0}, {"Sound", 0}, {"X=Y", 0}, {"Area 4", 0}}},
      {"a first rule on its own stays before",
       "@0F@" + kRule + "\r\n" + Header("Fonts") + kLongEntry,
       {{"Fonts", 1}}},
      {"codeless header, unended last entry",
       kRule + "\r\n  Doors  \r\n" + kRule + "   \r\nDOOR.ZIP 10k",
       {{"Doors", 1}}},
      {"a rule of 78 is no rule", std::string(78, '=') + "\r\nName\r\n" + kRule + "\r\n" + kLongEntry, {}},
      {"no second rule", kRule + "\r\nName\r\nNot a rule\r\n" + kRule + "\r\n" + kLongEntry, {}},
      {"a title too long to be one", kRule + "\r\n" + std::string(300, 'x') + "\r\n" + kRule + "\r\n", {}},
      {"empty list", "", {}},
  };
  for (const Case& c : cases) {
    // Whole, then byte by byte, then in sevens, so that codes, line ends and rules are cut at many
    // different places.
    for (size_t chunk : {size_t{1} << 20, size_t{1}, size_t{7}}) {
      RecordingTarget target;
      std::vector<SplitArea> areas = Split(c.list, target, chunk);
      // Stops the test on a mismatch, since the loop below indexes both lists.
      ASSERT_EQ(areas.size(), c.areas.size()) << c.what << ", chunk " << chunk;
      for (size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i].name, c.areas[i].first) << c.what << ", chunk " << chunk;
        EXPECT_EQ(areas[i].files, c.areas[i].second) << c.what << ", chunk " << chunk << ", " << areas[i].name;
      }
      // Every line is on exactly one page, in order; an area's page begins
      // with its header.
      ASSERT_EQ(target.pages.size(), areas.size() + 1) << c.what;
      std::string all;
      for (size_t p = 0; p < target.pages.size(); ++p) {
        all += target.Plain(p);
        if (p > 0) {
          // 80 characters are the rule's 79 and its line end. The front page is left out, as it
          // may begin with anything or be empty.
          EXPECT_EQ(target.Plain(p).substr(0, 80), kRule + "\n") << c.what << ", page " << p;
        }
      }
      // The joined pages must equal the undivided list, which shows a line that is lost, doubled
      // or out of order.
      EXPECT_EQ(all, Render(c.list, Back::kPlain)) << c.what << ", chunk " << chunk;
    }
  }
}

TEST(AreaSplitterTest, PagesKeepTheColoursInForce) {
  // The header has no codes: it is in the colour set on the page before.
  RecordingTarget target;
  // The second colour is set after the file name, but no text follows on that line, so its mark is
  // expected only before "next". The list ends without a line end, and the page's End supplies the
  // last one.
  Split("@1E@Front\r\n" + kRule + "\r\nArea\r\n" + kRule + "\r\nFILE.ZIP@4F@\r\nnext", target);
  ASSERT_EQ(target.pages.size(), 2u);
  EXPECT_EQ(target.pages[0]->text, "[1E]Front\n");
  EXPECT_EQ(target.pages[1]->text, "[1E]" + kRule + "\nArea\n" + kRule + "\nFILE.ZIP\n[4F]next\n");
}

TEST(AreaSplitterTest, LongLinesPassStraightThrough) {
  // A line of 16 MB in an area is counted, and goes to the page in pieces
  // while it is read, not held whole.
  class SizeSink : public BulletinSink {
   public:
    // Only the size of the largest piece is kept, so the test itself does not store the 16 MB.
    void Text(std::string_view utf8) override { largest = std::max(largest, utf8.size()); }
    void Attribute(DosAttribute) override {}
    void LineEnd() override {}
    void End(bool) override {}
    size_t largest = 0;
  };
  class SizeTarget : public SplitTarget {
   public:
    // Front page and area page share one sink, so the limit is checked over the whole list.
    BulletinSink& FrontPage() override { return sink; }
    BulletinSink& AreaPage(const std::vector<SplitArea>&) override { return sink; }
    void Finish(const std::vector<SplitArea>&, bool) override {}
    SizeSink sink;
  } target;
  AreaSplitter splitter(target);
  BulletinScanner scanner(splitter);
  scanner.Feed(kRule + "\r\nBig\r\n" + kRule + "\r\n");
  const std::string block(64 * 1024, 'x');
  // 256 blocks of 64 KB make one line, as none of them contains a line end.
  for (int i = 0; i < 256; ++i) scanner.Feed(block);
  scanner.Feed("\r\n" + kLongEntry);
  scanner.Finish();
  ASSERT_EQ(splitter.areas().size(), 1u);
  // The long line is one file and the entry after it the other; its two description lines add
  // nothing.
  EXPECT_EQ(splitter.areas()[0].files, 2);
  // Each block fed is eight times this limit, so even a single block has to be passed on in parts.
  EXPECT_LE(target.sink.largest, 8u * 1024);
}

}  // namespace
}  // namespace zantoria
