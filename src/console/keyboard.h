// Keyboard is where the program's keys come from: it can tell whether a key
// is waiting, look at that key without taking it, and take it.
//
// Keys are ints: printable keys and control keys have their byte value
// (Esc is kKeyEsc, Enter 13 or 10 as the terminal sends it); other keys have
// values above 255.
#ifndef ZANTORIA_CONSOLE_KEYBOARD_H_
#define ZANTORIA_CONSOLE_KEYBOARD_H_

#include <deque>
#include <initializer_list>

namespace zantoria {

inline constexpr int kKeyEsc = 27;

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // True when a key is waiting. Never blocks.
  virtual bool KeyWaiting() = 0;

  // Blocks until a key is waiting. False when no key can ever come (the
  // input has ended).
  virtual bool WaitForKey() = 0;

  // The waiting key, left waiting. REQUIRES: KeyWaiting().
  virtual int PeekKey() = 0;

  // Takes the waiting key. REQUIRES: KeyWaiting().
  virtual int ReadKey() = 0;
};

// No key is ever waiting: the keyboard of a run whose standard input is not
// a terminal.
class NullKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  bool WaitForKey() override { return false; }
  int PeekKey() override { return 0; }
  int ReadKey() override { return 0; }
};

// A keyboard that hands out a fixed list of keys, for tests. When the list
// is used up, no key is waiting and none will come.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<int> keys) : keys_(keys) {}

  void Push(int key) { keys_.push_back(key); }
  // Keys not taken yet.
  const std::deque<int>& keys() const { return keys_; }

  bool KeyWaiting() override { return !keys_.empty(); }
  bool WaitForKey() override { return !keys_.empty(); }
  int PeekKey() override { return keys_.empty() ? 0 : keys_.front(); }
  int ReadKey() override {
    if (keys_.empty()) return 0;
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }

 private:
  std::deque<int> keys_;
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_KEYBOARD_H_
