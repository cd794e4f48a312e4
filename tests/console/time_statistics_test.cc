/*
 * Checks the statistics text, the activity log and the window shown at the end of a run. Figures
 * builds the run's numbers, which go either straight to the line functions or through
 * showTimeStatistics, together with a screen, a clock and the log settings. The window is already
 * gone when showTimeStatistics returns, so WatchingClock reads the screen from inside the wait and
 * keeps what it saw for the test. Screen, clock and log folder are fakes or temporary, so the
 * ten-second wait costs no real time.
 */
#include "console/time_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cell_screen.h"
#include "platform/clock.h"
#include "support/screen_snapshot.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::Snapshot;

// A screen somebody looks at: the statistics wait on it.
class VisibleScreen final : public CellScreen {
 public:
  bool headless() const override { return false; }
};

// A fake clock that shows the test the screen while the window waits.
class WatchingClock final : public FakeClock {
 public:
  // The clock keeps a reference to the screen, so a test has to declare the screen first and let
  // it outlive the clock.
  WatchingClock(CivilTime now, const CellScreen& screen) : FakeClock(now), screen_(screen) {}
  void SleepMs(int64_t ms) override {
    // Each wait starts the list afresh. After several waits the rows of the last one remain, and
    // the row count stays at seven.
    rows_seen.clear();
    // Full 80-column rows are taken, so the background beside the window is compared too. Row 12
    // lands at index 0 and row 18 at index 6.
    for (int row = 12; row <= 18; ++row) rows_seen.push_back(screen_.TextAt(row, 1, 80));
    // Row 14 is the first text line, and column 16 is where its 50-column text field begins.
    attr_seen = screen_.At(14, 16).attr;
    // Passing the wait on keeps slept_ms() counting, which the window test reads afterwards.
    FakeClock::SleepMs(ms);
  }
  std::vector<std::string> rows_seen;  // rows 12 to 18 during the wait
  std::uint8_t attr_seen = 0;

 private:
  const CellScreen& screen_;
};

// A run of 0 seconds is a legal input here. The tests expect it to come out as 1 second, so 5
// files average 5 / 1 = 5.00 and nothing is divided by zero.
RunFigures Figures(int32_t listed, int32_t records, int64_t seconds) {
  RunFigures f;
  f.listed_files = listed;
  f.record_count = records;
  f.elapsed = SplitSeconds(seconds);
  return f;
}

TEST(TimeStatistics, LinesForRunsOfNoTimeAndOfAnHourAndMore) {
  struct Case {
    RunFigures figures;
    std::array<std::string, 3> screen;
    std::array<std::string, 4> log;
  } cases[] = {
      {Figures(5, 10, 0),
       {"Processed 5 of 10 files.", "Time Elapsed : 0 : Hours  0 : Minutes  1 : Seconds",
        "Averaged 5.00 files per second."},
       {"14:05 Zantoria - Generating File List ", "        Processed 5 of 10 files.",
        "        Time Elapsed : 0 : Hrs  0 : Mins  1 : Secs", "        Averaged 5.00 files per second."}},
      {Figures(3723, 4000, 3723),
       {"Processed 3723 of 4000 files.", "Time Elapsed : 1 : Hours  2 : Minutes  3 : Seconds",
        "Averaged 1.00 files per second."},
       {"14:05 Zantoria - Generating File List ", "        Processed 3723 of 4000 files.",
        "        Time Elapsed : 1 : Hrs  2 : Mins  3 : Secs", "        Averaged 1.00 files per second."}},
      // Whole minutes keep their 0 seconds: only a run of no time at all is
      // counted as one second.
      {Figures(7440, 9000, 3720),
       {"Processed 7440 of 9000 files.", "Time Elapsed : 1 : Hours  2 : Minutes  0 : Seconds",
        "Averaged 2.00 files per second."},
       {"14:05 Zantoria - Generating File List ", "        Processed 7440 of 9000 files.",
        "        Time Elapsed : 1 : Hrs  2 : Mins  0 : Secs", "        Averaged 2.00 files per second."}},
  };
  // 14:05:09. The log line shows 14:05, so the 9 seconds must be dropped.
  const SecondsOfDay now = 14 * 3600 + 5 * 60 + 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figures.elapsed.total_seconds());
    EXPECT_EQ(StatisticsLines(c.figures), c.screen);
    EXPECT_EQ(ActivityLogLines(c.figures, now), c.log);
  }
  // 2 / 3 = 0.666..., which must be rounded and not cut to 0.66. The dividend is the listed files;
  // the 9 records would give 3.00.
  EXPECT_EQ(AverageText(Figures(2, 9, 3)), "0.67");
}

