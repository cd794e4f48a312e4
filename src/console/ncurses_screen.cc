#define NCURSES_WIDECHAR 1

#include "console/ncurses_screen.h"

#include "console/terminal_restore.h"

#include <curses.h>
#include <langinfo.h>
#include <panel.h>
#include <sys/ioctl.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/console_out.h"
#include "platform/cp437.h"

namespace zantoria {
namespace {

// The terminal is one per process, and a signal handler can reach it only
// through process-wide state: true while a screen holds the terminal, and
// while the terminal is in the screen's modes.
std::atomic<bool> g_terminal_taken{false};
std::atomic<bool> g_terminal_in_screen_mode{false};

// Leaves the screen's modes (called from signal handlers too).
void UndoScreenModes() {
  if (g_terminal_in_screen_mode.exchange(false)) endwin();
}

// The message lines of the open screen, still to be written to standard
// output; exit() reaches them through here.
std::vector<std::string>* g_pending_lines = nullptr;

void WritePendingLines() {
  if (g_pending_lines == nullptr) return;
  for (const std::string& line : *g_pending_lines) ConsoleLine(line);
  g_pending_lines->clear();
}

extern "C" void WritePendingLinesAtExit() {
  RestoreTerminal();
  WritePendingLines();
}

// Per-record updates coming sooner than this after the last refresh of the
// terminal wait for a later one (about 25 refreshes a second at most).
constexpr int64_t kDeferMs = 40;

int64_t MonotonicNowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Text-mode colour numbers (blue = 1, red = 4) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

struct NcursesScreen::Terminal {
  SCREEN* screen = nullptr;
  WINDOW* window = nullptr;
  PANEL* panel = nullptr;
  // Keys are read through a window of their own that is never drawn on:
  // reading keys through a window whose cells changed would refresh the
  // terminal and undo the deferring of per-record updates.
  WINDOW* keys = nullptr;
  bool colour = false;
  bool sixteen_colours = false;  // bright foregrounds are colours 8-15
  std::map<std::pair<short, short>, short> pairs;
  short next_pair = 1;
  std::string old_locale;
  std::vector<std::string> pending_lines;  // message lines for standard output

  // The curses attributes and colour pair of text-mode attribute `attr`.
  void Translate(std::uint8_t attr, attr_t* attrs, short* pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    *attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (!colour) {
      if (bg != 0) *attrs |= A_REVERSE;
      if (fg & 0x08) *attrs |= A_BOLD;
      return;
    }
    short cfg = kCursesColour[fg & 0x07];
    if (fg & 0x08) {
      if (sixteen_colours) {
        cfg = static_cast<short>(cfg + 8);
      } else {
        *attrs |= A_BOLD;
      }
    }
    short cbg = kCursesColour[bg];
    auto it = pairs.find({cfg, cbg});
    if (it != pairs.end()) {
      *pair = it->second;
    } else if (next_pair < COLOR_PAIRS) {
      init_pair(next_pair, cfg, cbg);
      pairs[{cfg, cbg}] = next_pair;
      *pair = next_pair++;
    }
  }

  void Put(int row, int col, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
    attr_t attrs;
    short pair;
    Translate(cell.attr, &attrs, &pair);
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    // Writing the last cell of the window reports an error (the cursor
    // cannot move past it) but the cell is drawn.
    mvwadd_wch(window, row - 1, col - 1, &cc);
  }
};

std::unique_ptr<NcursesScreen> NcursesScreen::Open(std::string* why) {
  if (g_terminal_taken.load()) {
    *why = "the terminal is in use by another screen";
    return nullptr;
  }
  if (!isatty(STDOUT_FILENO)) {
    *why = "standard output is not a terminal";
    return nullptr;
  }
  // Changing the terminal's modes from the background would stop the program.
  if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) {
    *why = "the run is not in the terminal's foreground";
    return nullptr;
  }
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 &&
      (size.ws_row < kScreenRows || size.ws_col < kScreenColumns)) {
    *why = "the terminal is smaller than 80 x 25";
    return nullptr;
  }

  auto terminal = std::make_unique<Terminal>();
  const char* locale = setlocale(LC_CTYPE, nullptr);
  terminal->old_locale = locale ? locale : "C";
  // The glyphs are sent as UTF-8.
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");

  // Which fatal signals nobody handles yet; looked at before curses puts in
  // handlers of its own.
  const terminal_restore::SignalDispositions before = terminal_restore::CurrentDispositions();

  terminal->screen = newterm(nullptr, stdout, stdin);
  if (terminal->screen == nullptr) {
    setlocale(LC_CTYPE, terminal->old_locale.c_str());
    *why = "the terminal type is unknown";
    return nullptr;
  }
  set_term(terminal->screen);
  g_terminal_taken = true;
  g_terminal_in_screen_mode = true;
  const char* place_cursor = tigetstr(const_cast<char*>("cup"));
  const bool addressable = place_cursor != nullptr && place_cursor != reinterpret_cast<char*>(-1);
  if (!addressable || LINES < kScreenRows || COLS < kScreenColumns) {
    UndoScreenModes();
    delscreen(terminal->screen);
    g_terminal_taken = false;
    setlocale(LC_CTYPE, terminal->old_locale.c_str());
    *why = addressable ? "the terminal is smaller than 80 x 25" : "the terminal cannot place the cursor";
    return nullptr;
  }

  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(WritePendingLinesAtExit) == 0;
  terminal_restore::Arm(terminal_restore::kScreen, UndoScreenModes, before);

