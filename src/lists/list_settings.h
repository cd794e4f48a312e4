// The settings the list writers read, gathered by the driver from the list
// configuration, the bulletin configuration, MakeWild.Dat and the command
// line before the scan starts.
//
// The lists module keeps its own copy so that it never depends on the
// driver's configuration readers.
#ifndef ZANTORIA_LISTS_LIST_SETTINGS_H_
#define ZANTORIA_LISTS_LIST_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>

namespace zantoria {

// How the run walks the database, as far as the lists care.
enum class ListingKind {
  kByArea,         // grouped by area, with area breaks
  kGlobal,         // every file in one alphabetized run, no area breaks
  kRecentUploads,  // grouped by area, only the uploads of the last N days
};

struct ListSettings {
  static constexpr int kColourCodes = 19;

  bool writeAsciiList = true;
  bool writeColourList = false;

  bool oneLineEntries = false;        // short (or long) entries instead of standard ones
  bool extendedDescriptions = false;  // long entries: extended description after the line
  bool listBadFiles = false;
  bool passwordedOnly = false;  // the ASCII list shows only passworded files
  bool listPassworded = false;
  bool topTen = false;
  bool areaTotals = false;
  bool useIncludeFiles = false;     // Ad.Hdr, Ad.Bul, End.Hdr, End.Bul
  bool useAreaHeaderFiles = false;  // <area>.HDR and <area>.bul
  bool abbreviationIndex = true;
  bool replaceDescriptions = false;
  std::string replacementDescription;  // the list writers use up to 75 bytes
  std::string datePicture = "mm/dd/yy";
  char titleFillChar = ' ';  // around area titles of the colour list

  // colour_codes[k - 1] is colour code k ("@0F@" and the like).
  std::array<std::string, kColourCodes> colour_codes;

  std::string bbs_title;  // the BBS name from MakeWild.Dat

  ListingKind listing = ListingKind::kByArea;
  uint16_t recent_days = 0;  // N of a recent-uploads listing

  // Colour code k, 1 to 19; empty for any other k.
  const std::string& ColourCode(int k) const;
};

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_LIST_SETTINGS_H_
