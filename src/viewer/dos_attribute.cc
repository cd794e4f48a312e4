#include "viewer/dos_attribute.h"

#include <array>

namespace zantoria {
namespace {

// The palette of the VGA text screen, in the DOS order of colours.
constexpr std::string_view kPaletteHex[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// DOS orders the colours blue, green, red by bit (1, 2, 4); ANSI orders
// them red, green, blue. Index: DOS colour 0-7, value: ANSI colour 0-7.
constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string_view DosColourHex(int colour) { return kPaletteHex[colour & 0x0F]; }

std::string_view AnsiSelect(DosAttribute attr) {
  // Made once for all 256 attributes: the viewer selects a colour several
  // times a line.
  static const auto* table = [] {
    auto* t = new std::array<std::string, 256>();
    for (int v = 0; v < 256; ++v) {
      DosAttribute a{static_cast<uint8_t>(v)};
      int fg = a.Foreground();
      int fg_code = (fg < 8 ? 30 : 90) + kDosToAnsi[fg & 7];
      int bg_code = 40 + kDosToAnsi[a.Background()];
      std::string& s = (*t)[v];
      s = "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code);
      if (a.Blink()) s += ";5";
      s += "m";
    }
    return t;
  }();
  return (*table)[attr.value];
}

}  // namespace zantoria
