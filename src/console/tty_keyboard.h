// TtyKeyboard reads the keys of a terminal on standard input when the screen
// is not drawn on that terminal (a headless run started from a terminal,
// with its output redirected or a terminal too small for the screen), so
// that Esc still pauses the run.
//
// While it lives, the terminal hands over each key at once and does not echo
// it; Ctrl-C still interrupts. The terminal's modes are put back when the
// keyboard is destroyed, at exit() and on fatal signals (terminal_restore.h).
#ifndef ZANTORIA_CONSOLE_TTY_KEYBOARD_H_
#define ZANTORIA_CONSOLE_TTY_KEYBOARD_H_

#include <memory>

#include "platform/keyboard.h"

namespace zantoria {

class TtyKeyboard final : public Keyboard {
 public:
  // Nullptr when standard input is not a terminal, when the run is not in
  // the terminal's foreground, or when the terminal's modes cannot be set.
  static std::unique_ptr<TtyKeyboard> Open();

  ~TtyKeyboard() override;
  TtyKeyboard(const TtyKeyboard&) = delete;
  TtyKeyboard& operator=(const TtyKeyboard&) = delete;

  bool KeyWaiting() override;
  int PeekKey() override;
  int ReadKey() override;

  // The value given to a key that sends a sequence of bytes (arrows,
  // function keys): anything but Esc.
  static constexpr int kSequenceKey = 0x100;

 private:
  TtyKeyboard() = default;
  bool Fetch(bool block);

  bool held_ = false;  // a key has been looked at and not taken
  int key_ = 0;
  bool ended_ = false;  // the input has ended
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_TTY_KEYBOARD_H_
