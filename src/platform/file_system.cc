/*
 * Finds the mount that holds a path by reading /proc/self/mountinfo, and gathers what bears on
 * locking there. FileSystemOf feeds each line to ParseMountInfoLine, which splits and unescapes
 * the fields and classifies type and options, then keeps the best match. Two checks need no parsed
 * mount: ProbeLockExclusion tries a lock on a real file, and MissingGlusterClientOptions reads the
 * command lines of running processes. No state is kept between calls.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/unique_fd.h"

namespace zantoria {
namespace {

// Empty parts are dropped, so "a,,b" gives "a" and "b". The parts are views into the text behind
// `s` and hold only while that text lives.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// mountinfo writes a blank, tab, newline and backslash in a path as \ooo.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i >= 4) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      // A first digit of at most 3 keeps the value within one byte: \040 gives 0 + 32 + 0 = 32, a
      // blank, and \377 gives 255. Anything else is copied as it stands.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool HasOption(std::string_view options, std::string_view option) {
  for (std::string_view o : Split(options, ',')) {
    if (o == option) return true;
  }
  return false;
}

bool IsNetworkType(std::string_view type) {
  static constexpr std::array<std::string_view, 16> kNetwork = {
      "nfs", "nfs4", "cifs", "smb3",  "smbfs",  "fuse.glusterfs", "glusterfs", "ceph",
      "9p",  "afs",  "gfs2", "ocfs2", "lustre", "fuse.sshfs",     "fuse.ceph", "gpfs"};
  for (std::string_view t : kNetwork) {
    if (type == t) return true;
  }
  return false;
}

// Why locks through a mount of `type` with `options` stay on this machine,
// or "" when they are passed on (or the mount is local anyway).
std::string LocalLocksOnly(std::string_view type, std::string_view options) {
  if (type == "nfs" || type == "nfs4") {
    if (HasOption(options, "nolock")) return "the NFS mount has nolock";
    if (HasOption(options, "local_lock=all")) return "the NFS mount has local_lock=all";
    if (HasOption(options, "local_lock=posix")) return "the NFS mount has local_lock=posix";
  }
  if ((type == "cifs" || type == "smb3") && HasOption(options, "nobrl")) return "the SMB mount has nobrl";
  if (type == "fuse.sshfs") return "sshfs keeps byte-range locks on this machine";
  return "";
}

}  // namespace

std::optional<FileSystemInfo> ParseMountInfoLine(std::string_view line, std::string* device) {
  const std::vector<std::string_view> fields = Split(line, ' ');
  // id parent major:minor root mount-point options [optional...] - type source super-options
  size_t dash = 0;
  // The optional fields vary in number, so type and source are counted from the dash. In "36 35
  // 98:0 / /mnt rw master:1 - ext4 /dev/vda1 rw" the dash is field 7, the type field 8 and the
  // source field 9.
  for (size_t i = 6; i < fields.size(); ++i) {
    if (fields[i] == "-") {
      dash = i;
      break;
    }
  }
  if (dash == 0 || fields.size() < dash + 3) return std::nullopt;
  FileSystemInfo fs;
  fs.mount_point = Unescape(fields[4]);
  fs.options = std::string(fields[5]);
  fs.type = Unescape(fields[dash + 1]);
  fs.source = Unescape(fields[dash + 2]);
  // Joined before LocalLocksOnly runs, since an option such as nolock may stand in either list.
  if (dash + 3 < fields.size()) fs.options += "," + std::string(fields[dash + 3]);
  fs.network = IsNetworkType(fs.type);
  fs.local_locks_only = LocalLocksOnly(fs.type, fs.options);
  if (device != nullptr) *device = std::string(fields[2]);
  return fs;
}

std::optional<FileSystemInfo> FileSystemOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // stat() followed symbolic links, so the path compared with the mount points must have them
  // resolved too.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  const std::string resolved(real);
  std::free(real);
  const std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  std::ifstream in("/proc/self/mountinfo");
  std::optional<FileSystemInfo> best;
  bool best_on_device = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string device;
    auto fs = ParseMountInfoLine(line, &device);
    if (!fs) continue;
    const std::string& mp = fs->mount_point;
    // The character after the prefix must be a slash: "/mnt/bbs2/x" is not under "/mnt/bbs".
    const bool under =
        mp == "/" || resolved == mp ||
        (resolved.size() > mp.size() && resolved.compare(0, mp.size(), mp) == 0 && resolved[mp.size()] == '/');
    if (!under) continue;
    // A match on the device outranks depth, but is not required: when no line carries this number,
    // the deepest mount point above the path is still returned.
    const bool on_device = device == dev;
    // The mount the file is on: its device's, the deepest one; a later
    // line over the same point hides an earlier one.
    if (!best || (on_device && !best_on_device) ||
        (on_device == best_on_device && mp.size() >= best->mount_point.size())) {
      best = std::move(fs);
      best_on_device = on_device;
    }
  }
  return best;
}

int ProbeLockExclusion(const std::string& path, long long offset) {
  UniqueFd first(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!first) return -errno;
  UniqueFd second(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!second) return -errno;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  // Open-file-description locks belong to the open, not the process, so two opens in one process
  // can conflict. Classic F_SETLK locks would not show a conflict here.
  if (::fcntl(first.get(), F_OFD_SETLK, &fl) != 0) return -errno;
  struct flock probe = fl;
  const int asked = ::fcntl(second.get(), F_OFD_GETLK, &probe);
  // Kept before the unlock below, which may overwrite errno.
  const int err = errno;
  fl.l_type = F_UNLCK;
  ::fcntl(first.get(), F_OFD_SETLK, &fl);
  if (asked != 0) return -err;
  // F_OFD_GETLK sets the type to F_UNLCK when nothing stands in the way, else it describes the
  // conflicting lock.
  return probe.l_type == F_UNLCK ? 0 : 1;
}

std::vector<std::string> MissingGlusterClientOptions(const std::string& mount_point) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return {};
  std::vector<std::string> missing;
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    // The mount point must be the last argument, spelled exactly as given. A process whose command
    // line is empty or cannot be read is passed over.
    if (args.empty() || args[0].find("glusterfs") == std::string::npos || args.back() != mount_point) continue;
    missing.clear();
    for (const char* needed : {"--direct-io-mode=enable", "--attribute-timeout=0"}) {
      bool found = false;
      for (const std::string& a : args) found = found || a == needed;
      // Skips the two dashes: "--attribute-timeout=0" is reported as "attribute-timeout=0".
      if (!found) missing.push_back(needed + 2);
    }
    break;
  }
  ::closedir(proc);
  return missing;
}

std::string DescribeFileSystem(const FileSystemInfo& fs) {
  std::string text = fs.type;
  if (fs.network) text += " " + fs.source;
  text += " on " + fs.mount_point + (fs.network ? " (network)" : " (local)");
  return text;
}

}  // namespace zantoria
