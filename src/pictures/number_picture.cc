#include "pictures/number_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "pictures/text_fields.h"

namespace zantoria {
namespace {

constexpr int kMaxDecimals = 40;

// printf's "%.*f": exact decimal rounding of the binary value, halves to even.
std::string PrintFixed(double value, int decimals) {
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string out(static_cast<std::size_t>(length), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
  return out;
}

// `value` with `decimals` decimals, rounded to nearest; a value exactly
// half-way between two results goes away from zero (2.5 gives 3, 0.125 with
// two decimals gives 0.13), as people reading the lists expect.
std::string FixedPoint(double value, int decimals) {
  // A whole number (every count and size in the lists) needs no rounding:
  // its digits and as many zeros as there are decimals.
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  if (value != 0 && std::fabs(value) < kExactWhole && std::trunc(value) == value) {
    std::string out = std::to_string(static_cast<long long>(value));
    if (decimals > 0) {
      out += '.';
      out.append(static_cast<std::size_t>(decimals), '0');
    }
    return out;
  }
  const std::string one_more = PrintFixed(value, decimals + 1);
  if (one_more.back() == '5') {
    // Perhaps an exact half: look at the value's full decimal expansion
    // (a double has at most 1074 binary, hence decimal, fraction digits).
    const std::string exact = PrintFixed(value, 1100);
    const std::size_t five = exact.find('.') + 1 + static_cast<std::size_t>(decimals);
    if (exact[five] == '5' && exact.find_first_not_of('0', five + 1) == std::string::npos) {
      value = std::nextafter(
          value, value < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
  }
  return PrintFixed(value, decimals);
}

bool IsPictureChar(char c) {
  return c == '#' || c == '@' || c == '*' || c == '$' || c == '-' || c == '+' || c == ',' || c == '.';
}

bool IsDigitPosition(char c) { return c == '#' || c == '@' || c == '*' || c == '$'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a "+" or "-" position shows for the value's sign.
char SignByte(char position, bool negative) {
  if (negative) return '-';
  return position == '+' ? '+' : ' ';
}

// Renders `magnitude` (with the sign `negative`) through the first field of
// `mask`. With `whole`, the field has no decimal places: its decimal
// position lies just past its end, so every "," and "." is a separator.
std::string RenderPicture(std::string_view mask_in, double magnitude, bool negative, bool whole) {
  std::string out(mask_in.substr(0, kMaxTextLength));
  const std::size_t begin = std::find_if(out.begin(), out.end(), IsPictureChar) - out.begin();
  if (begin == out.size()) return out;  // empty, or no picture character at all
  const std::size_t end = std::find_if_not(out.begin() + begin, out.end(), IsPictureChar) - out.begin();

  char fill = ' ';
  bool floating_dollar = false;
  bool sign_positions = false;
  std::size_t decimal = std::string::npos;  // index of the decimal position
  for (std::size_t i = begin; i < end; ++i) {
    switch (out[i]) {
      case '*':
        fill = '*';
        break;
      case '@':
        fill = '0';
        break;
      case '$':
        floating_dollar = true;
        break;
      case '+':
      case '-':
        sign_positions = true;
        break;
      case ',':
      case '.':
        decimal = i;
        break;
      default:
        break;
    }
  }
  if (whole) decimal = end;
  if (fill == '0') floating_dollar = false;

  int digits = 0;
  int places = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!IsDigitPosition(out[i])) continue;
    ++digits;
    if (decimal != std::string::npos && i > decimal) ++places;
  }
  if (places > 0) ++digits;  // the decimal point

  const bool auto_minus = negative && !sign_positions;
  std::size_t extras = floating_dollar ? 1 : 0;
  if (auto_minus && fill == ' ') ++extras;

  std::string s = std::isfinite(magnitude) ? RealToText(magnitude, digits, places) : "";
  const std::size_t blanks = s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' ');

  // A negative number in a "*" or "@" field without a sign position has
  // nowhere to show its "-"; it is shown as not fitting rather than as its
  // magnitude.
  const bool sign_lost = auto_minus && fill != ' ';
  if (s.empty() || s.size() > static_cast<std::size_t>(digits) || blanks < extras || sign_lost) {
    for (std::size_t i = begin; i < end; ++i) {
      if (IsDigitPosition(out[i])) {
        out[i] = '*';
      } else if (out[i] == '+' || out[i] == '-') {
        out[i] = SignByte(out[i], negative);
      }
    }
    return out;
  }

  std::fill(s.begin(), s.begin() + blanks, fill);
  std::size_t sign_at = blanks;
  if (floating_dollar) s[--sign_at] = '$';
  if (auto_minus) s[--sign_at] = '-';

  // Fill the field from the right, taking bytes of S from its right; S's
  // decimal point is skipped, the mask has its own.
  std::size_t left = s.size();  // bytes of S not yet taken
  auto take = [&]() {
    while (left > 0 && s[left - 1] == '.') --left;
    return left > 0 ? s[--left] : fill;
  };
  for (std::size_t i = end; i-- > begin;) {
    const char c = out[i];
    if (IsDigitPosition(c)) {
      out[i] = take();
    } else if (c == '+' || c == '-') {
      out[i] = SignByte(c, negative);
    } else if (i < decimal && std::none_of(s.begin(), s.begin() + left, IsDigit)) {
      out[i] = take();  // a separator with no digit left of it
    }
  }
  return out;
}

// The common whole-number field of "#" digit positions and "," or "."
// separators (the lists' "#,###,###"), rendered into `out` (the mask) the
// way RenderPicture renders it, without its temporary texts: the lists
// format every file's size through such a field. False, leaving `out`
// alone, when the field holds any other picture character.
bool RenderPlainWhole(std::string& out, int32_t value) {
  const std::size_t begin = std::find_if(out.begin(), out.end(), IsPictureChar) - out.begin();
  if (begin == out.size()) return true;
  const std::size_t end = std::find_if_not(out.begin() + begin, out.end(), IsPictureChar) - out.begin();
  std::size_t digits = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = out[i];
    if (c == '#') {
      ++digits;
    } else if (c != ',' && c != '.') {
      return false;
    }
  }
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char number[10];
  std::size_t n = 0;
  do {
    number[sizeof number - 1 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n > digits || (negative && n == digits)) {
    for (std::size_t i = begin; i < end; ++i) {
      if (out[i] == '#') out[i] = '*';
    }
    return true;
  }
  // S as RenderPicture builds it: blanks, a "-" for a negative number, the
  // digits; it is taken from the right into the digit positions, and into a
  // separator once no digit is left in it.
  char shown[kMaxTextLength];
  std::fill(shown, shown + digits - n, ' ');
  std::copy(number + sizeof number - n, number + sizeof number, shown + digits - n);
  if (negative) shown[digits - n - 1] = '-';
  std::size_t left = digits;
  const std::size_t first_digit = digits - n;
  for (std::size_t i = end; i-- > begin;) {
    if (out[i] == '#' || left <= first_digit) out[i] = left > 0 ? shown[--left] : ' ';
  }
  return true;
}

}  // namespace

std::string LongToText(int32_t value) { return std::to_string(value); }

std::string RealToText(double value, int width, int decimals) {
  std::string text;
  if (std::isnan(value)) {
    text = "nan";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-inf" : "inf";
  } else {
    text = FixedPoint(value, std::clamp(decimals, 0, kMaxDecimals));
  }
  return PadLeft(text, width);
}

std::string PictureLong(std::string_view mask, int32_t value) {
  std::string out(mask.substr(0, kMaxTextLength));
  if (RenderPlainWhole(out, value)) return out;
  const double magnitude = std::fabs(static_cast<double>(value));
  return RenderPicture(mask, magnitude, value < 0, /*whole=*/true);
}

std::string PictureReal(std::string_view mask, double value) {
  return RenderPicture(mask, std::fabs(value), value < 0, /*whole=*/false);
}

}  // namespace zantoria
