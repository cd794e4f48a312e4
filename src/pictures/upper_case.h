// The upper-case map of the system's code page (437).
//
// "a" to "z" map to "A" to "Z"; bytes 0x80 to 0xA5 map through a 38-entry
// table (accented letters to their capitals or base letters); every other
// byte is unchanged. Linux offers no country-dependent case map for code
// page 437, so the built-in table is always used. Keys of the BBS file
// database are upper-cased with this map, so it must not change.
#ifndef ZANTORIA_PICTURES_UPPER_CASE_H_
#define ZANTORIA_PICTURES_UPPER_CASE_H_

#include <string>
#include <string_view>

namespace zantoria {

// The upper-case form of one code-page byte.
unsigned char UpperCaseByte(unsigned char c);

// Every byte of `text` mapped through UpperCaseByte.
std::string UpperCase(std::string_view text);

}  // namespace zantoria

#endif  // ZANTORIA_PICTURES_UPPER_CASE_H_
