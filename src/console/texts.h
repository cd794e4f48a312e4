// Small text helpers of the console (blank filling, centring, numbers).
#ifndef ZANTORIA_CONSOLE_TEXTS_H_
#define ZANTORIA_CONSOLE_TEXTS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zantoria {

// Pads, centres and formats short texts for fixed-width output. Widths count bytes, and a text
// already as wide as asked comes back whole, never cut.
inline std::string PadRightText(std::string_view text, int width) {
  std::string out(text);
  if (static_cast<int>(out.size()) < width) out.append(width - out.size(), ' ');
  return out;
}

inline std::string PadLeftText(std::string_view text, int width) {
  std::string out(text);
  if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
  return out;
}

inline std::string CentreText(std::string_view text, int width) {
  // Returning here also keeps the unsigned subtraction below from wrapping round.
  if (static_cast<int>(text.size()) >= width) return std::string(text);
  std::string out(static_cast<size_t>(width), ' ');
  // An odd blank goes to the right: "abc" in width 6 gets one blank before it and two behind.
  out.replace((width - text.size()) / 2, text.size(), text);
  return out;
}

inline std::string LongText(int64_t value) { return std::to_string(value); }

inline std::string RealText(double value, int width, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return text;
}

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_TEXTS_H_
