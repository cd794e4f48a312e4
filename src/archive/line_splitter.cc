#include "archive/line_splitter.h"

#include <algorithm>
#include <utility>

namespace zantoria {

LineSplitter::LineSplitter(LineSink sink, size_t max_line)
    : sink_(std::move(sink)), max_line_(max_line == 0 ? 1 : max_line) {}

void LineSplitter::Feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (escape_ == Escape::kAfterEsc) {
      // ESC [ starts a control sequence; any other ESC pair is dropped whole.
      escape_ = (c == '[') ? Escape::kInSequence : Escape::kNone;
      continue;
    }
    if (escape_ == Escape::kInSequence) {
      // Parameters and intermediates run up to a final byte 0x40-0x7E.
      if (u >= 0x40 && u <= 0x7E) escape_ = Escape::kNone;
      continue;
    }
    switch (c) {
      case '\n':
        Emit();
        break;
      case '\r':
        column_ = 0;
        break;
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\t':
        if (column_ >= max_line_) {
          Put(' ');
        } else {
          const size_t stop = std::min((column_ / 8 + 1) * 8, max_line_);
          while (column_ < stop) Put(' ');
        }
        break;
      case '\x1B':
        escape_ = Escape::kAfterEsc;
        break;
      default:
        // Other controls (a bell, a NUL) have nothing to show.
        if (u >= 0x20 && u != 0x7F) Put(c);
        break;
    }
  }
}

void LineSplitter::Finish() {
  if (!line_.empty()) Emit();
}

void LineSplitter::Put(char c) {
  if (column_ >= max_line_) {
    // The line has reached the limit: deliver it and go on with the rest
    // as a new line, the way a terminal wraps.
    Emit();
  }
  if (column_ < line_.size()) {
    line_[column_] = c;
  } else {
    line_.push_back(c);
  }
  ++column_;
}

void LineSplitter::Emit() {
  sink_(line_);
  line_.clear();
  column_ = 0;
}

}  // namespace zantoria
