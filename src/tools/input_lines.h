// The lines of an import's input, read in large blocks: from a file
// descriptor (a file, or standard input in the program), or from a stream
// (the tests' standard input). Each line is handed on as the bytes it holds
// (a NUL byte too), without its line feed; a line longer than the limit is
// not kept but reported as too long, and the reading goes on after it. A
// read that fails is never taken as the end of the input.
#ifndef ZANTORIA_TOOLS_INPUT_LINES_H_
#define ZANTORIA_TOOLS_INPUT_LINES_H_

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

class InputLines {
 public:
  // Reads from `fd`, which stays the caller's.
  InputLines(int fd, size_t max_line_bytes);
  // Reads from `in`.
  InputLines(std::istream& in, size_t max_line_bytes);

  // The next line. False at the end of the input or after a read error
  // (read_error() tells). `*too_long` is set for a line over the limit,
  // whose bytes are not handed on.
  bool Next(std::string_view* line, bool* too_long);

  bool read_error() const { return !error_.empty(); }
  // Why the read failed.
  const std::string& error() const { return error_; }

 private:
  // Reads more bytes behind those kept; false at the end or on an error.
  bool Read();

  int fd_ = -1;
  std::istream* in_ = nullptr;
  size_t max_line_;
  std::vector<char> buf_;
  size_t pos_ = 0;  // start of the next line
  size_t end_ = 0;  // bytes in the buffer
  bool at_end_ = false;
  std::string error_;
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_INPUT_LINES_H_
