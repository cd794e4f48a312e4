/*
 * Packs records back to back in a memory buffer, writes it to a scratch file when the next record
 * does not fit, and later hands the records back in the same order through that buffer. Writing
 * and reading share pos_, so Finish has to empty the buffer before Rewind turns it over to
 * reading. The first error is kept, and its flag stops further file access.
 */
#include "tools/record_spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace zantoria {
namespace {

// Each record on disk: its line (4 bytes), its length (4 bytes), its bytes.
constexpr size_t kHeaderBytes = 8;

// Machine byte order will do, as the same object reads the numbers back; memcpy copes with the
// unaligned positions of packed records.
void PutU32(char* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool RecordSpool::Fail(const std::string& what, int err) {
  if (!failed_) error_ = what + ": " + std::strerror(err);
  failed_ = true;
  return false;
}

bool RecordSpool::Open(std::string* error) {
  fd_.reset(OpenScratchFile(error));
  if (!fd_) return false;
  buf_.resize(kBufferBytes);
  return true;
}

bool RecordSpool::Flush() {
  size_t done = 0;
  while (done < pos_) {
    const ssize_t n = ::pwrite(fd_.get(), buf_.data() + done, pos_ - done, static_cast<off_t>(bytes_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("cannot write the temporary file", errno);
    if (n == 0) return Fail("cannot write the temporary file", ENOSPC);
    done += static_cast<size_t>(n);
  }
  // Advanced only after the whole buffer is written, because the offsets above count from bytes_.
  bytes_ += pos_;
  pos_ = 0;
  return true;
}

bool RecordSpool::Append(uint32_t line, std::string_view stored) {
  if (failed_) return false;
  const size_t need = kHeaderBytes + stored.size();
  if (pos_ + need > buf_.size()) {
    if (!Flush()) return false;
    // The flush left pos_ at 0, so the record's own size is enough: 2,000,000 bytes grow the
    // buffer to 2,000,008.
    if (need > buf_.size()) buf_.resize(need);
  }
  PutU32(&buf_[pos_], line);
  PutU32(&buf_[pos_ + 4], static_cast<uint32_t>(stored.size()));
  std::memcpy(&buf_[pos_ + kHeaderBytes], stored.data(), stored.size());
  pos_ += need;
  ++records_;
  return true;
}

bool RecordSpool::Finish(std::string* error) {
  if (!failed_) Flush();
  if (failed_) {
    *error = error_;
    return false;
  }
  return true;
}

void RecordSpool::Rewind() {
  pos_ = end_ = 0;
  file_offset_ = 0;
}

bool RecordSpool::Fill(size_t n) {
  if (end_ - pos_ >= n) return true;
  if (failed_) return false;
  // Keep what is left, then read behind it.
  std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
  if (n > buf_.size()) buf_.resize(n);
  while (end_ < n) {
    // Sets no error: Next tells a clean end from a cut record by the bytes left over.
    if (file_offset_ >= bytes_) return false;  // the end
    const ssize_t got =
        ::pread(fd_.get(), buf_.data() + end_, buf_.size() - end_, static_cast<off_t>(file_offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail("cannot read the temporary file", errno);
    if (got == 0) return Fail("cannot read the temporary file", EIO);  // shorter than written
    end_ += static_cast<size_t>(got);
    file_offset_ += static_cast<uint64_t>(got);
  }
  return true;
}

bool RecordSpool::Next(uint32_t* line, std::string* stored) {
  if (!Fill(kHeaderBytes)) {
    if (!failed_ && end_ != pos_) Fail("cannot read the temporary file", EIO);  // a record cut short
    return false;
  }
  const uint32_t length = GetU32(&buf_[pos_ + 4]);
  // The header is not consumed yet, so it counts here too. Fill may move the record and change
  // pos_, so the line number is read afterwards.
  if (!Fill(kHeaderBytes + length)) {
    if (!failed_) Fail("cannot read the temporary file", EIO);
    return false;
  }
  *line = GetU32(&buf_[pos_]);
  stored->assign(&buf_[pos_ + kHeaderBytes], length);
  pos_ += kHeaderBytes + length;
  return true;
}

}  // namespace zantoria
