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

TEST(RenderersTest, HtmlSpanStyles) {
  EXPECT_EQ(HtmlSpanStyle(DosAttribute{0x07}), "color:#AAAAAA;background-color:#000000");
  EXPECT_EQ(HtmlSpanStyle(DosAttribute{0x1E}), "color:#FFFF55;background-color:#0000AA");
  EXPECT_EQ(HtmlSpanStyle(DosAttribute{0xE6}),
            "color:#AA5500;background-color:#AA5500;animation:zantoria-blink 1s step-end infinite");
}

}  // namespace
}  // namespace zantoria
