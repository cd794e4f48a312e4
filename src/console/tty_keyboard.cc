#include "console/tty_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "console/terminal_restore.h"

namespace zantoria {
namespace {

// The terminal's modes before the keyboard changed them; process-wide so
// that a signal handler can put them back.
struct termios g_saved_modes;
std::atomic<bool> g_modes_changed{false};

void UndoKeyboardModes() {
  if (g_modes_changed.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
}

// True when a byte can be read from standard input within `timeout_ms`
// (-1: wait for ever).
bool Readable(int timeout_ms) {
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int n = poll(&fd, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

std::unique_ptr<TtyKeyboard> TtyKeyboard::Open() {
  if (g_modes_changed.load() || !isatty(STDIN_FILENO)) return nullptr;
  // Changing the modes from the background would stop the program.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return nullptr;
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return nullptr;
  const terminal_restore::SignalDispositions before = terminal_restore::CurrentDispositions();
  g_saved_modes = modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) return nullptr;
  g_modes_changed = true;
  terminal_restore::Arm(terminal_restore::kKeyboard, UndoKeyboardModes, before);
  return std::unique_ptr<TtyKeyboard>(new TtyKeyboard());
}

TtyKeyboard::~TtyKeyboard() {
  UndoKeyboardModes();
  terminal_restore::Disarm(terminal_restore::kKeyboard);
}

bool TtyKeyboard::Fetch(bool block) {
  if (held_) return true;
  if (ended_ || !Readable(block ? -1 : 0)) return false;
  unsigned char byte;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  key_ = byte;
  // A key that sends a sequence (Esc [ A for an arrow) arrives all at once;
  // a lone Esc has nothing behind it.
  if (byte == kKeyEsc && Readable(0)) {
    key_ = kSequenceKey;
    unsigned char next;
    if (read(STDIN_FILENO, &next, 1) == 1 && (next == '[' || next == 'O')) {
      while (Readable(0) && read(STDIN_FILENO, &next, 1) == 1) {
        if (next >= 0x40 && next <= 0x7E) break;  // the sequence's final byte
      }
    }
  }
  held_ = true;
  return true;
}

bool TtyKeyboard::KeyWaiting() { return Fetch(false); }

int TtyKeyboard::PeekKey() { return Fetch(false) ? key_ : -1; }

int TtyKeyboard::ReadKey() {
  if (!Fetch(true)) return -1;
  held_ = false;
  return key_;
}

}  // namespace zantoria
