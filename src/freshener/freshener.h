// The file freshener: brings the archived list's own file record up to date.
//
// The archived list that a run makes is itself a file the BBS offers for
// download, with a record in the file database. Once the archive has been
// rebuilt, that record's size, date and time are stale. FreshenArchive
// finds the record by the archive's file name in the list area, measures
// the file in the area's directory, and rewrites the record with the new
// size and today's date and time. Its progress and the run's statistics are
// shown in the " File Freshener " window and, when the run keeps the BBS
// activity log, appended to it. When the record cannot be found the
// operator is told how the list configuration must name the archive.
//
// When freshening is off it shows the time statistics instead. The outcome
// tells the run whether the record was freshened: anything but kFreshened
// and kStatisticsOnly is a failure of the run.
//
// Example (the finish routine, right after archiving):
//   FreshenArchive(settings, figures, areas, db, screen, clock);
#ifndef ZANTORIA_FRESHENER_FRESHENER_H_
#define ZANTORIA_FRESHENER_FRESHENER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/time_statistics.h"
#include "filedb/file_database.h"
#include "platform/clock.h"

namespace zantoria {

// The list configuration's freshening settings.
struct FreshenSettings {
  bool freshenList = false;     // off: only the time statistics are shown
  std::string archivePath;      // DOS name of the archived list
  uint16_t listArea = 0;        // area of the archive's record (0: none named)
  bool activityLog = false;     // append the freshener's lines to the activity log
  std::string activityLogPath;  // DOS name of the activity log
};

// The directory text of a file area as the BBS configuration holds it (with
// or without a trailing backslash; empty when unknown).
using AreaDirectoryLookup = std::function<std::string(int area)>;

// Where a message line for the operator goes (code page 437). Empty: to the
// screen as a message line (Screen::WriteLine).
using MessageLine = std::function<void(std::string_view cp437)>;

// The " File Freshener " window: inner rectangle rows 8-18, columns 12-70,
// in the program's framed window style, filled with blanks in 0x1F. Its
// lines are centred in 50 columns from column 16.
inline constexpr Rect kFreshenerWindow{8, 12, 18, 70};
inline constexpr std::string_view kFreshenerTitle = " File Freshener ";
inline constexpr std::uint8_t kFreshenerFillAttr = 0x1F;
inline constexpr std::uint8_t kFreshenerTextAttr = 0x1F;
inline constexpr std::uint8_t kFreshenerStatisticsAttr = 0x1E;
inline constexpr int kFreshenerTextColumn = 16;
inline constexpr int kFreshenerTextWidth = 50;
inline constexpr int kFreshenerFoundRow = 9;
inline constexpr int kFreshenerInfoRow = 10;
inline constexpr int kFreshenerSizeRow = 11;
inline constexpr int kFreshenerStatisticsRow = 13;  // rows 13 to 15
inline constexpr int kFreshenerUpdatedRow = 17;

// What FreshenArchive did.
enum class FreshenOutcome {
  kStatisticsOnly,  // freshening is off: the time statistics were shown
  kNotFound,        // no record of the archive in the list area
  kUnableToOpen,    // the record was found but the file could not be measured
  kUpdateFailed,    // the update was refused or failed, or the engine's
                    // result is an error after it (the error log says why)
  kFreshened,       // the record now holds the archive's size, today and now
};

// The name looked up for an archive: its file-name part (what follows the
// last backslash, slash or colon), upper-cased.
std::string ArchiveRecordName(std::string_view archive_path);

// The full name of a record's file: the area directory with a backslash
// added unless it is empty or ends in one (or in a colon), then the name.
std::string AreaFileName(std::string_view area_directory, std::string_view name);

// Freshens the record of the archived list as `settings` say, or shows the
// time statistics when freshening is off. `figures` are the run's figures
// for the statistics lines; `area_directory` gives an area's directory. The
// window's pauses (2 or 5 seconds) are skipped when `screen` is headless;
// the database's lock-retry waits always apply. Messages for the operator
// go to `message` (to `screen` as message lines when it is empty).
// REQUIRES: `db` is open; the run was not aborted and the ASCII list was
// written and archived (the finish routine calls this only then).
FreshenOutcome FreshenArchive(const FreshenSettings& settings, const RunFigures& figures,
                              const AreaDirectoryLookup& area_directory, FileDatabase& db, Screen& screen,
                              Clock& clock, const MessageLine& message = {});

}  // namespace zantoria

#endif  // ZANTORIA_FRESHENER_FRESHENER_H_
