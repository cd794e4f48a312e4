/*
 * Creates, closes and renames the temporary file; temp_ is non-empty only while the destructor has
 * a file to unlink.
 */
#include "viewer/replacing_file.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantoria {

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  std::string tmpl = path_ + ".XXXXXX";
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  temp_ = tmpl;
  // mkstemp makes the file private; the page is for others to read.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

int ReplacingFile::Close() {
  if (fd_ < 0) return 0;
  int fd = fd_;
  // Forgotten before the close, even if that fails, so that no later call closes a number that
  // another file may have by then.
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

int ReplacingFile::Commit() {
  if (int e = Close(); e != 0) return e;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return errno;
  temp_.clear();
  return 0;
}

}  // namespace zantoria
