// Markdown to DOS text: the marks that go, the characters that change.
#include "doctext/dos_text_doc.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

// Pairs a piece of Markdown with the exact bytes expected. A heading's underline is as long as the
// text left after the marks are gone: "The cron line" has 13 characters and gets 13 dashes. Blank
// lines in a code block get no indent.
TEST(DosTextDocTest, Converts) {
  struct Case {
    const char* what;
    std::string markdown;
    std::string text;
  };
  const Case cases[] = {
      {"heading", "# Setting up\n", "Setting up\r\n==========\r\n"},
      {"second level", "## The `cron` line\n", "The cron line\r\n-------------\r\n"},
      {"code marks", "Run `zantoria Files.cfg` **now**.\n", "Run zantoria Files.cfg now.\r\n"},
      {"link", "See [the guide](docs/setup.md).\n", "See the guide (docs/setup.md).\r\n"},
      {"brackets that are no link", "zantoria CONFIG [GLOBAL|N] (or so)\n",
       "zantoria CONFIG [GLOBAL|N] (or so)\r\n"},
      {"code block", "```sh\ncd /srv/bbs\n\nzantoria *.cfg\n```\n",
       "    cd /srv/bbs\r\n\r\n    zantoria *.cfg\r\n"},
      {"table rule dropped", "| a | b |\n|---|:--|\n| 1 | 2 |\n", "| a | b |\r\n| 1 | 2 |\r\n"},
      {"code page characters", "\u25A0 Reading \u2554\u2550\u2557 caf\u00E9\n",
       "\xFE Reading \xC9\xCD\xBB caf\x82\r\n"},
      {"stand-ins", "a \u2014 b \u2192 c \u201Cq\u201D it\u2019s\u2026 X \u2212 8\n",
       "a -- b -> c \"q\" it's... X - 8\r\n"},
      {"missing characters and control pictures", "\u4E2D \u263A\n", "? ?\r\n"},
      {"CR LF input", "a\r\nb\r\n", "a\r\nb\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownToDosText(c.markdown), c.text) << c.what;
}

TEST(DosTextDocTest, ShippedDocumentsConvertToCleanDosText) {
  // Every document the build turns into Zantoria.Doc or Zantoria.new: only
  // CR LF line ends, no other control byte, no character left as "?".
  for (const char* name : {"setup.md", "list-config.md", "bulletin-config.md", "zantoria-new.md"}) {
    auto markdown = testing::ReadFileBytes(testing::SourceDir() + "/docs/" + name);
    // Stops here when a document cannot be read, because the next line dereferences the result.
    ASSERT_TRUE(markdown.has_value()) << name;
    std::string text = MarkdownToDosText(*markdown);
    for (size_t i = 0; i < text.size(); ++i) {
      // Compared as unsigned: where char is signed, a code page byte such as 0xFE would be -2 and
      // fail the test against 0x20.
      auto b = static_cast<unsigned char>(text[i]);
      if (b == '\r') {
        // A CR as the very last byte has no LF after it, so the test stops before looking at the
        // next byte.
        ASSERT_LT(i + 1, text.size());
        EXPECT_EQ(text[i + 1], '\n') << name << " at " << i;
      } else if (b == '\n') {
        EXPECT_EQ(text[i - 1], '\r') << name << " at " << i;
      } else {
        EXPECT_GE(b, 0x20) << name << " at " << i;
      }
    }
    // A character with no counterpart turns into "?", so a count above the source's own question
    // marks gives it away.
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), std::count(markdown->begin(), markdown->end(), '?'))
        << name << ": a character became \"?\"";
  }
}

}  // namespace
}  // namespace zantoria
