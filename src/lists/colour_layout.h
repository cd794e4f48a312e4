// The lines of the colour list around its entries: the bulletin header,
// the totals of an area left behind, a generated area header and the end
// totals. Include files are added by the writer.
//
// Colour codes inside a centred text count as text, so the visible text
// sits two columns left of centre for each code it carries; the area title
// is centred in 87 columns so that with its two codes it spans 79 visible
// columns. The header uses the fixed codes "@0F@", "@0B@" and "@0A@"; the
// rest use the bulletin configuration's codes 1 to 3 and 14 to 18.
#ifndef ZANTORIA_LISTS_COLOUR_LAYOUT_H_
#define ZANTORIA_LISTS_COLOUR_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lists/list_settings.h"
#include "pictures/calendar.h"

namespace zantoria {

// The line the colour list ends with when no footer file is copied.
inline constexpr std::string_view kPauseLine = "@PAUSE@";

// The header written before the scan (after the driver's "@CLS@" line),
// without "Ad.Bul".
std::vector<std::string> ColourHeaderLines(const ListSettings& s, DayNumber today);

// The totals of the area being left at an area break.
std::vector<std::string> ColourAreaTotalsLines(const ListSettings& s, int32_t area_files, int64_t area_bytes);

// A generated area header: the area name between two rules of "=".
std::vector<std::string> ColourAreaHeaderLines(const ListSettings& s, std::string_view area_name);

// The end totals.
std::vector<std::string> ColourEndTotalsLines(const ListSettings& s, int32_t area_files, int64_t area_bytes,
                                              int32_t listed_files, double listed_bytes);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_COLOUR_LAYOUT_H_
