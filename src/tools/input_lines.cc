/*
 * Cuts input into lines inside one fixed buffer. Next looks for a line feed between pos_ and end_
 * and calls Read for another block when there is none. The line it hands out points into the
 * buffer, so it holds only until the following Next.
 */
#include "tools/input_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace zantoria {
namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

}  // namespace

// Next keeps at most max_line_bytes of an unfinished line before it calls Read, so a whole block
// always fits behind them. A read of zero bytes for lack of room would look like the end.
InputLines::InputLines(int fd, size_t max_line_bytes)
    : fd_(fd), max_line_(max_line_bytes), buf_(max_line_bytes + 2 * kBlockBytes) {}

InputLines::InputLines(std::istream& in, size_t max_line_bytes)
    : in_(&in), max_line_(max_line_bytes), buf_(max_line_bytes + 2 * kBlockBytes) {}

bool InputLines::Read() {
  if (at_end_ || !error_.empty()) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  const size_t room = std::min(kBlockBytes, buf_.size() - end_);
  if (fd_ >= 0) {
    for (;;) {
      const ssize_t n = ::read(fd_, buf_.data() + end_, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = std::strerror(errno);
        return false;
      }
      if (n == 0) at_end_ = true;
      end_ += static_cast<size_t>(n);
      return n > 0;
    }
  }
  std::streamsize n = 0;
  try {
    std::streambuf* sb = in_->rdbuf();
    n = sb == nullptr ? 0 : sb->sgetn(buf_.data() + end_, static_cast<std::streamsize>(room));
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  if (n <= 0) at_end_ = true;
  if (n > 0) end_ += static_cast<size_t>(n);
  return n > 0;
}

bool InputLines::Next(std::string_view* line, bool* too_long) {
  *too_long = false;
  size_t scanned = pos_;  // bytes before this have no line feed
  for (;;) {
    const void* nl = std::memchr(buf_.data() + scanned, '\n', end_ - scanned);
    if (nl != nullptr) {
      const size_t at = static_cast<const char*>(nl) - buf_.data();
      // too_long may stem from an earlier block, when only a short rest of the line is left here.
      if (*too_long || at - pos_ > max_line_) {
        *too_long = true;
        *line = {};
      } else {
        *line = std::string_view(buf_.data() + pos_, at - pos_);
      }
      pos_ = at + 1;
      return true;
    }
    if (end_ - pos_ > max_line_) {
      // Over the limit: drop what is at hand and look on for its end.
      *too_long = true;
      pos_ = end_;
    }
    // With pos_ 100 and end_ 150 this is 50; Read moves the bytes to 0 and the search resumes at
    // 50.
    scanned = end_ - pos_;  // relative, since Read moves the kept bytes
    if (!Read()) {
      if (!error_.empty()) return false;
      // An overlong last line may have been dropped entirely and must still be reported.
      if (end_ == pos_ && !*too_long) return false;  // the end
      // The last line, without a line feed.
      *line = *too_long ? std::string_view() : std::string_view(buf_.data() + pos_, end_ - pos_);
      pos_ = end_;
      return true;
    }
    scanned += pos_;
  }
}

}  // namespace zantoria
