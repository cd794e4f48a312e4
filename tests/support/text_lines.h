// Splitting the CR LF text the program writes (lists, logs) into lines.
#ifndef ZANTORIA_TESTS_SUPPORT_TEXT_LINES_H_
#define ZANTORIA_TESTS_SUPPORT_TEXT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace zantoria::testing {

// The lines of `text`, each without its CR LF. A last line without CR LF
// counts as a line; an empty text has none. A bare CR or LF is text.
std::vector<std::string> CrLfLines(std::string_view text);

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_TEXT_LINES_H_
