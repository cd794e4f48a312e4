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

// The colour codes of the bulletin configuration, 1 to 19, by what the
// colour list writes each of them in front of.
enum ColourSlot : int {
  kColourHeaderRule = 1,          // the "=" rules of a generated area header
  kColourHeaderTitle = 2,         // the title line, and again after the area name
  kColourHeaderAreaName = 3,      // the area name inside the title
  kColourFileName = 4,            // an entry's file name
  kColourSize = 5,                // the size or kilobyte size
  kColourKilobyteMark = 6,        // the "k" after the kilobyte size
  kColourUploadDate = 7,          // the upload date of a standard entry
  kColourFlag = 8,                // the flag column
  kColourDescription = 9,         // the description
  kColourDownloadsLabel = 10,     // "DwnLds: "
  kColourDownloads = 11,          // the download count
  kColourLastDownloadLabel = 12,  // "LastDL:"
  kColourLastDownload = 13,       // the last-download date
  kColourTotalsRule = 14,         // the "-" rules of the totals
  kColourTotalsFirstLabel = 15,   // the first label of a totals line
  kColourTotalsCount = 16,        // the file count that starts a totals line
  kColourTotalsSecondLabel = 17,  // the second label of a totals line
  kColourTotalsFigure = 18,       // the byte or kilobyte figure of a totals line
  kColourContinuation = 19,       // an extended-description line, after its blanks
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
