// The web page back end of the bulletin viewer: one self-contained HTML
// page (no scripts, no files beside it) holding the bulletin in a <pre>,
// every run of one colour in an <i> (the shortest element that can carry a
// class; its italics are turned off) whose classes name its colours from a
// fixed style sheet in the page's head, blinking text as a CSS animation.
// Text in the <pre>'s own colours stands bare. See docs/colour-view.md.
//
// The page fixes the font size and line height (below) so that the
// bulletin's cells sit on a grid: line n (from 0) is drawn from
// kHtmlPaddingPx + n * kHtmlLineHeightPx down.
#ifndef ZANTORIA_VIEWER_HTML_RENDERER_H_
#define ZANTORIA_VIEWER_HTML_RENDERER_H_

#include <string>
#include <string_view>
#include <utility>

#include "viewer/bulletin_scanner.h"
#include "viewer/byte_output.h"

namespace zantoria {

inline constexpr int kHtmlFontSizePx = 16;
inline constexpr int kHtmlLineHeightPx = 19;
inline constexpr int kHtmlPaddingPx = 8;

// What a page holds around the bulletin, for pages that belong to a set
// (the split pages of view_split.h). Both strings are HTML, written as they
// are.
struct HtmlPageParts {
  std::string extra_style;  // CSS rules added to the page's style sheet
  std::string before_pre;   // markup between <body> and the <pre>
};

class HtmlRenderer : public BulletinSink {
 public:
  // Writes the page's head with `title` (UTF-8; characters that are not
  // valid UTF-8 or are control characters become "?").
  // REQUIRES: `out` outlives the renderer.
  HtmlRenderer(ByteOutput& out, std::string_view title, const HtmlPageParts& parts = {});

  void Text(std::string_view utf8) override;
  void Attribute(DosAttribute attr) override { attr_ = attr; }
  void LineEnd() override;
  // Closes the page.
  void End(bool line_open) override;

  // Markup that End writes between the </pre> and the </body>.
  // REQUIRES: called before End.
  void SetAfterPre(std::string html) { after_pre_ = std::move(html); }

 private:
  void CloseRun();

  ByteOutput& out_;
  DosAttribute attr_;
  bool run_open_ = false;
  DosAttribute run_attr_;
  std::string escaped_;  // reused for escaping, so that no line allocates
  std::string after_pre_;
};

// The classes of a run of text in attribute `attr`, for example "fE b1" for yellow
// on blue: "f0" to "fF" the foreground, "b1" to "b7" the background, "k"
// blinking. The <pre>'s own colours (foreground 7, background 0) get no
// class, so that attribute 07 is "": text that needs no element.
std::string_view HtmlSpanClasses(DosAttribute attr);

// `text` (UTF-8) as HTML text: characters that are not valid UTF-8 or are
// control characters become "?", and & < > " are escaped.
std::string HtmlText(std::string_view text);

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_HTML_RENDERER_H_
