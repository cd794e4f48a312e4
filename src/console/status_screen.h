// StatusScreen is the display of a running scan: the banner and shaded
// background, the two-row status line (network, files per second, files
// written, elapsed time), the "File List Builder" window with the current
// area and the file being written, the "Current List" window, the global
// scan's progress bar, and the pause prompt that Esc opens.
//
// Elapsed time is the real time since Start(), on the monotonic clock, so a
// run across midnight or across a change of the wall clock shows how long it
// really took.
#ifndef ZANTORIA_CONSOLE_STATUS_SCREEN_H_
#define ZANTORIA_CONSOLE_STATUS_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace zantoria {

// A span of time split the way the program shows it.
struct Elapsed {
  int64_t hours = 0;
  int minutes = 0;
  int seconds = 0;

  int64_t total_seconds() const { return hours * 3600 + minutes * 60 + seconds; }
};

// `seconds` (>= 0) as hours, minutes and seconds.
Elapsed SplitSeconds(int64_t seconds);

// "hh:mm:ss", each part at least two digits.
std::string ElapsedText(const Elapsed& elapsed);

// The network text of the status line for a BBS network type: "No Network"
// (0), "Novell" (1), "Dos Share" (2), empty for any other value.
std::string NetworkText(int network_type);

class StatusScreen {
 public:
  // The Esc check's answer.
  enum class PauseAnswer { kContinue, kAbort };

  StatusScreen(Screen& screen, Keyboard& keyboard, Clock& clock);

  StatusScreen(const StatusScreen&) = delete;
  StatusScreen& operator=(const StatusScreen&) = delete;

  // Takes the start time of the run and clears the rate sampling state.
  void Start();

  // Time since Start(), in whole seconds.
  Elapsed ElapsedSinceStart();

  // The full-screen background window: frame and banner on rows 1 to 3,
  // shading below.
  void drawBackground();

  // Rows 24 and 25. The network text is fixed here for the whole run.
  void drawStatusLine(int network_type);

  // The "File List Builder" window; `global` gives the taller one of the
  // global scan with its "GLOBAL LISTING" text.
  void openBuilderWindow(bool global);

  // The one-row window naming the list being built.
  void openCurrentListWindow(std::string_view list_base_name);

  // After each record: elapsed time, files written and, once three changes
  // of second have been seen, the files-per-second rate. `written_count`
  // counts the files written since the rate was last shown; it is set back
  // to 0 whenever a rate is shown.
  void updateStatusLine(int32_t listed_count, int32_t& written_count);

  // The area being listed, on row 13.
  void showArea(int32_t area, std::string_view area_name);

  // The file being written, on row 15: to the ASCII list, or (`colour`) to
  // the colour list.
  void showWriting(std::string_view file_name, bool colour);

  // "Scanning ..." on row 15, while records of unselected areas pass by.
  void ShowScanning();

  // The global scan's bar on row 17: its frame, then the part done.
  void DrawGlobalBarFrame();
  void ShowGlobalBar(int32_t records_scanned, int32_t record_count);

  // The Esc check between records: when the waiting key is Esc, takes it
  // and opens the pause prompt. Any other waiting key is left waiting.
  PauseAnswer CheckForEsc();

  // The prompt on row 25. Waits for a key: Esc (left waiting) answers
  // kAbort; any other key is taken and answers kContinue. Row 25 is as
  // before when it returns.
  PauseAnswer pausePrompt();

  // The finish routine closes the windows in this order.
  void CloseCurrentListWindow();
  void CloseBuilderWindow();
  void CloseBackground();

 private:
  Screen& screen_;
  Keyboard& keyboard_;
  Clock& clock_;

  int64_t start_ms_ = 0;
  std::string network_text_;

  // Rate sampling: the number of status updates that fell in a later second
  // than the update before them, and the second (since start) of the last
  // update; -1 before the first, which therefore counts as a change.
  int seconds_counter_ = 0;
  int64_t last_update_second_ = -1;
  // The elapsed time text of the status line and the second it shows: the
  // line is updated after every record, the text changes once a second.
  int64_t elapsed_second_ = -1;
  std::string elapsed_text_;

  // Whether row 25 shows elapsed_text_, so that it is written only when it
  // changes.
  bool elapsed_shown_ = false;
  // The label row 15 shows before the file name; kNone once anything else
  // has been written there.
  enum class WritingLabel { kNone, kAscii, kColour };
  WritingLabel writing_label_ = WritingLabel::kNone;

  WindowId background_ = 0;
  WindowId builder_ = 0;
  WindowId current_list_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_STATUS_SCREEN_H_
