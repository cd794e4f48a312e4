/*
 * Tests, reads, opens and deletes files through Linux calls. Functions that take a DOS name pass
 * it through DosPath::Resolve first and fail when it gives no path; those that take Linux paths
 * use them directly. BlockFile owns one descriptor, which Open replaces and Close gives up, and it
 * records a failed open as a DOS error number.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace zantoria {

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  auto path = DosPath::Resolve(name);
  if (!path) return false;
  struct stat st;
  return stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

std::string WhyNoReadWriteAccess(const std::vector<std::string>& paths) {
  // Reads the errno of the access() call just before it, so no other system call may come between.
  // Other errors give an empty text and are not reported.
  auto denied = [](const std::string& what) -> std::string {
    if (errno == EROFS) return "read-only file system: " + what;
    if (errno == EACCES || errno == EPERM) return "permission denied: " + what;
    return {};
  };
  for (const std::string& given : paths) {
    if (given.empty()) continue;
    // Named absolute, so that the message says where.
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(given, ec).lexically_normal().string();
    const std::string& path = ec ? given : absolute;
    if (access(path.c_str(), F_OK) == 0) {
      if (access(path.c_str(), R_OK | W_OK) != 0) {
        if (std::string why = denied(path); !why.empty()) return why;
      }
      continue;
    }
    if (errno == EACCES) return "permission denied: " + path;  // a folder on the way
    const size_t slash = path.find_last_of('/');
    // The folder that would hold a missing file: "/a/b.dat" gives "/a", "/b.dat" gives "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Making a file needs both write and search permission on its folder. A folder that is itself
    // missing is not reported.
    if (access(folder.c_str(), F_OK) == 0 && access(folder.c_str(), W_OK | X_OK) != 0) {
      if (std::string why = denied("the folder " + folder); !why.empty()) return why;
    }
  }
  return {};
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return !in.bad();
}

bool IsValidDirectory(std::string_view dir) {
  auto path = DosPath::Resolve(dir);
  if (!path) return false;
  struct stat st;
  return stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path->c_str(), X_OK) == 0;
}

bool DeleteFile(std::string_view name) {
  auto path = DosPath::Resolve(name);
  return path && unlink(path->c_str()) == 0;
}

BlockFile::~BlockFile() { Close(); }

bool BlockFile::Open(std::string_view name) {
  Close();
  dos_error_ = 0;
  auto path = DosPath::Resolve(name);
  if (!path) {
    dos_error_ = dos::kPathNotFound;  // the drive is not mapped
    return false;
  }
  fd_ = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
  // Only a refusal of write access earns a second, read-only try; after it, errno tells of that
  // try.
  if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd_ = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd_ < 0) {
    dos_error_ = DosErrorForOpen(*path, errno);
    return false;
  }
  struct stat st;
  // A read-only open accepts a directory, so it is turned away here. Close() leaves `dos_error_`
  // alone.
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    dos_error_ = dos::kAccessDenied;
    return false;
  }
  return true;
}

size_t BlockFile::Read(void* buf, size_t n) {
  size_t done = 0;
  auto* out = static_cast<char*>(buf);
  // One read may return less than asked, so it goes on until the end or an error. With 100 bytes
  // left and `n` at 512, the reads give 100, then 0, and the result is 100.
  while (done < n) {
    ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

int64_t BlockFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void BlockFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int OpenScratchFile(std::string* error) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors can mean that O_TMPFILE is not supported here. Others, such as a missing folder,
  // are reported without a second try.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/zantoria-scratch-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // mkostemp has put the real name into `name`; the open descriptor keeps the file alive without
    // it.
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) *error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
  return fd;
}

}  // namespace zantoria
