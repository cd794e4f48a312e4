/*
 * Converts Markdown line by line into code page 437 text. MarkdownToDosText picks out code fences,
 * headings and table rules; Inline strips the marks within a line while it is still UTF-8, and
 * ToCp437 converts the result character by character. Code block lines skip Inline, so their marks
 * survive.
 */
#include "doctext/dos_text_doc.h"

#include <vector>

#include "platform/cp437.h"

namespace zantoria {
namespace {

// The views point into `text`, which must outlive them. A final line feed adds no empty line:
// "a\n" gives one line, "\n\n" two empty ones.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Decodes one UTF-8 character at `i`; a byte that starts no valid
// character reads as U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int extra = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
  // Only one byte is skipped on bad input, here and in the loop below, so decoding resumes at the
  // very next byte and a good character behind a broken one is kept.
  if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= s.size())) {
    ++i;
    return 0xFFFD;
  }
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. E2 80 94 grows from 0x2 to 0x80 to 0x2014.
  char32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += 1 + extra;
  return cp;
}

// Plain stand-ins for typographic characters the code page lacks, and for
// those whose code-page byte is a control byte (an arrow is Ctrl-Z).
const char* StandIn(char32_t cp) {
  switch (cp) {
    case 0x2014:
      return "--";  // em dash
    case 0x2013:
      return "-";  // en dash
    case 0x2212:
      return "-";  // minus
    case 0x2018:
    case 0x2019:
      return "'";
    case 0x201C:
    case 0x201D:
      return "\"";
    case 0x2026:
      return "...";
    case 0x2192:
      return "->";
    case 0x2190:
      return "<-";
    case 0x00D7:
      return "x";
    default:
      return nullptr;
  }
}

std::string ToCp437(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = NextCodePoint(utf8, i);
    if (const char* s = StandIn(cp)) {
      out += s;
      continue;
    }
    auto byte = UnicodeToCp437(cp);
    if (!byte || (*byte < 0x20 && *byte != '\t') || *byte == 0x7F) {
      out += '?';
      continue;
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

// Inline Markdown: `code` loses its backticks, **strong** and *emphasis*
// their stars, [text](target) becomes "text (target)".
std::string Inline(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '`') continue;
    if (c == '*' && i + 1 < line.size() && line[i + 1] == '*') {
      ++i;
      continue;
    }
    if (c == '[') {
      size_t close = line.find("](", i);
      size_t end = close == std::string_view::npos ? close : line.find(')', close);
      // The first "]" must be the one before "(", so in "[a] [b](c)" the "[a]" stays plain text
      // and only "[b](c)" is a link.
      if (end != std::string_view::npos && line.find(']', i) == close) {
        // The label may hold marks of its own and is stripped in turn; the target is copied as it
        // stands.
        out += Inline(line.substr(i + 1, close - i - 1));
        out += " (";
        out += line.substr(close + 2, end - close - 2);
        out += ")";
        i = end;
        continue;
      }
    }
    out += c;
  }
  return out;
}

bool IsTableRule(std::string_view line) {
  if (line.size() < 3 || line[0] != '|') return false;
  return line.find_first_not_of("|-: ") == std::string_view::npos;
}

}  // namespace

std::string MarkdownToDosText(std::string_view markdown) {
  std::string out;
  auto emit = [&out](std::string_view utf8_line) {
    out += ToCp437(utf8_line);
    out += "\r\n";
  };
  bool in_code = false;
  for (std::string_view line : SplitLines(markdown)) {
    // The fence line is dropped whole, including a language name behind the backticks.
    if (line.substr(0, 3) == "```") {
      in_code = !in_code;
      continue;
    }
    if (in_code) {
      emit(line.empty() ? std::string() : "    " + std::string(line));
      continue;
    }
    if (!line.empty() && line[0] == '#') {
      size_t level = line.find_first_not_of('#');
      // Without a blank behind the "#" run, as in "#include", the line is ordinary text.
      if (level != std::string_view::npos && line[level] == ' ') {
        std::string title = ToCp437(Inline(line.substr(level + 1)));
        out += title + "\r\n";
        // Measured on the converted title, where one byte is one column: "A — B" becomes "A -- B"
        // and gets six marks.
        out += std::string(title.size(), level == 1 ? '=' : '-') + "\r\n";
        continue;
      }
    }
    // Reached only outside code blocks, so a similar line inside one is kept.
    if (IsTableRule(line)) continue;
    emit(Inline(line));
  }
  return out;
}

}  // namespace zantoria
