/*
 * Draws a byte stream into a rectangle of the screen. Write takes each byte through the
 * escape-sequence state first and the UTF-8 state second; what remains goes to Put and NewLine,
 * which move the cursor, scroll and draw. Both states are kept in members, so input may be cut
 * anywhere between two calls.
 */
#include "console/text_pane.h"

#include <vector>

#include "platform/cp437.h"

namespace zantoria {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; 0 when `lead` cannot
// start one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could begin only overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
  // neither counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

TextPane::TextPane(Screen& screen, const Rect& rect, std::uint8_t attr)
    : screen_(screen), rect_(rect), attr_(attr), row_(rect.top), col_(rect.left) {}

void TextPane::NewLine() {
  col_ = rect_.left;
  if (row_ < rect_.bottom) {
    ++row_;
    return;
  }
  // Scroll the rectangle up by one row.
  for (int row = rect_.top; row < rect_.bottom; ++row) {
    // Copying from the top down reads each row before it is overwritten.
    screen_.RestoreCells(row, rect_.left, screen_.SaveCells(row + 1, rect_.left, rect_.width()));
  }
  screen_.WriteAt(rect_.bottom, rect_.left, std::string(static_cast<size_t>(rect_.width()), ' '), attr_);
}

void TextPane::Put(unsigned char ch) {
  // The wrap waits for the next character: a row filled to its last column and then ended by a
  // line feed moves down one row, not two.
  if (col_ > rect_.right) NewLine();
  screen_.WriteAt(row_, col_, std::string(1, static_cast<char>(ch)), attr_);
  ++col_;
}

void TextPane::Write(std::string_view bytes) {
  ScreenUpdate update(screen_);
  for (unsigned char b : bytes) {
    // Terminal control sequences: Esc [ ... final byte, Esc ] ... BEL or
    // Esc \, and Esc followed by one byte.
    if (escape_ == Escape::kStart) {
      escape_ = b == '['                                         ? Escape::kControlSequence
                : (b == ']' || b == 'P' || b == '_' || b == '^') ? Escape::kString
                                                                 : Escape::kNone;
      continue;
    }
    if (escape_ == Escape::kControlSequence) {
      if (b >= 0x40 && b <= 0x7E) escape_ = Escape::kNone;
      continue;
    }
    if (escape_ == Escape::kString) {
      if (b == 0x07 || (string_escape_ && b == '\\')) escape_ = Escape::kNone;
      // Remembers whether the previous byte was Esc, so that only a backslash directly behind it
      // ends the string.
      string_escape_ = b == 0x1B;
      continue;
    }

    if (!partial_.empty()) {
      if ((b & 0xC0) == 0x80) {
        partial_.push_back(static_cast<char>(b));
        if (partial_.size() < SequenceLength(static_cast<unsigned char>(partial_[0]))) continue;
        std::optional<std::string> cp437 = Utf8ToCp437(partial_);
        partial_.clear();
        Put(cp437 && cp437->size() == 1 ? static_cast<unsigned char>((*cp437)[0]) : '?');
        continue;
      }
      // The byte that cut the sequence is not used up but handled below as a new one: 0xC3
      // followed by "A" shows "?A".
      partial_.clear();  // a cut sequence
      Put('?');
    }

    if (b >= 0x80) {
      if (SequenceLength(b) == 0) {
        Put('?');
      } else {
        partial_.push_back(static_cast<char>(b));
      }
      continue;
    }
    switch (b) {
      case 0x1B:
        escape_ = Escape::kStart;
        break;
      case '\n':
        NewLine();
        break;
      case '\r':
        col_ = rect_.left;
        break;
      case '\b':
        if (col_ > rect_.left) --col_;
        break;
      case '\t': {
        // Tab stops lie 8 columns apart, counted from the rectangle's left edge: offset 3 goes to
        // 8, offset 8 to 16. The fill stops at the right edge, so a tab does not wrap.
        int next = rect_.left + ((col_ - rect_.left) / 8 + 1) * 8;
        while (col_ < next && col_ <= rect_.right) Put(' ');
        break;
      }
      default:
        if (b >= 0x20 && b != 0x7F) Put(b);
        break;
    }
  }
}

}  // namespace zantoria
