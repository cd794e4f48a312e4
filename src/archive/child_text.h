// Turns a line of a child program's output into code-page-437 text.
//
// Programs on this system write UTF-8. Each character that the code page
// has becomes its byte; a character it lacks, and a byte that is not valid
// UTF-8, become "?", so whatever a child writes can be shown on the screen
// and passed on to standard output without raw bytes leaking through.
#ifndef ZANTORIA_ARCHIVE_CHILD_TEXT_H_
#define ZANTORIA_ARCHIVE_CHILD_TEXT_H_

#include <string>
#include <string_view>

namespace zantoria {

std::string ChildTextToCp437(std::string_view utf8);

}  // namespace zantoria

#endif  // ZANTORIA_ARCHIVE_CHILD_TEXT_H_
