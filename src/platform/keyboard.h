// The keyboard, as the scan's Esc check and the pause prompt use it.
//
// A key can be looked at without being taken, so that a key other than Esc
// stays waiting. With no terminal on standard input no key is ever waiting.
#ifndef ZANTORIA_PLATFORM_KEYBOARD_H_
#define ZANTORIA_PLATFORM_KEYBOARD_H_

#include <deque>

namespace zantoria {

inline constexpr int kKeyEsc = 27;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key is waiting.
  virtual bool KeyWaiting() = 0;
  // The next waiting key without taking it, or -1 when none is waiting.
  virtual int PeekKey() = 0;
  // Takes the next key, waiting for one if needed; -1 when no key can ever
  // come (no terminal).
  virtual int ReadKey() = 0;
};

// No keyboard: nothing is ever waiting.
class NullKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  int PeekKey() override { return -1; }
  int ReadKey() override { return -1; }
};

// Keys given in advance, for tests.
class ScriptedKeyboard : public Keyboard {
 public:
  void Push(int key) { keys_.push_back(key); }
  bool KeyWaiting() override { return !keys_.empty(); }
  int PeekKey() override { return keys_.empty() ? -1 : keys_.front(); }
  int ReadKey() override {
    if (keys_.empty()) return -1;
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  size_t waiting() const { return keys_.size(); }

 private:
  std::deque<int> keys_;
};

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_KEYBOARD_H_
