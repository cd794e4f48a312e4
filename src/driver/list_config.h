// The list configuration file: what one run lists and where it writes.
//
// A plain text file of 23 positional lines, named on the command line.
// ReadListConfig fills ListConfig, reads MakeWild.Dat as soon as line 1
// has named the BBS directory, sets the area table's marks from lines 7
// and 22, and checks the paths it can check. An unusable line stops the
// run with its message (exit code 2); every other line is taken whatever
// it holds, an unknown value turning its setting off.
#ifndef ZANTORIA_DRIVER_LIST_CONFIG_H_
#define ZANTORIA_DRIVER_LIST_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/area_table.h"
#include "driver/bbs_config.h"
#include "driver/message_sink.h"
#include "driver/outcome.h"

namespace zantoria {

// The settings, one per line of the file. The start values are the ones
// the run presets before reading.
struct ListConfig {
  std::string bbsDir;                    // line 1, upper-cased: holds MakeWild.Dat, FileArea.Dat
  std::string asciiListPath;             // line 2: full name of the ASCII list
  std::string listBaseName;              // line 2: file name without directory and extension
  std::string archivePath;               // line 3: full name of the archived list
  uint16_t listArea = 0;                 // area of the last AREA line among lines 2 and 3
  std::string archiverCommand;           // line 4, as written
  bool archiveEnabled = false;           // line 4 is not NONE
  std::string archiverTail;              // line 5, as written
  char titleFillChar = ' ';              // line 6: first character (blank when empty)
  bool oneLineEntries = false;           // line 8: S or L
  bool extendedDescriptions = false;     // line 8: L
  bool freshenList = false;              // line 9
  bool useAreaHeaderFiles = false;       // line 10
  bool areaTotals = false;               // line 11
  bool topTen = false;                   // line 12
  bool useIncludeFiles = false;          // line 13
  bool activityLog = false;              // line 14, word 1 Y
  std::string activityLogPath;           // line 14: bbsDir\Activity.<word 2>
  bool eraseListAfterArchive = false;    // line 15
  bool passwordedOnly = false;           // line 16 PW-ONLY
  bool listPassworded = false;           // line 16 Y
  bool listBadFiles = false;             // line 17
  bool abbreviationIndex = true;         // line 18
  bool writeColourList = false;          // line 19 BULL or BOTH
  bool writeAsciiList = true;            // line 19 anything but BULL
  std::string bulletinConfigPath;        // line 19, word 2 as written
  bool replaceDescriptions = false;      // line 20 starts with Y
  std::string replacementDescription;    // line 21, as written
  std::string datePicture = "mm/dd/yy";  // line 23, at most 20 characters
};

// The name under which MakeWild.Dat is looked for: `bbs_dir`, a backslash
// added, "MakeWild.Dat", cut to 80 characters.
std::string BbsConfigName(std::string_view bbs_dir);

// The name of FileArea.Dat in `bbs_dir`.
std::string FileAreaName(std::string_view bbs_dir);

// Reads the list configuration file `name` (a DOS name) into `config`,
// `bbs` and the marks of `areas`, writing its progress and error lines to
// `sink`. A stop carries the exit code kExitConfiguration.
Outcome ReadListConfig(std::string_view name, ListConfig& config, AreaTable& areas, BbsConfig& bbs,
                       MessageSink& sink);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_LIST_CONFIG_H_
