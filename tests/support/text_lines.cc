/*
 * Cuts text at each CR LF, searching on from the last.
 */
#include "support/text_lines.h"

namespace zantoria::testing {

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    // For "a\r\nb", pos goes 0, 3, 6, past the size 4.
    pos = end + 2;
  }
  return lines;
}

}  // namespace zantoria::testing
