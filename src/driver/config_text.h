// The text rules shared by the configuration files.
//
// The configuration files are positional: a setting's meaning is its line
// number. Within a line, a word is a run of bytes other than blank and
// comma; keywords are compared after upper-casing; numbers are read by the
// number reader below. Lines are code-page-437 bytes of at most 255.
#ifndef ZANTORIA_DRIVER_CONFIG_TEXT_H_
#define ZANTORIA_DRIVER_CONFIG_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

// The words of `line`, in order (separators are blank and comma).
std::vector<std::string> SplitWords(std::string_view line);

// Word `n` of `line`, counting from 1; empty when the line has fewer words.
std::string WordOf(std::string_view line, size_t n);

// `text` without its trailing white bytes (blank and control bytes, that is
// every byte up to 0x20).
std::string TrimRightWhite(std::string_view text);

// The number reader. Trailing blanks are ignored; a final "H" (either case)
// makes the rest a hexadecimal number; a leading "0x" (either case of x)
// makes the rest hexadecimal; otherwise the text must be decimal digits.
// Anything else, an empty rest, or a value above 0xFFFFFFFF is not a number.
std::optional<uint32_t> ReadNumber(std::string_view text);

// An area number as the selection lines write it: decimal digits only; an
// empty or non-numeric text, or one too large for 32 bits, reads as 0.
uint32_t ReadDecimalOrZero(std::string_view text);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_CONFIG_TEXT_H_
