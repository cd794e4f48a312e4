// TextPane shows the console output of another program (the archiver) inside
// a rectangle of the screen, so that it cannot spill over the rest of the
// display: text runs on to the next row at the rectangle's right edge, a
// line feed starts a new row, and the rectangle's contents scroll up when the
// bottom row is full.
//
// Output is taken as UTF-8, as Linux programs write it; characters the code
// page lacks show as "?", terminal control sequences are dropped, and so are
// the other control bytes except line feed, carriage return, backspace and
// tab.
#ifndef ZANTORIA_CONSOLE_TEXT_PANE_H_
#define ZANTORIA_CONSOLE_TEXT_PANE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace zantoria {

class TextPane {
 public:
  // REQUIRES: `rect` lies on the screen and is at least one cell.
  TextPane(Screen& screen, const Rect& rect, std::uint8_t attr);

  // Shows `bytes`, which may end in the middle of a character or of a
  // control sequence; the rest is expected in the next call.
  void Write(std::string_view bytes);

 private:
  void Put(unsigned char ch);
  void NewLine();

  Screen& screen_;
  Rect rect_;
  std::uint8_t attr_;
  int row_;  // where the next character goes (screen row and column)
  int col_;
  std::string partial_;  // an unfinished UTF-8 sequence
  enum class Escape { kNone, kStart, kControlSequence, kString } escape_ = Escape::kNone;
  bool string_escape_ = false;  // an Esc seen inside a string sequence
};

}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_TEXT_PANE_H_
