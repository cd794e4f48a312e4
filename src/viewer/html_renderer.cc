#include "viewer/html_renderer.h"

#include <array>

namespace zantoria {
namespace {

// One blink period of the DOS text screen is about a second: the text shows
// for half of it and is hidden (its background stays) for the other half.
constexpr std::string_view kBlinkAnimation = "zantoria-blink 1s step-end infinite";

// The <pre>'s own colours: text in them needs no element.
constexpr int kPreForeground = kDefaultAttribute & 0x0F;
constexpr int kPreBackground = kDefaultAttribute >> 4;

constexpr char kHexDigits[] = "0123456789ABCDEF";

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

std::string_view HtmlSpanClasses(DosAttribute attr) {
  // Made once for all 256 attributes: a list selects a colour several times
  // a line.
  static const auto* table = [] {
    auto* t = new std::array<std::string, 256>();
    for (int v = 0; v < 256; ++v) {
      DosAttribute a{static_cast<uint8_t>(v)};
      std::string& s = (*t)[v];
      auto add = [&s](char kind, int digit) {
        if (!s.empty()) s += ' ';
        s += kind;
        if (digit >= 0) s += kHexDigits[digit];
      };
      if (a.Foreground() != kPreForeground) add('f', a.Foreground());
      if (a.Background() != kPreBackground) add('b', a.Background());
      if (a.Blink()) add('k', -1);
    }
    return t;
  }();
  return (*table)[attr.value];
}

std::string HtmlText(std::string_view text) {
  std::string out;
  AppendEscaped(CleanUtf8(text), out);
  return out;
}

HtmlRenderer::HtmlRenderer(ByteOutput& out, std::string_view title, const HtmlPageParts& parts) : out_(out) {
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
          std::to_string(kHtmlFontSizePx) + "px;line-height:" + std::to_string(kHtmlLineHeightPx) + "px;color:";
  head += DosColourHex(kPreForeground);
  head += ";background-color:";
  head += DosColourHex(kPreBackground);
  head += "}\n";
  // One rule for each colour a run can name: whatever the bulletin's size,
  // a run carries no more than its class names.
  for (int c = 0; c < 16; ++c) {
    head += ".f";
    head += kHexDigits[c];
    head += "{color:";
    head += DosColourHex(c);
    head += "}";
  }
  head += "\n";
  for (int c = 0; c < 8; ++c) {
    head += ".b";
    head += kHexDigits[c];
    head += "{background-color:";
    head += DosColourHex(c);
    head += "}";
  }
  head += "\n.k{animation:";
  head += kBlinkAnimation;
  head += "}\n";
  head += "@keyframes zantoria-blink{50%{color:transparent}}\n";
  head += "i{font-style:normal}\n";
  head += "@media (prefers-reduced-motion:reduce){pre i{animation:none!important}}\n";
  head += parts.extra_style;
  head += "</style>\n</head>\n<body>";
  head += parts.before_pre;
  // The line break right after <pre> is not content; a bulletin that begins
  // with an empty line keeps it.
  head += "<pre>\n";
  out_.Write(head);
}

void HtmlRenderer::Text(std::string_view utf8) {
  escaped_.clear();
  if (run_open_ && run_attr_ != attr_) CloseRun();
  // Blanks on the <pre>'s own background show none of their foreground, so
  // they need no element either (the indent of a list's description lines).
  const bool bare_blanks =
      !run_open_ && attr_.Background() == kPreBackground && utf8.find_first_not_of(' ') == std::string_view::npos;
  if (!run_open_ && !bare_blanks) {
    // Text in the <pre>'s own colours stands in the <pre> bare.
    std::string_view classes = HtmlSpanClasses(attr_);
    if (!classes.empty()) {
      // One class needs no quotes; every colour change of a list costs
      // these bytes, several times a line.
      const bool quote = classes.find(' ') != std::string_view::npos;
      escaped_ += quote ? "<i class=\"" : "<i class=";
      escaped_ += classes;
      escaped_ += quote ? "\">" : ">";
      run_open_ = true;
      run_attr_ = attr_;
    }
  }
  AppendEscaped(utf8, escaped_);
  out_.Write(escaped_);
}

void HtmlRenderer::CloseRun() {
  if (!run_open_) return;
  out_.Write("</i>");
  run_open_ = false;
}

void HtmlRenderer::LineEnd() {
  CloseRun();
  out_.Write("\n");
}

void HtmlRenderer::End(bool line_open) {
  CloseRun();
  if (line_open) out_.Write("\n");
  out_.Write("</pre>\n");
  out_.Write(after_pre_);
  out_.Write("</body>\n</html>\n");
}

}  // namespace zantoria
