// Where a rendered bulletin goes: a file descriptor written through a
// fixed buffer, or a string (for tests).
#ifndef ZANTORIA_VIEWER_BYTE_OUTPUT_H_
#define ZANTORIA_VIEWER_BYTE_OUTPUT_H_

#include <string>
#include <string_view>

namespace zantoria {

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
};

class StringOutput : public ByteOutput {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Buffers up to 64 KiB and writes it to `fd` (not owned). The first write
// error is kept and later writes are dropped.
class FdOutput : public ByteOutput {
 public:
  explicit FdOutput(int fd);
  ~FdOutput() override;  // flushes
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  void Write(std::string_view bytes) override;
  // Writes what is buffered. Returns 0 or the errno of the first failure.
  int Flush();
  int error() const { return error_; }

 private:
  void WriteOut(const char* data, size_t size);

  int fd_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_BYTE_OUTPUT_H_