TEST(TimeStatistics, NewActivityLogStartsWithOneBlankLine) {
  testing::TempDir dir;
  VisibleScreen screen;
  WatchingClock clock(CivilTime{1995, 3, 21, 9, 7, 30}, screen);
  StatisticsOutput output{true, dir.Join("Activity.1")};
  showTimeStatistics(screen, clock, Figures(5, 10, 0), output);
  const std::string first =
      " \r\n"
      "09:07 Zantoria - Generating File List \r\n"
      "        Processed 5 of 10 files.\r\n"
      "        Time Elapsed : 0 : Hrs  0 : Mins  1 : Secs\r\n"
      "        Averaged 5.00 files per second.\r\n";
  EXPECT_EQ(dir.Read("Activity.1"), first);

  // A second run appends; the blank line is not written again.
  showTimeStatistics(screen, clock, Figures(3723, 4000, 3723), output);
  // The clock started at 09:07:30, so even a clock moved on by the first run's ten seconds still
  // gives 09:07 here.
  EXPECT_EQ(dir.Read("Activity.1"), first +
                                        "09:07 Zantoria - Generating File List \r\n"
                                        "        Processed 3723 of 4000 files.\r\n"
                                        "        Time Elapsed : 1 : Hrs  2 : Mins  3 : Secs\r\n"
                                        "        Averaged 1.00 files per second.\r\n");
}

TEST(TimeStatistics, ExistingLogIsAppendedTo) {
  testing::TempDir dir;
  dir.Write("ACTIVITY.1", "earlier line\r\n");
  MemoryScreen screen;
  FakeClock clock(CivilTime{1995, 3, 21, 23, 59, 0});
  showTimeStatistics(screen, clock, Figures(1, 1, 1), StatisticsOutput{true, dir.Join("ACTIVITY.1")});
  std::string log = *dir.Read("ACTIVITY.1");
  // "earlier line" with its CR LF is 14 bytes and the heading is 38, together 52. The heading
  // follows directly, so a log that already exists gets no blank line.
  EXPECT_EQ(log.substr(0, 52), "earlier line\r\n23:59 Zantoria - Generating File List ");
}

TEST(TimeStatistics, WindowIsShownTenSecondsAndThenClosed) {
  testing::TempDir dir;
  VisibleScreen screen;
  // A patterned background makes the later comparison with `before` meaningful: a window that was
  // merely blanked would leave a hole in the pattern.
  screen.FillRect(Rect{1, 1, 25, 80}, 176, 0x07);
  const auto before = Snapshot(screen);
  WatchingClock clock(CivilTime{}, screen);
  showTimeStatistics(screen, clock, Figures(3723, 4000, 3723), StatisticsOutput{});
  EXPECT_EQ(clock.slept_ms(), 10'000);
  // An assertion that stops the test, because the checks below index up to rows_seen[6].
  ASSERT_EQ(clock.rows_seen.size(), 7u);
  const std::string shade(1, char(176));
  // Builds a whole row: 10 background cells, the border, 59 cells inside, the border, 1 cell
  // beside the frame and 8 more, which makes 80.
  auto framed = [&](const std::string& inside) {
    return std::string(10, char(176)) + "\xB3" + inside + "\xB3" + shade + std::string(8, char(176));
  };
  // The field sits between 4 and 5 blanks, 59 cells in all. A text of 29 characters starts at (50
  // - 29) / 2 = 10, so the odd blank falls on the right. The elapsed line is exactly 50 characters
  // and starts at 0; longer text does not fit this helper.
  auto centred = [](const std::string& text) {  // 50 columns from column 16
    std::string field(50, ' ');
    field.replace((50 - text.size()) / 2, text.size(), text);
    return "    " + field + "     ";
  };
  EXPECT_EQ(clock.rows_seen[0], std::string(10, char(176)) + "\xD5" + std::string(59, char(205)) + "\xB8" +
                                    std::string(9, char(176)));
  EXPECT_EQ(clock.rows_seen[1], framed(std::string(59, ' ')));
  EXPECT_EQ(clock.rows_seen[2], framed(centred("Processed 3723 of 4000 files.")));
  EXPECT_EQ(clock.rows_seen[3], framed(centred("Time Elapsed : 1 : Hours  2 : Minutes  3 : Seconds")));
  EXPECT_EQ(clock.rows_seen[4], framed(centred("Averaged 1.00 files per second.")));
  // Columns 11 to 72: the frame's 61 cells, with the 17-character title between two runs of 21,
  // and one cell to its right.
  EXPECT_EQ(clock.rows_seen[6].substr(10, 62), "\xD4" + std::string(21, char(205)) + " Time Statistics " +
                                                   std::string(21, char(205)) + "\xBE" + shade);
  // Background 1 and foreground 14 in a PC text attribute: yellow on blue.
  EXPECT_EQ(clock.attr_seen, 0x1E);
  EXPECT_EQ(Snapshot(screen), before);
  // Default log settings must leave no log behind.
  EXPECT_FALSE(dir.Exists("Activity.1"));
}

TEST(TimeStatistics, HeadlessDoesNotWaitAndUnwritableLogIsPassedOver) {
  testing::TempDir dir;
  dir.MakeDir("LOGDIR");  // a directory where the log should be
  MemoryScreen screen;
  FakeClock clock;
  const auto before = Snapshot(screen);
  showTimeStatistics(screen, clock, Figures(1, 2, 3), StatisticsOutput{true, dir.Join("LOGDIR")});
  EXPECT_EQ(clock.slept_ms(), 0);
  EXPECT_EQ(Snapshot(screen), before);
}

}  // namespace
}  // namespace zantoria
