// Which file system a file lives on, and whether the byte-range locks taken
// on it reach every process that may open it.
//
// The stations of a shared database keep each other out with byte-range
// locks on its control file. On a local disk every process of the machine
// sees them; on a network file system they must also reach the server, or
// a station on another machine changes the files under a station that
// believes it holds the exclusive lock. Some mounts keep locks on the
// client (an NFS mount with nolock or local_lock, an SMB mount with nobrl,
// a FUSE file system that does not pass locks on): those are named here so
// that the engine refuses to share files there (docs/network.md).
#ifndef ZANTORIA_PLATFORM_FILE_SYSTEM_H_
#define ZANTORIA_PLATFORM_FILE_SYSTEM_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

struct FileSystemInfo {
  std::string type;         // "ext4", "nfs4", "cifs", "fuse.glusterfs" ...
  std::string mount_point;  // where it is mounted
  std::string source;       // what is mounted ("localhost:/bbs", "/dev/vda1")
  std::string options;      // the mount's options and the file system's own
  // Other machines may open the same files through it.
  bool network = false;
  // Not empty when byte-range locks taken through this mount stay on this
  // machine: why (e.g. "the NFS mount has local_lock=all").
  std::string local_locks_only;
};

// The file system of `path` (which must exist), from /proc/self/mountinfo.
// nullopt when it cannot be told.
std::optional<FileSystemInfo> FileSystemOf(const std::string& path);

// One line of /proc/self/mountinfo as a FileSystemInfo; nullopt when the
// line is not one. `device` gets its "major:minor" field.
std::optional<FileSystemInfo> ParseMountInfoLine(std::string_view line, std::string* device = nullptr);

// Takes a write lock on one byte of `path` through one open of the file and
// asks through a second open whether the byte is locked: 1 when the second
// open sees the lock (locks exclude other processes on this mount), 0 when
// it does not, -errno when the test could not be made. The byte, far
// beyond any data, is `offset`; nothing is written.
int ProbeLockExclusion(const std::string& path, long long offset);

// For a GlusterFS mount: the client options among direct-io-mode=enable and
// attribute-timeout=0 that the client serving `mount_point` was started
// without (read from its command line). Without them the kernel keeps a
// station's file pages and sizes, and a station that keeps the database
// open can read what another machine has since changed (docs/network.md).
// Empty when both are there, or when no client is found.
std::vector<std::string> MissingGlusterClientOptions(const std::string& mount_point);

// One line for a person: "ext4 on /srv (local disk)", "fuse.glusterfs
// localhost:/bbs on /mnt/bbs (network)".
std::string DescribeFileSystem(const FileSystemInfo& fs);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_FILE_SYSTEM_H_
