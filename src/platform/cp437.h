// Code page 437, the character set of every text the BBS reads and writes.
//
// Files keep the raw bytes. Whatever reaches a terminal or standard output
// is translated to UTF-8 here, byte by byte through the code page's glyphs,
// so that no raw control byte ever reaches the terminal: bytes 0x01-0x1F and
// 0x7F are shown as their code-page glyphs (0x01 is U+263A), 0x00 as a blank.
#ifndef ZANTORIA_PLATFORM_CP437_H_
#define ZANTORIA_PLATFORM_CP437_H_

#include <optional>
#include <string>
#include <string_view>

namespace zantoria {

// The Unicode code point shown for code-page byte `c` (never a control
// character: 0x00 gives U+0020).
char32_t Cp437ToUnicode(unsigned char c);

// The code-page byte for code point `cp`, if the code page has it. The
// control characters U+0001..U+001F and U+007F map to themselves, so text
// with line breaks or tabs converts both ways.
std::optional<unsigned char> UnicodeToCp437(char32_t cp);

// `text` (code-page bytes) as UTF-8 for display.
std::string Cp437ToUtf8(std::string_view text);

// `utf8` as code-page bytes; nullopt when it is not valid UTF-8 or holds a
// character that the code page lacks.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// Appends the UTF-8 form of code point `cp` to `out`.
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_CP437_H_
