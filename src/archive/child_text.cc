#include "archive/child_text.h"

#include "platform/cp437.h"

namespace zantoria {

std::string ChildTextToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    size_t extra;
    char32_t cp;
    char32_t min;  // smallest code point of this length (longer forms are invalid)
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      out.push_back('?');
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= extra && i + k < utf8.size(); ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // A broken sequence: one "?" for its lead byte, then go on with the
      // byte after it.
      out.push_back('?');
      ++i;
      continue;
    }
    auto byte = UnicodeToCp437(cp);
    out.push_back(byte && *byte >= 0x20 ? static_cast<char>(*byte) : '?');
    i += 1 + extra;
  }
  return out;
}

}  // namespace zantoria
