// Byte totals rendered through a whole-number picture.
//
// The totals of an area or a run can pass what a signed 32-bit number
// holds (a few large files are enough), so they are kept as 64-bit
// numbers and rendered here: the same result as PictureLong for every
// 32-bit value, and the true figure beyond that as long as the mask has
// the digit positions for it.
#ifndef ZANTORIA_LISTS_TOTALS_PICTURE_H_
#define ZANTORIA_LISTS_TOTALS_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zantoria {

// `value` through `mask` as a whole number (see PictureLong).
std::string PictureTotal(std::string_view mask, int64_t value);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_TOTALS_PICTURE_H_
