// The web page back end of the bulletin viewer: one self-contained HTML
// page (no scripts, no files beside it) holding the bulletin in a <pre>,
// every run of one colour in a <span> with its colours inline, blinking
// text as a CSS animation. See docs/colour-view.md.
//
// The page fixes the font size and line height (below) so that the
// bulletin's cells sit on a grid: line n (from 0) is drawn from
// kHtmlPaddingPx + n * kHtmlLineHeightPx down.
#ifndef ZANTORIA_VIEWER_HTML_RENDERER_H_
#define ZANTORIA_VIEWER_HTML_RENDERER_H_

#include <string>
#include <string_view>

#include "viewer/bulletin_scanner.h"
#include "viewer/byte_output.h"

namespace zantoria {

inline constexpr int kHtmlFontSizePx = 16;
inline constexpr int kHtmlLineHeightPx = 19;
inline constexpr int kHtmlPaddingPx = 8;

class HtmlRenderer : public BulletinSink {
 public:
  // Writes the page's head with `title` (UTF-8; characters that are not
  // valid UTF-8 or are control characters become "?").
  // REQUIRES: `out` outlives the renderer.
  HtmlRenderer(ByteOutput& out, std::string_view title);

  void Text(std::string_view utf8) override;
  void Attribute(DosAttribute attr) override { attr_ = attr; }
  void LineEnd() override;
  // Closes the page.
  void End(bool line_open) override;

 private:
  void CloseSpan();

  ByteOutput& out_;
  DosAttribute attr_;
  bool span_open_ = false;
  DosAttribute span_attr_;
  std::string escaped_;  // reused for escaping, so that no line allocates
};

// The inline style of a span in attribute `attr`, for example
// "color:#FFFFFF;background-color:#0000AA".
std::string HtmlSpanStyle(DosAttribute attr);
void AppendHtmlSpanStyle(DosAttribute attr, std::string& out);

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_HTML_RENDERER_H_
