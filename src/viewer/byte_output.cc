/*
 * Collects small writes in a buffer that goes to the descriptor when the next piece would not fit,
 * on Flush and on destruction.
 */
#include "viewer/byte_output.h"

#include <errno.h>
#include <unistd.h>

namespace zantoria {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

FdOutput::FdOutput(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }

FdOutput::~FdOutput() { Flush(); }

void FdOutput::Write(std::string_view bytes) {
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    // Too big to buffer; the Flush above has already sent the earlier bytes, so the order holds.
    if (bytes.size() >= kBufferSize) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

int FdOutput::Flush() {
  if (!buffer_.empty()) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  return error_;
}

void FdOutput::WriteOut(const char* data, size_t size) {
  while (size > 0 && error_ == 0) {
    // write may take only part of the data, so the loop goes on with the rest.
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace zantoria
