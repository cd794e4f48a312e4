// The three back ends on the golden bulletin, and the terminal colours.
#include <string>

#include <gtest/gtest.h>

#include "viewer/dos_attribute.h"
#include "viewer/viewer_fixture.h"

namespace zantoria {
namespace {

using testing::Back;
using testing::EveryAttributeBulletin;
using testing::ExpectViewerGolden;
using testing::Render;

TEST(RenderersTest, GoldenPlain) {
  ExpectViewerGolden("every_attribute.txt", Render(EveryAttributeBulletin(), Back::kPlain));
}

TEST(RenderersTest, GoldenAnsi) {
  ExpectViewerGolden("every_attribute.ansi", Render(EveryAttributeBulletin(), Back::kAnsi));
}

TEST(RenderersTest, GoldenHtml) {
  ExpectViewerGolden("every_attribute.html", Render(EveryAttributeBulletin(), Back::kHtml, "Every attribute"));
}

TEST(RenderersTest, AnsiSelectsDosColoursOnSixteenColourTerminals) {
  struct Case {
    uint8_t attribute;
    const char* sequence;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x1E, "\x1b[0;93;44m"},    // yellow on blue: DOS blue 1 is ANSI 4
      {0x4F, "\x1b[0;97;41m"},    // white on red
      {0x06, "\x1b[0;33;40m"},    // brown is ANSI's dark yellow
      {0x08, "\x1b[0;90;40m"},    // dark grey
      {0x3B, "\x1b[0;96;46m"},    // light cyan on cyan
      {0xCF, "\x1b[0;97;41;5m"},  // blinking white on red (background C - 8)
      {0x80, "\x1b[0;30;40;5m"},  // blinking black on black
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiSelect(DosAttribute{c.attribute}), c.sequence) << int{c.attribute};
  }
}

TEST(RenderersTest, AnsiSelectsBeforeTextAndResetsAtEveryLineEnd) {
  EXPECT_EQ(Render("a@1E@b@1E@c\r\n\r\nd", Back::kAnsi),
            "\x1b[0;37;40ma\x1b[0;93;44mbc\x1b[0m\n\n\x1b[0;93;44md\x1b[0m\n");
  // A code at the end of a line with nothing after it selects nothing.
  EXPECT_EQ(Render("x@4F@\r\n", Back::kAnsi), "\x1b[0;37;40mx\x1b[0m\n");
  EXPECT_EQ(Render("", Back::kAnsi), "");
}

TEST(RenderersTest, PlainEndsEveryLineOnce) {
  EXPECT_EQ(Render("a\r\nb", Back::kPlain), "a\nb\n");
  EXPECT_EQ(Render("a\r\nb\r\n", Back::kPlain), "a\nb\n");
  EXPECT_EQ(Render("\r\n\r\n", Back::kPlain), "\n\n");
}

TEST(RenderersTest, HtmlEscapesTextAndTitle) {
  std::string page = Render("<b>&\"x\"</b>", Back::kHtml, "A & <B> \"q\" \x01\xff");
  EXPECT_NE(page.find("<title>A &amp; &lt;B&gt; &quot;q&quot; ?"
                      "?</title>"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;"), std::string::npos);
}

TEST(RenderersTest, HtmlSpanClasses) {
  struct Case {
    uint8_t attribute;
    const char* classes;
  };
  const Case cases[] = {
      {0x07, ""},         // the <pre>'s own colours: no element
      {0x1E, "fE b1"},    // yellow on blue
      {0x0F, "fF"},       // on black: no background class
      {0x70, "f0 b7"},    // black on light grey
      {0x17, "b1"},       // light grey on blue: no foreground class
      {0x87, "k"},        // blinking light grey on black
      {0xE6, "f6 b6 k"},  // blinking brown on brown (background E - 8)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlSpanClasses(DosAttribute{c.attribute}), c.classes) << int{c.attribute};
  }
}

TEST(RenderersTest, HtmlPageOfAListStaysCloseToItsSize) {
  // Lines in the shape of the colour list's entries: one-line entries with
  // extended descriptions, and two-line entries, the style with the most
  // codes for its bytes. Every colour change costs markup, so it must stay
  // small: a generated list of 5,036 files makes a page of 1.19 times its
  // size with the first style and 1.51 times with the second; inline styles
  // made about 3 times.
  const std::string one_line =
      "@0A@4DOS50.TXT   @07@2019@0F@k @0B@- @0A@the registered with fast sound pictures with editor pictur\r\n"
      "                     @07@utility program utility new new and archive pictures\r\n";
  const std::string two_lines =
      "@0A@4DOS55.ARJ  @07@   72,915@0E@   06/09/05@0B@ | @0A@tool and collection registered shareware\r\n"
      "@07@DwnLds: @03@1355  @0F@LastDL:@0E@   12/15/26@0B@ | @0A@version game fast graphics door\r\n\r\n";
  const std::pair<std::string, double> cases[] = {{one_line, 1.3}, {two_lines, 1.6}};
  for (const auto& [entry, most] : cases) {
    std::string list = "@CLS@\r\n";
    for (int i = 0; i < 300; ++i) list += entry;
    list += "@0B@" + std::string(79, '-') + "\r\n@PAUSE@\r\n";
    const std::string page = Render(list, Back::kHtml, "Files");
    EXPECT_LE(static_cast<double>(page.size()), most * static_cast<double>(list.size()))
        << page.size() << " bytes of page for " << list.size() << " bytes of list: " << entry;
    EXPECT_EQ(page.find("style=\""), std::string::npos);
  }
  const std::string page = Render(one_line, Back::kHtml, "Files");
  EXPECT_NE(page.find("<i class=fA>4DOS50.TXT   </i>2019<i class=fF>k </i><i class=fB>- </i>"),
            std::string::npos);
  EXPECT_NE(Render("@1E@x", Back::kHtml).find("<i class=\"fE b1\">x</i>"), std::string::npos);
}

}  // namespace
}  // namespace zantoria
