#include "viewer/html_renderer.h"

#include <array>

namespace zantoria {
namespace {

// One blink period of the DOS text screen is about a second: the text shows
// for half of it and is hidden (its background stays) for the other half.
constexpr std::string_view kBlinkAnimation = "zantoria-blink 1s step-end infinite";

void AppendEscaped(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
}

// `text` with every byte that does not belong to a valid UTF-8 character,
// and every control character, replaced by "?".
std::string CleanUtf8(std::string_view text) {
  constexpr size_t kBad = 4;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    auto b0 = static_cast<unsigned char>(text[i]);
    size_t extra = b0 < 0x80             ? 0
                   : (b0 & 0xE0) == 0xC0 ? 1
                   : (b0 & 0xF0) == 0xE0 ? 2
                   : (b0 & 0xF8) == 0xF0 ? 3
                                         : kBad;
    bool ok = extra != kBad && i + extra < text.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (ok && extra == 0 && (b0 < 0x20 || b0 == 0x7F)) ok = false;
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.append(text.substr(i, extra + 1));
    i += extra + 1;
  }
  return out;
}

}  // namespace

void AppendHtmlSpanStyle(DosAttribute attr, std::string& s) {
  s += "color:";
  s += DosColourHex(attr.Foreground());
  s += ";background-color:";
  s += DosColourHex(attr.Background());
  if (attr.Blink()) {
    s += ";animation:";
    s += kBlinkAnimation;
  }
}

std::string HtmlSpanStyle(DosAttribute attr) {
  std::string s;
  AppendHtmlSpanStyle(attr, s);
  return s;
}

HtmlRenderer::HtmlRenderer(ByteOutput& out, std::string_view title) : out_(out) {
  escaped_.reserve(8192);
  std::string head =
      "<!DOCTYPE html>\n"
      "<html>\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<meta name=\"generator\" content=\"zantoria-view\">\n"
      "<title>";
  AppendEscaped(CleanUtf8(title), head);
  head += "</title>\n<style>\n";
  head += "body{margin:0;background-color:#000000}\n";
  head += "pre{margin:0;padding:" + std::to_string(kHtmlPaddingPx) +
          "px;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Courier New\",monospace;"
          "font-size:" +
          std::to_string(kHtmlFontSizePx) + "px;line-height:" + std::to_string(kHtmlLineHeightPx) +
          "px;color:#AAAAAA;background-color:#000000}\n";
  head += "@keyframes zantoria-blink{50%{color:transparent}}\n";
  head += "@media (prefers-reduced-motion:reduce){pre span{animation:none!important}}\n";
  // The line break right after <pre> is not content; a bulletin that begins
  // with an empty line keeps it.
  head += "</style>\n</head>\n<body><pre>\n";
  out_.Write(head);
}

void HtmlRenderer::Text(std::string_view utf8) {
  escaped_.clear();
  if (span_open_ && span_attr_ != attr_) CloseSpan();
  if (!span_open_) {
    escaped_ += "<span style=\"";
    AppendHtmlSpanStyle(attr_, escaped_);
    escaped_ += "\">";
    span_open_ = true;
    span_attr_ = attr_;
  }
  AppendEscaped(utf8, escaped_);
  out_.Write(escaped_);
}

void HtmlRenderer::CloseSpan() {
  if (!span_open_) return;
  out_.Write("</span>");
  span_open_ = false;
}

void HtmlRenderer::LineEnd() {
  CloseSpan();
  out_.Write("\n");
}

void HtmlRenderer::End(bool line_open) {
  CloseSpan();
  if (line_open) out_.Write("\n");
  out_.Write("</pre>\n</body>\n</html>\n");
}

}  // namespace zantoria
