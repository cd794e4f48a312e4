/*
 * Drives a StatusScreen with an in-memory screen, scripted keys and a fake clock, and checks what
 * it leaves in the cells. The drawing tests compare runs of text and attribute through
 * ExpectTexts; where something is closed again, whole Snapshots from before and after are
 * compared, so a cell that was not put back shows. The rate and elapsed tests move the clock by
 * hand and pass a written counter that updateStatusLine can reset. The pause tests use
 * WatchingKeyboard instead, whose callback can look at the screen while the prompt is still up.
 */
#include "console/status_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/cell_screen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/screen_snapshot.h"

namespace zantoria {
namespace {

using testing::Snapshot;

// One expected run of text on the screen.
struct Expect {
  // Rows and columns count from 1, so the last cell is row 25, column 80.
  int row;
  int col;
  std::string text;
  // Must hold for every character of text, so a line with two colours needs two entries.
  std::uint8_t attr;
};

// Compares the characters as one string but the attributes cell by cell, so a failure names the
// column with the wrong colour. An empty text checks no attribute at all, as with a bar of length
// 0.
void ExpectTexts(const CellScreen& screen, const std::vector<Expect>& expects) {
  for (const auto& e : expects) {
    EXPECT_EQ(screen.TextAt(e.row, e.col, static_cast<int>(e.text.size())), e.text)
        << "row " << e.row << " col " << e.col;
    for (size_t i = 0; i < e.text.size(); ++i) {
      EXPECT_EQ(screen.At(e.row, e.col + static_cast<int>(i)).attr, e.attr)
          << "row " << e.row << " col " << e.col + i << " in \"" << e.text << "\"";
    }
  }
}

// Takes the character as an int so that code page values such as 196 can be given directly. A
// count of 0 gives an empty string; a negative one would turn into a huge size in the cast.
std::string Repeat(int ch, int count) { return std::string(static_cast<size_t>(count), char(ch)); }

// status is built from screen, keys and clock, so it is declared after them and destroyed before
// them.
struct StatusFixture : ::testing::Test {
  MemoryScreen screen;
  ScriptedKeyboard keys;
  FakeClock clock;
  StatusScreen status{screen, keys, clock};

