// The time statistics of a finished run: how many files were listed, how
// long the run took and how many files per second that makes, shown in a
// framed window for 10 seconds and, when the run keeps the BBS activity
// log, appended to it.
//
// The finish routine shows them when only the colour list is written; the
// file freshener shows them in place of freshening, and writes the same
// lines itself (ActivityLogLines, StatisticsLines) when it freshens.
#ifndef ZANTORIA_CONSOLE_TIME_STATISTICS_H_
#define ZANTORIA_CONSOLE_TIME_STATISTICS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/status_screen.h"
#include "pictures/calendar.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace zantoria {

// What the statistics report.
struct RunFigures {
  int32_t listed_files = 0;  // files listed in the run
  int32_t record_count = 0;  // records in the file database
  Elapsed elapsed;           // real time the run took
};

// The elapsed time as the statistics show it: a run that took no time at all
// counts as one second, so that it has an average. Any other time is shown
// as it is.
Elapsed ShownElapsed(const Elapsed& elapsed);

// Files per second over ShownElapsed, with two decimals and no blanks.
std::string AverageText(const RunFigures& figures);

// The three lines of the window (rows 14 to 16), not yet centred.
std::array<std::string, 3> StatisticsLines(const RunFigures& figures);

// The four lines the run appends to the activity log; `now` is the time of
// day they are written at.
std::array<std::string, 4> ActivityLogLines(const RunFigures& figures, SecondsOfDay now);

// Opens the activity log `path` (a DOS name) for appending into `log`. A
// log that does not exist yet is first created holding one line made of a
// single blank. False when it cannot be opened.
bool OpenActivityLog(std::string_view path, TextWriter& log);

// Where the statistics go.
struct StatisticsOutput {
  bool activity_log = false;      // append them to the activity log
  std::string activity_log_path;  // DOS name of the activity log
};

// Appends the statistics to the activity log when asked to (a log that
// cannot be written is passed over), then shows the " Time Statistics "
// window for 10 seconds (not waited for when the screen is headless) and
// closes it.
void showTimeStatistics(Screen& screen, Clock& clock, const RunFigures& figures, const StatisticsOutput& output);

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_TIME_STATISTICS_H_