  cbreak();  // keys at once; Ctrl-C still interrupts
  noecho();
  nonl();
  set_escdelay(0);  // Esc counts the moment it arrives
  curs_set(0);
  if (has_colors()) {
    start_color();
    terminal->colour = true;
    terminal->sixteen_colours = COLORS >= 16;
  }
  terminal->window = newwin(kScreenRows, kScreenColumns, 0, 0);
  terminal->panel = new_panel(terminal->window);
  terminal->keys = newwin(1, 1, 0, 0);
  untouchwin(terminal->keys);
  keypad(terminal->keys, TRUE);
  nodelay(terminal->keys, TRUE);

  g_pending_lines = &terminal->pending_lines;
  std::unique_ptr<NcursesScreen> screen(new NcursesScreen(std::move(terminal)));
  screen->Redraw();
  return screen;
}

NcursesScreen::NcursesScreen(std::unique_ptr<Terminal> terminal) : terminal_(std::move(terminal)) {
  Cursor hidden = cursor();
  hidden.visible = false;
  set_cursor(hidden);
}

NcursesScreen::~NcursesScreen() {
  Terminal& t = *terminal_;
  // Wipe what the run showed before leaving, so that nothing of it stays on
  // terminals that have no separate screen for full-screen programs.
  if (g_terminal_in_screen_mode.load()) {
    werase(t.window);
    update_panels();
    doupdate();
  }
  UndoScreenModes();
  terminal_restore::Disarm(terminal_restore::kScreen);
  WritePendingLines();
  g_pending_lines = nullptr;
  del_panel(t.panel);
  delwin(t.keys);
  delwin(t.window);
  delscreen(t.screen);
  setlocale(LC_CTYPE, t.old_locale.c_str());
  g_terminal_taken = false;
}

void NcursesScreen::Redraw() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) terminal_->Put(row, col, At(row, col));
  }
  clearok(curscr, TRUE);
  Refresh();
}

void NcursesScreen::CellsChanged(const Rect& rect) {
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int col = rect.left; col <= rect.right; ++col) terminal_->Put(row, col, At(row, col));
  }
  if (update_depth_ > 0) {
    refresh_pending_ = true;
  } else {
    Refresh();
  }
}

void NcursesScreen::EndUpdate(bool may_defer) {
  if (update_depth_ == 0 || --update_depth_ > 0 || !refresh_pending_) return;
  if (may_defer && MonotonicNowMs() - last_refresh_ms_ < kDeferMs) return;
  Refresh();
}

void NcursesScreen::CursorChanged() {
  if (!g_terminal_in_screen_mode.load()) return;
  curs_set(cursor().visible ? 1 : 0);
  wmove(terminal_->window, cursor().row - 1, cursor().col - 1);
  Refresh();
}

void NcursesScreen::LineWritten(std::string_view text) { terminal_->pending_lines.emplace_back(text); }

void NcursesScreen::Refresh() {
  refresh_pending_ = false;
  if (!g_terminal_in_screen_mode.load()) return;
  update_panels();
  doupdate();
  last_refresh_ms_ = MonotonicNowMs();
}

namespace {

// Keys of the terminal. A key looked at is held here until it is taken, so
// that looking never loses it.
class NcursesKeyboard final : public Keyboard {
 public:
  NcursesKeyboard(NcursesScreen* screen, WINDOW* window) : screen_(screen), window_(window) {}

  bool KeyWaiting() override { return Fetch(false); }
  int PeekKey() override { return Fetch(false) ? key_ : -1; }
  int ReadKey() override {
    if (!Fetch(true)) return -1;
    held_ = false;
    return key_;
  }

 private:
  bool Fetch(bool block) {
    if (held_) return true;
    if (!g_terminal_in_screen_mode.load()) return false;
    nodelay(window_, block ? FALSE : TRUE);
    bool got = false;
    for (;;) {
      wint_t wc = 0;
      int result = wget_wch(window_, &wc);
      if (result == ERR) break;  // none waiting, or the input has ended
      if (result == KEY_CODE_YES && wc == KEY_RESIZE) {
        screen_->Redraw();
        continue;
      }
      key_ = static_cast<int>(wc);
      held_ = got = true;
      break;
    }
    nodelay(window_, TRUE);
    return got;
  }

  NcursesScreen* screen_;
  WINDOW* window_;
  bool held_ = false;
  int key_ = 0;
};

}  // namespace

std::unique_ptr<Keyboard> NcursesScreen::MakeKeyboard() {
  // Keys read from a file or pipe would be taken for keystrokes.
  if (!isatty(STDIN_FILENO)) return std::make_unique<NullKeyboard>();
  return std::make_unique<NcursesKeyboard>(this, terminal_->keys);
}

}  // namespace zantoria
