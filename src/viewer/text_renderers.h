// The terminal back ends of the bulletin viewer: plain UTF-8 text, and
// UTF-8 text coloured with ANSI escape sequences.
#ifndef ZANTORIA_VIEWER_TEXT_RENDERERS_H_
#define ZANTORIA_VIEWER_TEXT_RENDERERS_H_

#include <optional>

#include "viewer/bulletin_scanner.h"
#include "viewer/byte_output.h"

namespace zantoria {

// The characters alone, one "\n" per line; colour codes leave no trace.
class PlainRenderer : public BulletinSink {
 public:
  // REQUIRES: `out` outlives the renderer.
  explicit PlainRenderer(ByteOutput& out) : out_(out) {}
  void Text(std::string_view utf8) override { out_.Write(utf8); }
  void Attribute(DosAttribute) override {}
  void LineEnd() override { out_.Write("\n"); }
  void End(bool line_open) override {
    if (line_open) out_.Write("\n");
  }

 private:
  ByteOutput& out_;
};

// Text in its colours. A colour is selected right before the text that
// has it, and every line ends with the terminal's own colours restored, so
// that a background colour never runs on past the text into the rest of
// the terminal's line, and the terminal is left as it was found.
class AnsiRenderer : public BulletinSink {
 public:
  // REQUIRES: `out` outlives the renderer.
  explicit AnsiRenderer(ByteOutput& out) : out_(out) {}
  void Text(std::string_view utf8) override;
  void Attribute(DosAttribute attr) override { attr_ = attr; }
  void LineEnd() override;
  void End(bool line_open) override;

 private:
  ByteOutput& out_;
  DosAttribute attr_;
  std::optional<DosAttribute> shown_;  // what the terminal has selected
};

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_TEXT_RENDERERS_H_
