#include "pictures/upper_case.h"

namespace zantoria {
namespace {

// Capitals of 0x80 .. 0xA5, in order.
constexpr unsigned char kHighCapitals[38] = {0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45,
                                             0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F,
                                             0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D,
                                             0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5};

}  // namespace

unsigned char UpperCaseByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0x80 && c <= 0xA5) return kHighCapitals[c - 0x80];
  return c;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(UpperCaseByte(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace zantoria
