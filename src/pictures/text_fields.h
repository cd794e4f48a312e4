// Text field primitives: filling a text to a width, centring, trimming,
// squeezing and wrapping it.
//
// Every list line is assembled from fields built with these, so their exact
// byte results fix the column layout of the output files. Texts are byte
// strings in code page 437; a blank is 0x20 and a white byte is any byte of
// 0x20 or below. A field is never wider than kMaxTextLength: widths, counts
// and margins above it are taken as kMaxTextLength. A text passed in longer
// than a width is returned whole, never cut.
#ifndef ZANTORIA_PICTURES_TEXT_FIELDS_H_
#define ZANTORIA_PICTURES_TEXT_FIELDS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zantoria {

// The longest text the system's records, lines and fields hold.
inline constexpr int kMaxTextLength = 255;

// `byte` repeated `count` times (count 0 or below: the empty text).
std::string RepeatChar(char byte, int count);

// `text` followed by blanks up to `width` bytes; a text of at least `width`
// bytes is returned unchanged.
std::string PadRight(std::string_view text, int width);

// Blanks followed by `text` up to `width` bytes; never cuts.
std::string PadLeft(std::string_view text, int width);

// `text` centred in `width` bytes of `fill`: the left fill is
// (width - length) / 2 bytes and the right fill takes the odd byte. A text of
// at least `width` bytes is returned unchanged.
std::string CentreIn(std::string_view text, char fill, int width);

// CentreIn with the blank as fill byte.
std::string Centre(std::string_view text, int width);

// `text` without its trailing white bytes.
std::string TrimRight(std::string_view text);
// The same, as a part of `text`.
std::string_view TrimmedRight(std::string_view text);

// `text` without its leading and trailing white bytes.
std::string TrimBoth(std::string_view text);

// `text` with every run of two or more blanks reduced to one blank (only the
// blank itself; other white bytes are kept).
std::string SqueezeBlanks(std::string_view text);

// The result of WrapAt.
struct WrappedText {
  std::string head;  // what fits the margin (blank-filled to it when padding)
  std::string rest;  // from the first non-blank byte after the head; not wrapped again
};

// Splits `text` at a word boundary so that the head fits `margin` columns.
// A word ending exactly at the margin stays in the head; a text with no
// usable blank is cut hard at the margin. With `pad`, a head shorter than the
// margin is filled with blanks up to it. Margins below 1 are taken as 1.
WrappedText WrapAt(std::string_view text, int margin, bool pad);

// Where WrapAt splits `text`, for callers that build their lines in place:
// the head is text[0, head) (before any padding), the rest starts at
// text[rest].
struct WrapPoint {
  std::size_t head = 0;
  std::size_t rest = 0;
};
WrapPoint WrapSplit(std::string_view text, int margin);

}  // namespace zantoria

#endif  // ZANTORIA_PICTURES_TEXT_FIELDS_H_
