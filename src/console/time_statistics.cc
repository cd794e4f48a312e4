/*
 * Turns the figures of a run into report lines, then logs and displays them. Both sets of lines
 * take their time and average through ShownElapsed, so the log and the window agree.
 * showTimeStatistics finishes with the log before it opens the window.
 */
#include "console/time_statistics.h"

#include "pictures/date_time_picture.h"
#include "pictures/number_picture.h"
#include "pictures/text_fields.h"
#include "platform/files.h"
#include "platform/today.h"

namespace zantoria {
namespace {

constexpr int64_t kShowMs = 10'000;

// Hours as plain decimal (a run can outlast the 32-bit picture only in
// theory; std::to_string has no such limit).
std::string HoursText(int64_t hours) { return std::to_string(hours); }

}  // namespace

Elapsed ShownElapsed(const Elapsed& elapsed) {
  Elapsed shown = elapsed;
  // Replacing a zero or negative time by one second also keeps the division in AverageText from
  // having a zero divisor.
  if (shown.total_seconds() <= 0) {
    shown = Elapsed{};
    shown.seconds = 1;
  }
  return shown;
}

std::string AverageText(const RunFigures& figures) {
  // 150 files in 60 seconds give 2.5; the cast makes this a real division, not one that drops the
  // fraction.
  double average = static_cast<double>(figures.listed_files) / ShownElapsed(figures.elapsed).total_seconds();
  return RealToText(average, 0, 2);
}

std::array<std::string, 3> StatisticsLines(const RunFigures& figures) {
  Elapsed e = ShownElapsed(figures.elapsed);
  return {
      "Processed " + LongToText(figures.listed_files) + " of " + LongToText(figures.record_count) + " files.",
      "Time Elapsed : " + HoursText(e.hours) + " : Hours  " + LongToText(e.minutes) + " : Minutes  " +
          LongToText(e.seconds) + " : Seconds",
      "Averaged " + AverageText(figures) + " files per second.",
  };
}

std::array<std::string, 4> ActivityLogLines(const RunFigures& figures, SecondsOfDay now) {
  Elapsed e = ShownElapsed(figures.elapsed);
  const std::string indent(8, ' ');
  return {
      TimeText("hh:mm", now) + " Zantoria - Generating File List ",
      indent + "Processed " + LongToText(figures.listed_files) + " of " + LongToText(figures.record_count) +
          " files.",
      indent + "Time Elapsed : " + HoursText(e.hours) + " : Hrs  " + LongToText(e.minutes) + " : Mins  " +
          LongToText(e.seconds) + " : Secs",
      indent + "Averaged " + AverageText(figures) + " files per second.",
  };
}

bool OpenActivityLog(std::string_view path, TextWriter& log) {
  // A failed creation is not reported here, because the OpenAppend below decides the result either
  // way.
  if (!FileExists(path)) {
    TextWriter create;
    if (create.Create(path)) {
      create.WriteLine(" ");
      create.Close();
    }
  }
  return log.OpenAppend(path);
}

void showTimeStatistics(Screen& screen, Clock& clock, const RunFigures& figures, const StatisticsOutput& output) {
  if (output.activity_log) {
    TextWriter log;
    if (OpenActivityLog(output.activity_log_path, log)) {
      // The clock is read once, before the first line is written.
      for (const std::string& line : ActivityLogLines(figures, SecondsNow(clock))) {
        log.WriteLine(line);
      }
      // Closed before the window appears, so the log is not held open during the wait.
      log.Close();
    }
  }

  WindowId window;
  {
    // The inner block ends the update before the wait below; the window id is declared outside it
    // because CloseWindow still needs it.
    ScreenUpdate update(screen);
    window = screen.OpenWindow(Rect{13, 12, 17, 70}, FramedWindow(" Time Statistics ", 0x1F));
    std::array<std::string, 3> lines = StatisticsLines(figures);
    // Each line is centred over 50 columns, 16 to 65, in rows 14 to 16 between the frame's top and
    // bottom rows.
    for (int i = 0; i < 3; ++i) screen.WriteAt(14 + i, 16, Centre(lines[i], 50), 0x1E);
  }
  // The window is there to be read; nobody reads a headless screen.
  if (!screen.headless()) clock.SleepMs(kShowMs);
  screen.CloseWindow(window);
}

}  // namespace zantoria
