/*
 * Cuts configuration lines into words and turns digit texts into 32-bit numbers, keeping no state
 * between calls. ReadNumber picks the base from suffix or prefix and leaves the digits to
 * ReadDigits.
 */
#include "driver/config_text.h"

namespace zantoria {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits of `text` in `base` (10 or 16); nullopt when empty, when a byte is
// not a digit, or when the value does not fit 32 bits.
std::optional<uint32_t> ReadDigits(std::string_view text, uint32_t base) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    // In base 10 an "A" has value 10 and is refused here.
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<uint32_t>(digit);
    // Testing after every digit keeps the 64-bit product from wrapping, however long the text.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    // Separator runs yield no empty words: "a,,b " gives two.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string WordOf(std::string_view line, size_t n) {
  std::vector<std::string> words = SplitWords(line);
  if (n == 0 || n > words.size()) return {};
  return words[n - 1];
}

std::string TrimRightWhite(std::string_view text) {
  // The unsigned cast keeps bytes from 0x80 up from comparing as negative and being trimmed.
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return std::string(text.substr(0, end));
}

std::optional<uint32_t> ReadNumber(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // The suffix is tested first, so "0x10h" fails on its "x".
  if (text.back() == 'H' || text.back() == 'h') return ReadDigits(text.substr(0, text.size() - 1), 16);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ReadDigits(text.substr(2), 16);
  }
  return ReadDigits(text, 10);
}

// Trailing blanks are not dropped: "12 " gives 0.
uint32_t ReadDecimalOrZero(std::string_view text) { return ReadDigits(text, 10).value_or(0); }

}  // namespace zantoria
