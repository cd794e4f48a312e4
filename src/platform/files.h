// File services of the system, on DOS names (see dos_path.h).
#ifndef ZANTORIA_PLATFORM_FILES_H_
#define ZANTORIA_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

// True only when a file of that name exists; a directory of that name, an
// empty name, an unmapped drive or any error gives false.
bool FileExists(std::string_view name);

// True when `dir` names a directory that could be made the current one
// (empty: the current directory). The process's current directory is never
// changed by the test.
bool IsValidDirectory(std::string_view dir);

// Removes the file; false when it could not be removed.
bool DeleteFile(std::string_view name);

// On Linux paths (already resolved): whether anything exists at `path`
// (false for an empty one), and the whole contents of a file.
bool PathExists(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string* bytes);

// Why this process may not both read and write the files at `paths`
// (Linux paths), in words: "permission denied: PATH" (or "read-only file
// system: PATH") for the first that exists and may not be opened for
// reading and writing, or that is missing and its folder lets no file be
// made there; empty when nothing stands in the way (always for root).
std::string WhyNoReadWriteAccess(const std::vector<std::string>& paths);

// A new temporary file for a program's own scratch data, open for reading
// and writing, in $TMPDIR (or /tmp when that is not set): a file without a
// name where the file system allows, else one unlinked at once, so that
// nothing of it is left however the program ends. The descriptor, or -1
// with the reason in `error`.
int OpenScratchFile(std::string* error);

// A file opened with read/write access and no sharing restriction, used to
// read fixed-length blocks or to learn a file's length. A file that Linux
// lets us only read is opened read-only: the system never writes through
// this class.
class BlockFile {
 public:
  BlockFile() = default;
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Opens `name`; false (and the DOS error number in dos_error()) when it
  // cannot be opened.
  bool Open(std::string_view name);

  // Reads up to `n` bytes at the current position; the number read (0 at
  // the end or on an error).
  // REQUIRES: Open() succeeded.
  size_t Read(void* buf, size_t n);

  // The file's length in bytes, or -1 on an error.
  int64_t Size() const;

  void Close();
  bool is_open() const { return fd_ >= 0; }
  int dos_error() const { return dos_error_; }

 private:
  int fd_ = -1;
  int dos_error_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_FILES_H_