  // The background fills row 25 with character 176, so it has to be drawn before the status line,
  // which uses rows 24 and 25, and before the windows that lie on top of it.
  void DrawAll(bool global, int network_type = 2) {
    status.Start();
    status.drawBackground();
    status.drawStatusLine(network_type);
    status.openBuilderWindow(global);
    status.openCurrentListWindow("ALLFILES");
  }
};

TEST_F(StatusFixture, BackgroundAndBanner) {
  status.drawBackground();
  // 29 blanks, 20 characters and 29 blanks make 78, the width between the borders in columns 1 and
  // 80.
  std::string banner = Repeat(' ', 29) + " ZANTORIA Ver 4.00g " + Repeat(' ', 29);
  ExpectTexts(screen, {
                          {1, 1, "\xDA" + Repeat(196, 78) + "\xBF", 0x31},
                          {2, 1, "\xB3", 0x31},
                          {2, 2, banner, 0x30},
                          {2, 80, "\xB3", 0x31},
                          {3, 1, "\xC0" + Repeat(196, 78) + "\xD9", 0x31},
                          {4, 1, Repeat(176, 80), 0x07},
                          {25, 1, Repeat(176, 80), 0x07},
                      });
}

TEST_F(StatusFixture, StatusLineForEachNetworkType) {
  struct Case {
    int network_type;
    std::string text;
    // The bracket stands one blank after the text, which starts at column 22: "Novell" ends at
    // column 27, so it is at 29. With no text it is at 23.
    int bracket;
  } cases[] = {{0, "No Network", 33}, {1, "Novell", 29}, {2, "Dos Share", 32}, {7, "", 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network_type);
    // Wipes the line of the case before, so that the end of a longer name cannot be taken for part
    // of this one.
    screen.Clear();
    status.Start();
    status.drawStatusLine(c.network_type);
    std::vector<Expect> expects = {
        {24, 1, "    Average  FPS : [", 0x3F},
        {25, 1, "    Network Type : [ ", 0x3F},
        {25, c.bracket, "]", 0x3F},
        {24, 49, "Files Written : [", 0x3F},
        {25, 49, "Elapsed  Time : [", 0x3F},
        {25, 67, "00:00:00", 0x3E},
        {25, 75, " ]    ", 0x3F},
        {24, 66, Repeat(' ', 10) + "]    ", 0x3F},
        {24, 21, Repeat(' ', 28), 0x3F},
    };
    if (!c.text.empty()) expects.push_back({25, 22, c.text, 0x3E});
    ExpectTexts(screen, expects);
  }
}

// When the spare columns are odd in number, the extra blank goes to the right. "Scanning ..." has
// 12 characters in a field of 49, which leaves 18 blanks before and 19 after; the list title has
// 24 in 41, which leaves 8 and 9, the ninth being the cell checked at column 60.
TEST_F(StatusFixture, BuilderAndCurrentListWindows) {
  DrawAll(false);
  ExpectTexts(screen, {
                          // frame of the inner rectangle rows 13-16, columns 12-70
                          {12, 11, "\xD5" + Repeat(205, 59) + "\xB8", 0x1A},
                          {17, 11, "\xD4" + Repeat(205, 20), 0x1A},
                          {17, 32, " File List Builder ", 0x4F},
                          {17, 51, Repeat(205, 20) + "\xBE", 0x1A},
                          {13, 12, "    Current Area : ", 0x1F},
                          {14, 14, "\xDA" + Repeat(196, 52) + "\xBF", 0x1A},
                          {15, 14, "\xB3 ", 0x1A},
                          {15, 16, Repeat(' ', 18) + "Scanning ..." + Repeat(' ', 19), 0x1F},
                          {15, 66, " \xB3", 0x1A},
                          {16, 14, "\xC0" + Repeat(196, 52) + "\xD9", 0x1A},
                          {18, 12, Repeat(176, 61), 0x00},  // shadow
                                                            // the Current List window, row 8, columns 20-60
                          {7, 19, "\xD5" + Repeat(205, 41) + "\xB8", 0x1A},
                          {8, 20, Repeat(' ', 8) + " Current List : ALLFILES" + Repeat(' ', 8), 0x1E},
                          {8, 60, " ", 0x1E},
                          {9, 19, "\xD4" + Repeat(205, 41) + "\xBE", 0x1A},
                          {10, 20, Repeat(176, 42), 0x00},
                      });
}

// With global set the frame runs from row 12 to 19 and column 10 to 72, against row 17 and columns
// 11 to 71 otherwise, which makes room for the bar on row 17.
TEST_F(StatusFixture, GlobalBuilderWindowAndBar) {
  DrawAll(true);
  status.DrawGlobalBarFrame();
  ExpectTexts(screen, {
                          {12, 10, "\xD5" + Repeat(205, 61) + "\xB8", 0x1A},
                          {19, 10, "\xD4", 0x1A},
                          {19, 72, "\xBE", 0x1A},
                          {20, 11, Repeat(176, 62), 0x00},
                          {13, 16, "Current Area : ", 0x1F},
                          {13, 32, "        GLOBAL LISTING     ", 0x1F},
                          {17, 13, "0% " + Repeat(176, 50) + " 100%", 0x1F},
                          {18, 11, Repeat(' ', 61), 0x1F},
                      });
  struct Case {
    int32_t scanned, count;
    // Filled cells out of 50, with halves rounded up: 49 of 100 is 24.5 and gives 25, and 1 of 100
    // is 0.5 and gives 1. More scanned than counted stops at 50, a negative number gives 0, and a
    // count of 0 shows a full bar.
    int length;
  } cases[] = {{0, 100, 0}, {1, 100, 1}, {99, 100, 50}, {49, 100, 25}, {150, 100, 50}, {5, 0, 50}, {-3, 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scanned << " of " << c.count);
    // Starts each case from an empty bar, so cells filled by a longer one before it cannot hide a
    // mistake.
    status.DrawGlobalBarFrame();
    status.ShowGlobalBar(c.scanned, c.count);
    ExpectTexts(screen, {{17, 16, Repeat(178, c.length), 0x1E},
                         {17, 16 + c.length, Repeat(176, 50 - c.length) + " 100%", 0x1F}});
  }
}

TEST_F(StatusFixture, AreaAndWritingLines) {
  DrawAll(false);
  // The name is centred in the 34 columns from 36 on: nine characters leave 25 blanks, 12 before
  // and 13 after.
  status.showArea(123, "Utilities");
  status.showWriting("PKZ204G.EXE", false);
  ExpectTexts(screen, {{13, 31, "123", 0x1E},
                       {13, 36, Repeat(' ', 12) + "Utilities" + Repeat(' ', 13), 0x1E},
                       {15, 30, " Writing : ", 0x1F},
                       {15, 41, "PKZ204G.EXE     ", 0x1E}});
  // The bulletin label is 20 characters from column 26, so the name moves from column 41 to 46. In
  // both forms the name is padded to 16 columns.
  status.showWriting("A.ZIP", true);
  ExpectTexts(screen, {{15, 26, " Writing Bulletin : ", 0x1F}, {15, 46, "A.ZIP" + Repeat(' ', 11), 0x1E}});
  status.ShowScanning();
  ExpectTexts(screen, {{15, 16, Repeat(' ', 18) + "Scanning ..." + Repeat(' ', 19), 0x1F}});
  // The label comes back after "Scanning ...", and stays with the next
  // files; a longer name never leaves a part of itself behind.
  status.showWriting("X.ZIP", false);
  status.ShowScanning();
  for (const char* name : {"B.ZIP", "LONGNAME.ARJ", "C.ZIP"}) {
    status.showWriting(name, false);
    ExpectTexts(screen, {{15, 16, Repeat(' ', 14), 0x1F},
                         {15, 30, " Writing : ", 0x1F},
                         {15, 41, std::string(name) + Repeat(' ', 16 - static_cast<int>(strlen(name))), 0x1E}});
  }
  // From the ASCII list's label to the colour list's and back.
  status.showWriting("D.ZIP", true);
  status.showWriting("E.ZIP", false);
  ExpectTexts(screen, {{15, 30, " Writing : ", 0x1F}, {15, 41, "E.ZIP", 0x1E}});
}

// A rate appears at the third change of second, as the files written since the last rate divided
// by three. The first update counts as a change, so seconds 0, 1 and 2 complete the first rate.
// After that the count starts anew: 2500 ms is still in second 2 and adds nothing, and seconds 3,
// 4 and 5 complete the next one, 10 / 3 = 3.33.
TEST_F(StatusFixture, NoRateBeforeThreeSecondChanges) {
  DrawAll(false, 0);
  int32_t written = 0;
  // (ms since start, files written before the update, rate expected)
  struct Step {
    int64_t at_ms;
    int32_t written_before;
    const char* rate;  // nullptr: the rate field keeps its blanks
    const char* elapsed;
  } steps[] = {
      {0, 1, nullptr, "00:00:00"},                                      // first update: one change
      {500, 2, nullptr, "00:00:00"},                                    // same second
      {1000, 3, nullptr, "00:00:01"},                                   // two changes
      {1999, 4, nullptr, "00:00:01"}, {2000, 9, "  3.00", "00:00:02"},  // three changes: 9 files / 3
      {2500, 1, nullptr, "00:00:02"},                                   // counter restarted
      {3000, 2, nullptr, "00:00:03"}, {4000, 3, nullptr, "00:00:04"},  {5000, 10, "  3.33", "00:00:05"},
  };
  int32_t listed = 0;
  // The last rate stays on the screen until the next one is due, so the steps from 2500 to 4000 ms
  // still expect "  3.00".
  std::string shown = "      ";
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at_ms);
    // Steps give times since the start while Advance takes a distance, hence the subtraction.
    clock.Advance(s.at_ms - clock.MonotonicMs());
    written = s.written_before;
    ++listed;
    status.updateStatusLine(listed, written);
    if (s.rate != nullptr) {
      shown = s.rate;
      // Showing a rate sets the caller's counter back to 0, so the next rate counts new files
      // only.
      EXPECT_EQ(written, 0);
      ExpectTexts(screen, {{24, 22, shown, 0x3E}, {24, 33, "]", 0x3F}});
    } else {
      // Without a rate the counter must be left alone, or files would be missing from the coming
      // rate.
      EXPECT_EQ(written, s.written_before);
      EXPECT_EQ(screen.TextAt(24, 22, 6), shown);
    }
    ExpectTexts(screen,
                {{24, 67, Repeat(' ', 8 - int(std::to_string(listed).size())) + std::to_string(listed), 0x3E},
                 {25, 67, s.elapsed, 0x3E}});
  }
}

