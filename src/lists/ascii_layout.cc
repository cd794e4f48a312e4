/*
 * Builds the fixed lines around the entries of the plain text list. Each function returns its
 * lines in order, without line ends, and keeps no state, so the caller decides when a block is due
 * and supplies the counts. An empty string in a result is an empty line of the list, so adding or
 * dropping one moves everything below it.
 */
#include "lists/ascii_layout.h"

#include "lists/totals_picture.h"
#include "pictures/pictures.h"

namespace zantoria {

// The mark and letters must match what FlagLetter returns for the same setting: "-" for one-line
// entries, "|" for standard ones.
std::string AbbreviationLegend(bool one_line_entries) {
  return std::string("[ ") + (one_line_entries ? "-" : "|") +
         " = NoFlag , B = Bad File , F = Free File , P = Passworded , O = Offline ]";
}

std::vector<std::string> AsciiHeaderLines(const ListSettings& s, DayNumber today) {
  std::vector<std::string> l;
  l.insert(l.end(), 2, "");
  l.push_back(Centre(s.bbsTitle, kListWidth));
  l.emplace_back();
  l.push_back(Centre(std::string(kGeneratedBy) + DateText(s.datePicture, today), kListWidth));
  l.emplace_back();
  l.push_back(Centre("", kListWidth));
  l.emplace_back();
  if (s.listing == ListingKind::kGlobal) {
    l.emplace_back();
    l.push_back(Centre("<<< Alphabetized Listing of All Files >>>", kListWidth));
  } else {
    l.emplace_back();
  }
  // A run has one listing kind, so at most one of the two banners appears. A kind without its
  // banner still gets one empty line from each test: ten lines in all when the abbreviation index
  // is off, eleven for recent uploads.
  if (s.listing == ListingKind::kRecentUploads) {
    l.emplace_back();
    l.push_back(Centre("<<< New Uploads in the Last " + LongToText(s.recentDays) + " Days >>>",
                       kListWidth));
  } else {
    l.emplace_back();
  }
  if (s.abbreviationIndex) {
    l.insert(l.end(), 3, "");
    l.push_back(Centre("Abbreviation Index", kListWidth));
    l.emplace_back();
    l.push_back(Centre(AbbreviationLegend(s.oneLineEntries), kListWidth));
  }
  if (s.listing == ListingKind::kGlobal) {
    l.emplace_back();
    l.push_back(RepeatChar('-', 78));
    l.insert(l.end(), 2, "");
  }
  return l;
}

std::vector<std::string> AsciiAreaTotalsLines(const ListSettings& s, int32_t area_files,
                                              int64_t area_bytes) {
  std::vector<std::string> l;
  if (s.oneLineEntries) l.emplace_back();  // standard entries end with an empty line already
  l.push_back(RepeatChar('-', kListWidth));
  l.push_back(Centre(LongToText(area_files) + " Total Area Files  " +
                         PadRight(PictureTotal("###,###,###,###", area_bytes), 17) +
                         " Total Area Bytes",
                     kListWidth));
  l.push_back(RepeatChar('-', kListWidth));
  return l;
}

std::vector<std::string> AsciiAreaHeaderLines(const ListSettings& s, std::string_view area_name) {
  // The blanks around the name keep it apart from the fill character on both sides.
  return {RepeatChar('=', kListWidth),
          CentreIn(" " + std::string(area_name) + " ", s.titleFillChar, kListWidth),
          RepeatChar('=', kListWidth)};
}

std::vector<std::string> AsciiEndTotalsLines(const ListSettings& s, int32_t area_files,
                                             int64_t area_bytes, int32_t listed_files,
                                             double listed_bytes) {
  std::vector<std::string> l;
  if (s.oneLineEntries) l.emplace_back();
  l.push_back(RepeatChar('-', kListWidth));
  // Both totals lines use the same widths, 13 + 2 + 20 + 19, so the figures end in column 54 on
  // each. The second label carries a blank of its own, but the padding to 20 absorbs it.
  l.push_back(PadLeft(LongToText(area_files), 13) + "  " + PadRight("Total Area Files", 20) +
              PadLeft(PictureTotal("###,###,###,###,###", area_bytes), 19) + "  Total Area Bytes");
  // A kilobyte is 1000 bytes here, while the entries' size_in_kb divides by 1024: 1,536,000 listed
  // bytes give 1536.00.
  l.push_back(PadLeft(LongToText(listed_files), 13) + "  " + PadRight("Total Listed Files ", 20) +
              PadLeft(PictureReal("###,###,###,###.##", listed_bytes / 1000), 19) +
              "  Listed KiloBytes");
  l.push_back(RepeatChar('-', kListWidth));
  return l;
}

}  // namespace zantoria
