// The records an import has checked, kept on disk between its two passes.
//
// The first pass of zantoria-db import reads the input once, checks every
// line and appends each record, as the bytes it will be stored as, with its
// line number; the second pass reads them back (more than once when it has
// to) and stores them. So the input is read exactly once (standard input
// too), and a file changed while the import runs cannot change what was
// checked. The spool is an unlinked temporary file in $TMPDIR (or /tmp):
// nothing of it is left behind, however the import ends.
//
// Failures stick: once a write fails (a full disk, a file-size limit) every
// later Append and Finish fails too, so that a record is never written
// after a gap or twice; once a read fails, Next keeps failing.
#ifndef ZANTORIA_TOOLS_RECORD_SPOOL_H_
#define ZANTORIA_TOOLS_RECORD_SPOOL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace zantoria {

class RecordSpool {
 public:
  RecordSpool() = default;
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;

  // Makes the temporary file. False (with the reason in `error`) when it
  // cannot be made.
  bool Open(std::string* error);

  // Appends the record `stored` of input line `line`. False once any
  // write has failed. REQUIRES: Open succeeded; Rewind not called yet.
  bool Append(uint32_t line, std::string_view stored);
  // Writes what is buffered. False (with the reason) when any write failed.
  bool Finish(std::string* error);

  // Starts reading at the first record. REQUIRES: Finish succeeded.
  void Rewind();
  // The next record and its line. False at the end, or on a read error
  // (failed() then tells, and the reason is in error()).
  bool Next(uint32_t* line, std::string* stored);

  uint64_t records() const { return records_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what, int err);
  bool Flush();
  // Makes at least `n` bytes available at buf_[pos_]; false at the end or
  // on a read error.
  bool Fill(size_t n);

  static constexpr size_t kBufferBytes = size_t{1} << 20;

  UniqueFd fd_;
  std::vector<char> buf_;
  size_t pos_ = 0;            // writing: bytes buffered; reading: next byte to hand on
  size_t end_ = 0;            // reading: bytes in the buffer
  uint64_t file_offset_ = 0;  // reading: where the next read starts
  uint64_t bytes_ = 0;        // bytes written to the file
  uint64_t records_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_RECORD_SPOOL_H_