// The rate takes columns 22 to 27, so its bracket moves to 28, while the one on the network row
// stays at 23.
TEST_F(StatusFixture, RateBracketNeverCutsTheRate) {
  DrawAll(false, 9);  // no network text: the bracket would stand at column 23
  int32_t written = 0;
  for (int64_t ms : {0, 1000, 2000}) {
    clock.Advance(ms - clock.MonotonicMs());
    // Three changes with 40 files each: 120 / 3 = 40.00.
    written += 40;
    status.updateStatusLine(1, written);
  }
  ExpectTexts(screen, {{24, 22, " 40.00", 0x3E}, {24, 28, "]", 0x3F}, {25, 23, "]", 0x3F}});
}

TEST_F(StatusFixture, ElapsedTimeIsRealTimeAcrossMidnight) {
  clock.Set(CivilTime{1995, 3, 21, 23, 59, 50});
  DrawAll(false);
  clock.Set(CivilTime{1995, 3, 22, 0, 0, 10});
  // The date and the running time both move on by 20 seconds. Subtracting the times of day,
  // 00:00:10 less 23:59:50, would give a negative result.
  clock.Advance(20'000);
  int32_t written = 0;
  status.updateStatusLine(1, written);
  ExpectTexts(screen, {{25, 67, "00:00:20", 0x3E}});
  Elapsed e = status.ElapsedSinceStart();
  EXPECT_EQ(e.hours, 0);
  EXPECT_EQ(e.minutes, 0);
  EXPECT_EQ(e.seconds, 20);

  // Takes off the 20 seconds already advanced, for a total of 3723: one hour, two minutes and
  // three seconds.
  clock.Advance(3723'000 - 20'000);
  status.updateStatusLine(1, written);
  ExpectTexts(screen, {{25, 67, "01:02:03", 0x3E}});
  // Hours neither wrap at 24 nor are cut to two digits.
  EXPECT_EQ(ElapsedText(SplitSeconds(100 * 3600 + 5)), "100:00:05");
}

// Each layer is closed in the reverse order of opening, and a snapshot taken before it was opened
// tells what must come back.
TEST_F(StatusFixture, WindowsCloseInFinishOrderRestoringTheScreen) {
  screen.Clear();
  const auto blank = Snapshot(screen);
  status.drawBackground();
  status.drawStatusLine(2);
  const auto background = Snapshot(screen);
  status.openBuilderWindow(true);
  const auto builder = Snapshot(screen);
  status.openCurrentListWindow("FILES");
  status.CloseCurrentListWindow();
  EXPECT_EQ(Snapshot(screen), builder);
  status.CloseBuilderWindow();
  EXPECT_EQ(Snapshot(screen), background);
  // Takes the status line away too, although that was drawn after the background.
  status.CloseBackground();
  EXPECT_EQ(Snapshot(screen), blank);
}

// A keyboard that shows the test the screen each time the prompt looks
// for a key, and hands out its keys only after a few looks.
class WatchingKeyboard : public Keyboard {
 public:
  WatchingKeyboard(std::vector<int> keys, int empty_looks, std::function<void()> on_look)
      : keys_(std::move(keys)), empty_looks_(empty_looks), on_look_(std::move(on_look)) {}
  bool KeyWaiting() override {
    // Called before the answer is worked out, so the callback sees the screen as it stands while
    // the caller is still waiting.
    on_look_();
    // The empty looks come first, even when keys are queued.
    if (empty_looks_ > 0) {
      --empty_looks_;
      return false;
    }
    return !keys_.empty();
  }
  int PeekKey() override { return keys_.empty() ? -1 : keys_.front(); }
  // Needs a queued key, since front() on an empty vector is undefined; call it only after
  // KeyWaiting has returned true.
  int ReadKey() override {
    int key = keys_.front();
    keys_.erase(keys_.begin());
    return key;
  }
  size_t waiting() const { return keys_.size(); }

 private:
  std::vector<int> keys_;
  int empty_looks_;
  std::function<void()> on_look_;
};

// A first key other than Esc is neither read nor prompted for. Esc is read and brings up the
// prompt, where another key is read and continues, while a second Esc aborts and is not read. So
// Esc, 'q', Esc continues with one key left, and Esc, Esc aborts with one left.
TEST(PausePrompt, EscThenAKeyOrEsc) {
  struct Case {
    std::vector<int> keys;
    StatusScreen::PauseAnswer answer;
    size_t left_waiting;
    bool prompted;
  } cases[] = {
      {{}, StatusScreen::PauseAnswer::kContinue, 0, false},
      {{'x'}, StatusScreen::PauseAnswer::kContinue, 1, false},  // not Esc: left waiting
      {{kKeyEsc, 13}, StatusScreen::PauseAnswer::kContinue, 0, true},
      {{kKeyEsc, 'q', kKeyEsc}, StatusScreen::PauseAnswer::kContinue, 1, true},
      {{kKeyEsc, kKeyEsc}, StatusScreen::PauseAnswer::kAbort, 1, true},  // Esc stays waiting
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys.size() << " keys");
    MemoryScreen screen;
    FakeClock clock;
    bool prompted = false;
    // The Esc check looks once; the prompt then looks twice in vain before
    // the key comes.
    int looks = 0;
    WatchingKeyboard keys(c.keys, 0, [&] {
      // The first look comes before the prompt is drawn, so row 25 is checked from the second look
      // on. A case that never gets that far leaves prompted false.
      if (++looks < 2) return;
      prompted = true;
      ExpectTexts(
          screen,
          {{25, 1, std::string(19, ' ') + "Press any key to Continue or Esc to Exit" + std::string(20, ' '),
            0xCF},
           {25, 80, " ", 0x4F}});
    });
    StatusScreen status(screen, keys, clock);
    // Puts something on row 25 that the prompt covers and has to restore.
    status.drawBackground();
    status.drawStatusLine(0);
    const auto before = Snapshot(screen);
    EXPECT_EQ(status.CheckForEsc(), c.answer);
    EXPECT_EQ(keys.waiting(), c.left_waiting);
    EXPECT_EQ(prompted, c.prompted);
    EXPECT_EQ(Snapshot(screen), before);  // row 25 as it was
  }
}

TEST(PausePrompt, WaitsForTheKey) {
  MemoryScreen screen;
  FakeClock clock;
  WatchingKeyboard keys({'y'}, 3, [] {});
  StatusScreen status(screen, keys, clock);
  EXPECT_EQ(status.pausePrompt(), StatusScreen::PauseAnswer::kContinue);
  EXPECT_EQ(keys.waiting(), 0u);
  // The prompt must sleep between its looks instead of spinning; the fake clock adds up the time
  // asked for.
  EXPECT_GT(clock.slept_ms(), 0);
}

}  // namespace
}  // namespace zantoria
