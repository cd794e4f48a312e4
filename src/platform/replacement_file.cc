#include "platform/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace zantoria {
namespace {

// Attempts at a fresh name before giving up (a name is taken only by a
// writer that picked the same random digits, or by one that lost its
// file to another's clean-up in the moment before it locked it).
constexpr int kCreateAttempts = 8;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A write lock on the whole file, not waited for. 0, or -errno (-EAGAIN
// when another open file description holds a lock).
int LockWhole(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) return -(errno == EACCES ? EAGAIN : errno);
  return 0;
}

bool AllDigits(std::string_view s, bool hex) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = c >= 'a' && c <= 'f';
    if (!digit && !(hex && hex_letter)) return false;
  }
  return true;
}

}  // namespace

bool IsReplacementNameOf(std::string_view entry, std::string_view final_name) {
  // <final>.<pid>.<hex>.zantoria-tmp
  if (entry.size() <= final_name.size() + 1 + kReplacementSuffix.size()) return false;
  if (entry.substr(0, final_name.size()) != final_name || entry[final_name.size()] != '.') return false;
  if (entry.substr(entry.size() - kReplacementSuffix.size()) != kReplacementSuffix) return false;
  std::string_view middle =
      entry.substr(final_name.size() + 1, entry.size() - final_name.size() - 1 - kReplacementSuffix.size());
  size_t point = middle.find('.');
  if (point == std::string_view::npos) return false;
  return AllDigits(middle.substr(0, point), false) && AllDigits(middle.substr(point + 1), true);
}

std::string ReplacementTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  // A link that leads nowhere is replaced itself.
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

int RemoveStaleReplacements(const std::string& final_path) {
  const std::string folder = FolderOf(final_path);
  const std::string name = NameOf(final_path);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    if (!IsReplacementNameOf(entry->d_name, name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Only a regular file that nobody writes: its writer is gone.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockWhole(fd) == 0 && unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  closedir(dir);
  return removed;
}

int CreateReplacement(const std::string& final_path, std::string& temp_path) {
  struct stat old;
  const bool replaces = stat(final_path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A file we may not write is not ours to replace, as it was not when
  // lists were written in place.
  if (replaces && access(final_path.c_str(), W_OK) != 0) return -errno;
  std::random_device entropy;
  int err = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    char middle[48];
    std::snprintf(middle, sizeof middle, ".%ld.%08x", static_cast<long>(getpid()),
                  static_cast<unsigned>(entropy()));
    const std::string path = final_path + middle + std::string(kReplacementSuffix);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      err = errno;
      if (err == EEXIST) continue;
      return -err;
    }
    int locked = LockWhole(fd);
    // Between the create and the lock another writer's clean-up may have
    // taken the file for a leftover: then the name is no longer ours.
    struct stat mine;
    struct stat named;
    if (locked != 0 || fstat(fd, &mine) != 0 || stat(path.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
        mine.st_dev != named.st_dev) {
      ::close(fd);
      err = locked != 0 ? -locked : EEXIST;
      continue;
    }
    if (replaces) {
      // The new list is to be read by whoever could read the old one.
      if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed: the file stays ours, as a newly created list would.
      }
      fchmod(fd, old.st_mode & 07777);
    }
    temp_path = path;
    return fd;
  }
  return -err;
}

int PublishReplacement(const std::string& temp_path, const std::string& final_path) {
  if (rename(temp_path.c_str(), final_path.c_str()) != 0) return -errno;
  // The rename itself is on disk only once the folder is.
  int dir = ::open(FolderOf(final_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace zantoria
