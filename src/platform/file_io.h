// The file layer under the ISAM engine.
//
// FileIo is the small set of file calls the engine makes: open and create
// with access and sharing flags, positioned reads and writes, sync, size,
// truncate, close, delete and byte-range locks, and the name changes the
// tools make around the engine's files (link, rename, folder sync). Every call reports failure
// as a negative errno value, so that the engine can derive the DOS error
// numbers its callers expect (DosErrorFromErrno). PosixFileIo is the real
// implementation; tests wrap it to inject short reads, short writes and
// errors.
//
// Byte-range locks are Linux open-file-description locks (F_OFD_SETLK), so
// two handles conflict even inside one process: two engines ("stations")
// in one test program see each other's locks as separate machines would.
#ifndef ZANTORIA_PLATFORM_FILE_IO_H_
#define ZANTORIA_PLATFORM_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zantoria {

// Access and sharing of an open. Sharing modes have no effect on Linux
// beyond being recorded: the engine serialises access with byte-range locks.
struct FileOpenMode {
  bool write = true;       // read/write when true, read only when false
  bool deny_none = false;  // opened for sharing with other stations
  // The file carries the stations' byte-range locks. A DOS lock needs no
  // write access, but a Linux write lock does: a read-only open of such a
  // file asks for write access as well (nothing is written through it) and
  // stays read-only where the file's permissions refuse that.
  bool lockable = false;
};

class FileIo {
 public:
  virtual ~FileIo() = default;

  // Open an existing file. Returns a handle >= 0, or -errno.
  virtual int Open(const std::string& path, FileOpenMode mode) = 0;
  // Create (or truncate) a file for read/write. Returns a handle or -errno.
  virtual int Create(const std::string& path) = 0;
  // Read up to `n` bytes at `offset`. Returns the count read (0 at the end
  // of the file) or -errno.
  virtual int64_t PRead(int fd, void* buf, size_t n, int64_t offset) = 0;
  // Write up to `n` bytes at `offset`. Returns the count written (fewer
  // than `n` when the disk is full) or -errno.
  virtual int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) = 0;
  // Commit the file's data to disk. 0 or -errno.
  virtual int Sync(int fd) = 0;
  // The file's size in bytes, or -errno.
  virtual int64_t Size(int fd) = 0;
  // Cut or extend the file to `size` bytes. 0 or -errno.
  virtual int Truncate(int fd, int64_t size) = 0;
  // 0 or -errno.
  virtual int Close(int fd) = 0;
  // Remove a file by name. 0 or -errno.
  virtual int Delete(const std::string& path) = 0;
  // Give the file at `from` the further name `to` (which must not exist):
  // a hard link. 0 or -errno (-EPERM or -EOPNOTSUPP where the file system
  // has no hard links).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // Rename `from` to `to`, replacing `to` in one step. 0 or -errno.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Commit the names in the folder holding `path` (files made, renamed,
  // removed) to disk. 0 or -errno.
  virtual int SyncFolder(const std::string& path) = 0;

  // Byte-range locks on `length` bytes from `offset` (one attempt, no
  // waiting). Lock returns 0, or -EAGAIN when another handle holds a
  // conflicting lock, or another -errno.
  virtual int Lock(int fd, int64_t offset, int64_t length, bool exclusive) = 0;
  virtual int Unlock(int fd, int64_t offset, int64_t length) = 0;
  // 1 when a lock of that kind would conflict with another handle's lock,
  // 0 when it would not, or -errno.
  virtual int TestLock(int fd, int64_t offset, int64_t length, bool exclusive) = 0;
  // As TestLock (`length` 0: to the end of any file), and on a conflict
  // one of the conflicting locks' range in *start and *lock_length (0: to
  // the end of any file).
  virtual int FindLock(int fd, int64_t offset, int64_t length, bool exclusive, int64_t* start,
                       int64_t* lock_length) = 0;
};

// The real file layer on POSIX calls.
class PosixFileIo : public FileIo {
 public:
  int Open(const std::string& path, FileOpenMode mode) override;
  int Create(const std::string& path) override;
  int64_t PRead(int fd, void* buf, size_t n, int64_t offset) override;
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int Sync(int fd) override;
  int64_t Size(int fd) override;
  int Truncate(int fd, int64_t size) override;
  int Close(int fd) override;
  int Delete(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncFolder(const std::string& path) override;
  int Lock(int fd, int64_t offset, int64_t length, bool exclusive) override;
  int Unlock(int fd, int64_t offset, int64_t length) override;
  int TestLock(int fd, int64_t offset, int64_t length, bool exclusive) override;
  int FindLock(int fd, int64_t offset, int64_t length, bool exclusive, int64_t* start,
               int64_t* lock_length) override;
};

// The process-wide PosixFileIo (stateless, so one is enough).
FileIo& DefaultFileIo();

// DOS error number 21, "drive not ready" (a removed medium).
inline constexpr int kDosDriveNotReady = 21;

// The DOS error number of a failed file-layer call (see platform/dos_error.h
// for the general mapping). `path` is the name the call used, when it had
// one: a missing file whose directory is missing too gives "path not found"
// (3) instead of "file not found" (2). With `is_lock`, EAGAIN and EACCES
// mean another handle holds the range: a lock violation (33).
int FileIoDosError(int err, const std::string* path = nullptr, bool is_lock = false);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_FILE_IO_H_
