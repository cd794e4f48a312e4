/*
 * Turns an optional text file into a vector of lines for the caller to write out in one go,
 * treating one that will not open like an empty one.
 */
#include "lists/include_file.h"

#include "pictures/number_picture.h"
#include "platform/text_file.h"

namespace zantoria {

std::vector<std::string> ReadIncludeLines(std::string_view name, size_t max_line) {
  std::vector<std::string> lines;
  TextReader reader;
  if (!reader.Open(name)) return lines;
  std::string line;
  while (reader.ReadLine(line, max_line)) lines.push_back(line);
  return lines;
}

std::string AreaHeaderFileName(int area, std::string_view extension) {
  return LongToText(area) + "." + std::string(extension);
}

}  // namespace zantoria
