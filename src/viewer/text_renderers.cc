/*
 * Tracks in shown_ which colour the terminal has selected, so a run of text in one colour costs a
 * single escape sequence and blank lines cost none.
 */
#include "viewer/text_renderers.h"

namespace zantoria {

void AnsiRenderer::Text(std::string_view utf8) {
  if (!shown_ || *shown_ != attr_) {
    out_.Write(AnsiSelect(attr_));
    shown_ = attr_;
  }
  out_.Write(utf8);
}

void AnsiRenderer::LineEnd() {
  if (shown_) {
    out_.Write(kAnsiReset);
    shown_.reset();
  }
  out_.Write("\n");
}

void AnsiRenderer::End(bool line_open) {
  if (line_open) {
    LineEnd();
  } else if (shown_) {
    out_.Write(kAnsiReset);
    shown_.reset();
  }
}

}  // namespace zantoria
