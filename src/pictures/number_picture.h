// Numbers as text: plain decimal and fixed-point forms, and rendering through
// a picture mask such as "#,###,###" or "###,###,###,###.##".
//
// Mask bytes "#@*$-+,." are picture characters; every other byte is copied
// unchanged, and the result always has the mask's length. Only the first run
// of picture characters (the field) is filled:
//   "#"  a digit position, blank before the number
//   "*"  a digit position; the field is filled with "*" before the number
//   "@"  a digit position; the field is filled with "0" before the number
//   "$"  a digit position; a "$" floats just in front of the number
//   "+"  shows "+" or "-" by the sign; "-" shows a blank or "-"
//   ","  "."  the last of them in the field is the decimal position (for
//        PictureReal); any other is shown only between digits
// Without "+" or "-" in the field a negative number shows "-" just before its
// first digit. A number that does not fit shows "*" in every digit position.
#ifndef ZANTORIA_PICTURES_NUMBER_PICTURE_H_
#define ZANTORIA_PICTURES_NUMBER_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zantoria {

// The decimal digits of `value`, with a leading "-" when negative.
std::string LongToText(int32_t value);

// `value` in fixed-point notation with exactly `decimals` decimals (no point
// for 0), rounded to nearest with halves away from zero, right-justified in
// `width` bytes (width 0: no blanks). Never cut. Negative widths or decimals
// count as 0; at most 40 decimals are shown. A value that is not finite gives
// "nan", "inf" or "-inf".
std::string RealToText(double value, int width, int decimals);

// `value` rendered through `mask` as a whole number: the field has no
// decimal places, whatever text follows it. A mask longer than 255 bytes is
// cut to 255 first.
std::string PictureLong(std::string_view mask, int32_t value);

// `value` rendered through `mask` with the decimals that follow the field's
// decimal position. A mask longer than 255 bytes is cut to 255 first.
std::string PictureReal(std::string_view mask, double value);

}  // namespace zantoria

#endif  // ZANTORIA_PICTURES_NUMBER_PICTURE_H_
