/*
 * Builds the same blocks as the plain text list, with colour codes put between the fields. A code
 * takes bytes but no columns on the screen, so it matters whether it is added before or after a
 * text is padded or centred. Codes placed in front of a finished field leave its width alone;
 * codes inside a centred text shift it. The functions keep no state and read the codes from the
 * settings on each call.
 */
#include "lists/colour_layout.h"

#include "lists/ascii_layout.h"
#include "lists/totals_picture.h"
#include "pictures/pictures.h"

namespace zantoria {
namespace {

// Width of the generated area title: 79 visible columns and two codes.
constexpr int kColourTitleWidth = 87;

}  // namespace

std::vector<std::string> ColourHeaderLines(const ListSettings& s, DayNumber today) {
  std::vector<std::string> l;
  l.insert(l.end(), 2, "");
  // The code is inside the centred text, so its four bytes count as width and the title shows two
  // columns left of centre.
  l.push_back(Centre("@0F@" + s.bbs_title, kListWidth));
  l.emplace_back();
  l.push_back(Centre("@0F@" + GeneratedBy() + DateText(s.datePicture, today), kListWidth));
  l.emplace_back();
  l.push_back(Centre("@0B@", kListWidth));
  l.emplace_back();
  // Recent uploads are the one kind with a banner here; a global listing gets the single empty
  // line like the others.
  if (s.listing == ListingKind::kRecentUploads) {
    l.emplace_back();
    l.push_back(Centre("@0A@<<< New Uploads in the Last " + LongToText(s.recent_days) + " Days >>>", kListWidth));
  } else {
    l.emplace_back();
  }
  if (s.abbreviationIndex) {
    l.insert(l.end(), 3, "");
    l.push_back(Centre("@0A@Abbreviation Index", kListWidth));
    l.emplace_back();
    l.push_back(Centre("@0A@" + AbbreviationLegend(s.oneLineEntries), kListWidth));
  }
  return l;
}

std::vector<std::string> ColourAreaTotalsLines(const ListSettings& s, int32_t area_files, int64_t area_bytes) {
  // The written return type matters: with a deduced one the lambda would copy the string on each
  // use. It relies on ColourCode returning a reference to a string that outlives the call.
  auto code = [&s](int k) -> const std::string& { return s.ColourCode(k); };
  std::vector<std::string> l;
  if (s.oneLineEntries) l.emplace_back();
  l.push_back(code(kColourTotalsRule) + RepeatChar('-', kListWidth));
  // The first code stands outside Centre and shifts nothing. The three inside count as text: at
  // four bytes each they make 12 bytes that do not show, so the visible line sits six columns left
  // of centre.
  l.push_back(code(kColourTotalsCount) +
              Centre(LongToText(area_files) + code(kColourTotalsFirstLabel) + " Total Area Files  " +
                         code(kColourTotalsFigure) + PadRight(PictureTotal("###,###,###,###", area_bytes), 17) +
                         code(kColourTotalsSecondLabel) + " Total Area Bytes",
                     kListWidth));
  l.push_back(code(kColourTotalsRule) + RepeatChar('-', kListWidth));
  return l;
}

std::vector<std::string> ColourAreaHeaderLines(const ListSettings& s, std::string_view area_name) {
  auto code = [&s](int k) -> const std::string& { return s.ColourCode(k); };
  // The leading code is outside CentreIn; the two inside are what the wider title allows for: 87 -
  // 2 * 4 = 79 visible columns. The title code is repeated after the name so that the fill on the
  // right gets the colour of the fill on the left.
  return {code(kColourHeaderRule) + RepeatChar('=', kListWidth),
          code(kColourHeaderTitle) + CentreIn(" " + code(kColourHeaderAreaName) + std::string(area_name) +
                                                  code(kColourHeaderTitle) + " ",
                                              s.titleFillChar, kColourTitleWidth),
          code(kColourHeaderRule) + RepeatChar('=', kListWidth)};
}

std::vector<std::string> ColourEndTotalsLines(const ListSettings& s, int32_t area_files, int64_t area_bytes,
                                              int32_t listed_files, double listed_bytes) {
  auto code = [&s](int k) -> const std::string& { return s.ColourCode(k); };
  std::vector<std::string> l;
  if (s.oneLineEntries) l.emplace_back();
  l.push_back(code(kColourTotalsRule) + RepeatChar('-', kListWidth));
  // Each field is padded before its code is put in front, so the visible columns stay 13 + 2 + 20
  // + 19 on both lines.
  l.push_back(code(kColourTotalsCount) + PadLeft(LongToText(area_files), 13) + "  " +
              code(kColourTotalsFirstLabel) + PadRight("Total Area Files", 20) + code(kColourTotalsFigure) +
              PadLeft(PictureTotal("###,###,###,###,###", area_bytes), 19) + code(kColourTotalsSecondLabel) +
              "  Total Area Bytes");
  l.push_back(code(kColourTotalsCount) + PadLeft(LongToText(listed_files), 13) + "  " +
              code(kColourTotalsFirstLabel) + PadRight("Total Listed Files ", 20) + code(kColourTotalsFigure) +
              PadLeft(PictureReal("###,###,###,###.##", listed_bytes / 1000), 19) +
              code(kColourTotalsSecondLabel) + "  Total Listed KiloBytes");
  l.push_back(code(kColourTotalsRule) + RepeatChar('-', kListWidth));
  return l;
}

}  // namespace zantoria
