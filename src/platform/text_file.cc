#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/replacement_file.h"

namespace zantoria {
namespace {

constexpr int kCtrlZ = 0x1A;
constexpr size_t kWriteBuffer = 64 * 1024;
// A replacing file's written pages are handed to the disk in steps of this.
constexpr int64_t kWritebackStep = 4 * 1024 * 1024;

}  // namespace

TextReader::~TextReader() { Close(); }

bool TextReader::Open(std::string_view name) {
  Close();
  failed_ = false;
  at_end_ = false;
  auto path = DosPath::Resolve(name);
  if (!path) return false;
  struct stat st;
  if (stat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  file_ = std::fopen(path->c_str(), "rbe");
  return file_ != nullptr;
}

int TextReader::Next() {
  if (at_end_ || file_ == nullptr) return EOF;
  int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) failed_ = true;
    at_end_ = true;
    return EOF;
  }
  if (c == kCtrlZ) {
    int after = std::getc(file_);
    if (after == EOF) {
      at_end_ = true;
      return EOF;
    }
    std::ungetc(after, file_);
  }
  return c;
}

bool TextReader::ReadLine(std::string& line, size_t max) {
  line.clear();
  int c = Next();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (c == '\r') {
      int after = Next();
      if (after == '\n' || after == EOF) break;
      if (line.size() < max) line.push_back('\r');
      c = after;
      continue;
    }
    if (line.size() < max) line.push_back(static_cast<char>(c));
    c = Next();
  }
  return true;
}

void TextReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

TextWriter::~TextWriter() {
  Discard();
  Close();
}

bool TextWriter::OpenWith(std::string_view name, int flags) {
  Discard();
  Close();
  error_ = 0;
  closed_ = false;
  offset_ = 0;
  writeback_from_ = 0;
  buffer_.clear();
  auto path = DosPath::Resolve(name);
  if (!path) {
    error_ = ENOENT;
    linux_path_.clear();
    return false;
  }
  linux_path_ = *path;
  struct stat st;
  if (stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    return false;
  }
  fd_ = ::open(path->c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  return true;
}

bool TextWriter::Create(std::string_view name) { return OpenWith(name, O_CREAT | O_TRUNC); }

bool TextWriter::OpenAppend(std::string_view name) { return OpenWith(name, O_CREAT | O_APPEND); }

bool TextWriter::CreateReplacing(std::string_view name) {
  Discard();
  Close();
  auto path = DosPath::Resolve(name);
  if (!path) {
    error_ = ENOENT;
    linux_path_.clear();
    return false;
  }
  const std::string target = ReplacementTarget(*path);
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device, a pipe, a folder: there is nothing to replace; such a name
    // is written (or refused) as it always was.
    return Create(name);
  }
  error_ = 0;
  closed_ = false;
  offset_ = 0;
  writeback_from_ = 0;
  buffer_.clear();
  linux_path_ = target;
  RemoveStaleReplacements(target);
  std::string temp;
  int fd = CreateReplacement(target, temp);
  if (fd < 0) {
    error_ = -fd;
    return false;
  }
  fd_ = fd;
  temp_path_ = temp;
  return true;
}

bool TextWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size() && error_ == 0) {
    const size_t want = buffer_.size() - done;
    int64_t n;
    if (io_ != nullptr) {
      n = io_->PWrite(fd_, buffer_.data() + done, want, offset_);
      if (n < 0) {
        errno = static_cast<int>(-n);
        n = -1;
      }
    } else {
      n = ::write(fd_, buffer_.data() + done, want);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
    } else if (n == 0) {
      error_ = ENOSPC;
    } else {
      done += static_cast<size_t>(n);
      offset_ += n;
    }
  }
  buffer_.clear();
  if (error_ == 0 && io_ == nullptr && !temp_path_.empty() && offset_ - writeback_from_ >= kWritebackStep) {
    // A replacing file is synced when it is closed: its pages start going
    // to disk now, while the lines after them are made, so that the sync
    // waits only for the last of them. Only a hint: what goes wrong shows
    // in the sync.
    ::sync_file_range(fd_, writeback_from_, offset_ - writeback_from_, SYNC_FILE_RANGE_WRITE);
    writeback_from_ = offset_;
  }
  return error_ == 0;
}

bool TextWriter::WriteLine(std::string_view text) { return Put(text, "\r\n"); }

bool TextWriter::WriteText(std::string_view bytes) { return Put(bytes, {}); }

bool TextWriter::Put(std::string_view first, std::string_view second) {
  if (!is_open() && error_ == 0) error_ = EBADF;
  if (error_ != 0) return false;
  // The buffer keeps its room from flush to flush: writing allocates
  // nothing once it has grown.
  if (buffer_.capacity() < kWriteBuffer) buffer_.reserve(kWriteBuffer + kWriteBuffer / 4);
  buffer_.append(first);
  if (!second.empty()) buffer_.append(second);
  if (buffer_.size() >= kWriteBuffer) return Flush();
  return true;
}

bool TextWriter::Close() {
  if (fd_ < 0 || closed_) return error_ == 0;
  Flush();
  if (!temp_path_.empty()) {
    // The replacing file must be on disk before its name is: a crash after
    // the rename must not leave an empty list.
    if (error_ == 0) {
      const int synced = io_ != nullptr ? io_->Sync(fd_) : (::fsync(fd_) == 0 ? 0 : -errno);
      if (synced != 0) error_ = -synced;
    }
    // The descriptor, and with it the lock that keeps other writers' clean-up
    // away, stays until Publish() or Discard().
    closed_ = true;
    return error_ == 0;
  }
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

bool TextWriter::Publish() {
  Close();
  if (temp_path_.empty()) return error_ == 0;
  if (error_ == 0) {
    const int published = PublishReplacement(temp_path_, linux_path_);
    if (published != 0) {
      error_ = -published;
    } else {
      // The name is the list's now; the descriptor (and the lock) can go.
      temp_path_.clear();
      ::close(fd_);
      fd_ = -1;
      closed_ = false;
    }
  }
  Discard();
  return error_ == 0;
}

void TextWriter::Discard() {
  if (temp_path_.empty()) return;
  ::unlink(temp_path_.c_str());
  temp_path_.clear();
  // Unlinked first, closed (and unlocked) after: no other writer can take
  // the name for a leftover in between.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  closed_ = false;
  buffer_.clear();
}

int TextWriter::dos_error() const {
  if (error_ == 0) return 0;
  return DosErrorForOpen(linux_path_, error_);
}

}  // namespace zantoria
