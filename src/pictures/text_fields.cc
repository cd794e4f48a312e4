#include "pictures/text_fields.h"

#include <algorithm>
#include <cstddef>

namespace zantoria {
namespace {

bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A width, count or margin brought into 0 .. kMaxTextLength.
std::size_t FieldWidth(int width) { return static_cast<std::size_t>(std::clamp(width, 0, kMaxTextLength)); }

}  // namespace

std::string RepeatChar(char byte, int count) { return std::string(FieldWidth(count), byte); }

std::string PadRight(std::string_view text, int width) {
  std::string out(text);
  if (out.size() < FieldWidth(width)) out.resize(FieldWidth(width), ' ');
  return out;
}

std::string PadLeft(std::string_view text, int width) {
  const std::size_t w = FieldWidth(width);
  if (text.size() >= w) return std::string(text);
  return std::string(w - text.size(), ' ') + std::string(text);
}

std::string CentreIn(std::string_view text, char fill, int width) {
  const std::size_t w = FieldWidth(width);
  if (text.size() >= w) return std::string(text);
  std::string out(w, fill);
  out.replace((w - text.size()) / 2, text.size(), text);
  return out;
}

std::string Centre(std::string_view text, int width) { return CentreIn(text, ' ', width); }

std::string_view TrimmedRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsWhite(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string TrimRight(std::string_view text) { return std::string(TrimmedRight(text)); }

std::string TrimBoth(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsWhite(text[begin])) ++begin;
  return TrimRight(text.substr(begin));
}

std::string SqueezeBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

WrapPoint WrapSplit(std::string_view text, int margin_in) {
  const std::size_t margin = std::max<std::size_t>(FieldWidth(margin_in), 1);
  const std::size_t length = text.size();
  // Positions count from 1, as the rules are stated; at(e) is byte e.
  auto at = [&text](std::size_t e) { return text[e - 1]; };
  std::size_t e = length;
  if (length > margin) {
    // Go to the end of the word under the margin, then back over blanks.
    e = margin;
    while (e <= length && at(e) != ' ') ++e;
    if (e > length) e = length;
    while (e > 0 && at(e) == ' ') --e;
    if (e > margin) {
      // That word runs past the margin: break before it, or cut hard when
      // there is no blank in front of it.
      while (e > 0 && at(e) != ' ') --e;
      if (e == 0) {
        e = margin;
      } else {
        while (e > 0 && at(e) == ' ') --e;
      }
    }
  }
  std::size_t next = e;
  while (next < length && text[next] == ' ') ++next;
  return WrapPoint{e, next};
}

WrappedText WrapAt(std::string_view text, int margin, bool pad) {
  const WrapPoint point = WrapSplit(text, margin);
  WrappedText out;
  out.head = std::string(text.substr(0, point.head));
  out.rest = std::string(text.substr(point.rest));
  const std::size_t width = std::max<std::size_t>(FieldWidth(margin), 1);
  if (pad && out.head.size() < width) out.head.resize(width, ' ');
  return out;
}

}  // namespace zantoria
