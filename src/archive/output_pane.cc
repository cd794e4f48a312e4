/*
 * Cuts each line of text into pieces of the pane's width and keeps the rows on show in a deque,
 * which is redrawn whole once the pane has to scroll.
 */
#include "archive/output_pane.h"

#include <utility>

namespace zantoria {

OutputPane::OutputPane(int top, int left, int bottom, int right, std::uint8_t attr, DrawRow draw)
    : top_(top), left_(left), bottom_(bottom), right_(right), attr_(attr), draw_(std::move(draw)) {}

void OutputPane::AddLine(std::string_view cp437) {
  const size_t w = static_cast<size_t>(width());
  if (cp437.empty()) {
    AddRow({});
    return;
  }
  // With a width of 76, a line of 100 characters takes two rows, 76 and 24. The width must be at
  // least 1, or the loop would not advance.
  for (size_t at = 0; at < cp437.size(); at += w) AddRow(cp437.substr(at, w));
}

void OutputPane::AddRow(std::string_view text) {
  std::string row(text);
  row.resize(static_cast<size_t>(width()), ' ');
  if (rows_.size() < static_cast<size_t>(height())) {
    rows_.push_back(std::move(row));
    draw_(top_ + static_cast<int>(rows_.size()) - 1, left_, rows_.back(), attr_);
    return;
  }
  // Full: scroll up by one and redraw every row.
  rows_.pop_front();
  rows_.push_back(std::move(row));
  int r = top_;
  for (const std::string& shown : rows_) draw_(r++, left_, shown, attr_);
}

}  // namespace zantoria
