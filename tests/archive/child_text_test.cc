#include "archive/child_text.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

TEST(ChildTextToCp437, MapsWhatTheCodePageHas) {
  struct Case {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"adding: LIST.TXT (deflated 71%)", "adding: LIST.TXT (deflated 71%)"},
      {"caf\xC3\xA9", "caf\x82"},          // e acute
      {"\xE2\x96\x88", "\xDB"},            // full block
      {"\xE2\x82\xAC 5", "? 5"},           // the euro sign is not in the code page
      {"\xF0\x9F\x98\x80!", "?!"},         // nor an emoji
      {"bad \xFF\xC3 end", "bad ?? end"},  // invalid bytes, cut sequence
      {"\xC3", "?"},                       // cut at the end
      {"\xC0\xAF", "??"},                  // over-long form of "/"
      {"\xED\xA0\x80", "???"},             // a surrogate
      {"\xE2\x98\xBA", "?"},               // a glyph the code page keeps on a control byte
  };
  for (const Case& c : cases) EXPECT_EQ(ChildTextToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace zantoria
