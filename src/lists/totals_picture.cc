#include "lists/totals_picture.h"

#include "pictures/number_picture.h"
#include "pictures/text_fields.h"

namespace zantoria {

std::string PictureTotal(std::string_view mask, int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    return PictureLong(mask, static_cast<int32_t>(value));
  }
  // A point after the field makes every digit position a whole-number
  // position, as PictureLong does; doubles hold these totals exactly.
  if (mask.empty() || mask.size() >= static_cast<size_t>(kMaxTextLength)) {
    return PictureLong(mask, value < 0 ? INT32_MIN : INT32_MAX);
  }
  std::string out = PictureReal(std::string(mask) + ".", static_cast<double>(value));
  out.pop_back();
  return out;
}

}  // namespace zantoria
