// The part of the archiving window where the archiver's output scrolls.
//
// Lines are written from the top row down; once the pane is full each new
// line scrolls the others up by one. A line wider than the pane continues
// on the next row, as it would on a terminal of that width. Every row is
// drawn padded with blanks to the pane's width, so no earlier text shows
// through.
#ifndef ZANTORIA_ARCHIVE_OUTPUT_PANE_H_
#define ZANTORIA_ARCHIVE_OUTPUT_PANE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace zantoria {

class OutputPane {
 public:
  // Draws `text` (exactly `width` characters) at (row, col) in `attr`.
  using DrawRow = std::function<void(int row, int col, std::string_view text, std::uint8_t attr)>;

  // The pane covers rows top..bottom and columns left..right (1-based,
  // both included).
  // REQUIRES: top <= bottom, left <= right.
  OutputPane(int top, int left, int bottom, int right, std::uint8_t attr, DrawRow draw);

  // Adds one line of code-page-437 text and draws the rows that changed.
  void AddLine(std::string_view cp437);

  int width() const { return right_ - left_ + 1; }
  int height() const { return bottom_ - top_ + 1; }

 private:
  void AddRow(std::string_view text);

  int top_, left_, bottom_, right_;
  std::uint8_t attr_;
  DrawRow draw_;
  std::deque<std::string> rows_;  // the rows shown, top first, at most height()
};

}  // namespace zantoria

#endif  // ZANTORIA_ARCHIVE_OUTPUT_PANE_H_
