/*
 * Looks up 1-based colour codes in a 0-based array, 19 at index 18.
 */
#include "lists/list_settings.h"

namespace zantoria {

const std::string& ListSettings::ColourCode(int k) const {
  static const std::string kNone;
  if (k < 1 || k > kColourCodes) return kNone;
  return colour_codes[static_cast<size_t>(k - 1)];
}

}  // namespace zantoria
