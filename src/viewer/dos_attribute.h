// The text attribute a colour code selects, as the DOS text screen shows it:
// one byte, background in the high nibble and foreground in the low one
// (see docs/colour-view.md). A background nibble of 8 to F means blinking
// text on background nibble - 8, which is how the DOS text screen reads it
// with blinking enabled, the BIOS's default.
#ifndef ZANTORIA_VIEWER_DOS_ATTRIBUTE_H_
#define ZANTORIA_VIEWER_DOS_ATTRIBUTE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zantoria {

// Light grey on black: the screen's colours before the first code.
inline constexpr uint8_t kDefaultAttribute = 0x07;

struct DosAttribute {
  uint8_t value = kDefaultAttribute;

  int Foreground() const { return value & 0x0F; }
  // 0 to 7: the high bit is the blink bit.
  int Background() const { return (value >> 4) & 0x07; }
  bool Blink() const { return (value & 0x80) != 0; }
  bool operator==(const DosAttribute&) const = default;
};

// The 16 colours of the DOS text screen as "#RRGGBB".
// REQUIRES: 0 <= colour < 16.
std::string_view DosColourHex(int colour);

// The ANSI (ECMA-48) escape sequence that selects `attr` on a terminal with
// 16 colours: reset, foreground 30-37 or 90-97, background 40-47, and 5
// (blink) for a blinking attribute.
std::string_view AnsiSelect(DosAttribute attr);

// The ANSI sequence that puts the terminal back to its own colours.
inline constexpr std::string_view kAnsiReset = "\x1b[0m";

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_DOS_ATTRIBUTE_H_
