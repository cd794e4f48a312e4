// Copying an optional text file (a header, footer or area header file)
// into a list.
//
// The files are looked up in the current directory; DOS names match
// whatever letter case the file has on disk. A file that is missing is
// simply not copied. A file that exists but cannot be opened, or whose
// reading fails part way, contributes the lines that could be read.
#ifndef ZANTORIA_LISTS_INCLUDE_FILE_H_
#define ZANTORIA_LISTS_INCLUDE_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

// Longest line taken from the header and footer include files.
inline constexpr size_t kIncludeLineBytes = 80;
// Longest line taken from an area header file.
inline constexpr size_t kAreaHeaderLineBytes = 255;

// The lines of `name`, each cut to `max_line` bytes; empty when the file
// cannot be opened.
std::vector<std::string> ReadIncludeLines(std::string_view name, size_t max_line);

// The name of area `area`'s header file with extension `extension`
// ("12.HDR", "12.bul").
std::string AreaHeaderFileName(int area, std::string_view extension);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_INCLUDE_FILE_H_
