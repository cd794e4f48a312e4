// The run's keyboard: the console's, except that once the run has been
// asked to stop (a signal) an Esc is always waiting. The Esc check and the
// pause prompt then end the scan as Esc, Esc would, also while the prompt
// is waiting for a key.
#ifndef ZANTORIA_DRIVER_STOPPABLE_KEYBOARD_H_
#define ZANTORIA_DRIVER_STOPPABLE_KEYBOARD_H_

#include <functional>

#include "platform/keyboard.h"

namespace zantoria {

class StoppableKeyboard : public Keyboard {
 public:
  // `stop_requested` may be empty (never stops). `inner` must outlive this.
  StoppableKeyboard(Keyboard& inner, std::function<bool()> stop_requested)
      : inner_(inner), stop_requested_(std::move(stop_requested)) {}

  bool KeyWaiting() override { return stopping() || inner_.KeyWaiting(); }
  int PeekKey() override { return stopping() ? kKeyEsc : inner_.PeekKey(); }
  int ReadKey() override { return stopping() ? kKeyEsc : inner_.ReadKey(); }

 private:
  bool stopping() const { return stop_requested_ && stop_requested_(); }

  Keyboard& inner_;
  std::function<bool()> stop_requested_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_STOPPABLE_KEYBOARD_H_
