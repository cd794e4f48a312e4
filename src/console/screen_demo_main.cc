// zantoria-screen-demo: shows the status screen of a made-up scan on the
// terminal, for checking the terminal back end by eye. Esc pauses the scan
// as in a real run; the demo ends after `seconds` seconds (default 8).
//
//   zantoria-screen-demo [seconds] [global|exit]    (0 seconds: 50000 records at full speed)
//
// "exit" leaves through exit() half-way, after a message line, as a run that
// ends on an error does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/status_screen.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  using namespace zantoria;
  int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
  // 0 seconds: as fast as possible, over many more records.
  const int32_t records = seconds > 0 ? 200 : 50000;
  bool global = argc > 2 && std::string(argv[2]) == "global";
  bool leave = argc > 2 && std::string(argv[2]) == "exit";

  SystemClock clock;
  int32_t listed = 0, written = 0;
  bool aborted = false;
  bool headless = true;
  {
    Console console = Console::Open();
    Screen& screen = console.screen();
    headless = screen.headless();
    StatusScreen status(screen, console.keyboard(), clock);
    screen.SaveCursor();
    screen.Clear();
    status.Start();
    status.drawBackground();
    status.drawStatusLine(2);
    status.openBuilderWindow(global);
    status.openCurrentListWindow("ALLFILES");
    if (global) status.DrawGlobalBarFrame();

    for (int32_t i = 0; i < records && !aborted; ++i) {
      if (status.CheckForEsc() == StatusScreen::PauseAnswer::kAbort) {
        aborted = true;
        break;
      }
      if (leave && i == records / 2) {
        screen.Clear();
        screen.WriteLine("     Leaving half-way through exit()");
        clock.SleepMs(1000);
        std::exit(0);
      }
      if (i % 40 == 0) status.showArea(i / 40 + 1, "Demo area \x84\x94\x81");
      if (global) status.ShowGlobalBar(i, records);
      char name[16];
      std::snprintf(name, sizeof name, "FILE%04d.ZIP", i);
      status.showWriting(name, false);
      ++listed;
      ++written;
      status.updateStatusLine(listed, written);
      if (seconds > 0) clock.SleepMs(seconds * 1000 / records);
    }
    status.CloseCurrentListWindow();
    status.CloseBuilderWindow();
    status.CloseBackground();
    screen.Clear();
    screen.RestoreCursor();
    screen.WriteLine(std::string(aborted ? "Stopped" : "Done") + " after " + std::to_string(listed) + " files" +
                     (headless ? " (headless)" : ""));
  }
  return 0;
}
