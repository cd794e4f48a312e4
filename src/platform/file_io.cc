#include "platform/file_io.h"

#include "platform/dos_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zantoria {
namespace {

int LockCall(int fd, int cmd, short type, int64_t offset, int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;
  if (fcntl(fd, cmd, &fl) != 0) return -errno;
  if (cmd == F_OFD_GETLK) return fl.l_type == F_UNLCK ? 0 : 1;
  return 0;
}

// The directory part of `path` ("." when it has none).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int PosixFileIo::Open(const std::string& path, FileOpenMode mode) {
  if (!mode.write && mode.lockable) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EACCES && errno != EROFS && errno != EPERM) return -errno;
  }
  int fd = ::open(path.c_str(), (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

int PosixFileIo::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? -errno : fd;
}

int64_t PosixFileIo::PRead(int fd, void* buf, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t PosixFileIo::PWrite(int fd, const void* buf, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // A full disk shows as a short write, as DOS reports it.
      if (errno == ENOSPC || errno == EFBIG) return static_cast<int64_t>(done);
      return done > 0 ? static_cast<int64_t>(done) : -errno;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int PosixFileIo::Sync(int fd) { return ::fdatasync(fd) == 0 ? 0 : -errno; }

int64_t PosixFileIo::Size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -errno;
  return st.st_size;
}

int PosixFileIo::Truncate(int fd, int64_t size) { return ::ftruncate(fd, size) == 0 ? 0 : -errno; }

int PosixFileIo::Close(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

int PosixFileIo::Delete(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -errno; }

int PosixFileIo::Link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int PosixFileIo::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int PosixFileIo::SyncFolder(const std::string& path) {
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -errno;
  const int result = ::fsync(dir) == 0 ? 0 : -errno;
  ::close(dir);
  return result;
}

int PosixFileIo::Lock(int fd, int64_t offset, int64_t length, bool exclusive) {
  return LockCall(fd, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, offset, length);
}

int PosixFileIo::Unlock(int fd, int64_t offset, int64_t length) {
  return LockCall(fd, F_OFD_SETLK, F_UNLCK, offset, length);
}

int PosixFileIo::TestLock(int fd, int64_t offset, int64_t length, bool exclusive) {
  return LockCall(fd, F_OFD_GETLK, exclusive ? F_WRLCK : F_RDLCK, offset, length);
}

int PosixFileIo::FindLock(int fd, int64_t offset, int64_t length, bool exclusive, int64_t* start,
                          int64_t* lock_length) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return -errno;
  if (fl.l_type == F_UNLCK) return 0;
  *start = fl.l_start;
  *lock_length = fl.l_len;
  return 1;
}

FileIo& DefaultFileIo() {
  static PosixFileIo io;
  return io;
}

int FileIoDosError(int err, const std::string* path, bool is_lock) {
  if (err < 0) err = -err;
  if (is_lock && (err == EAGAIN || err == EACCES)) return dos::kLockViolation;
  switch (err) {
    case ENOENT:
      if (path != nullptr) {
        struct stat st;
        std::string dir = DirectoryOf(*path);
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
      }
      return dos::kFileNotFound;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return kDosDriveNotReady;
    default:
      return DosErrorFromErrno(err);
  }
}

}  // namespace zantoria
