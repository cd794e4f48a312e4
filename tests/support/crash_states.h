// What a power cut can leave of files a workload wrote.
//
// RecordingFileIo passes every call on to the real file layer and records,
// per file (by its name without the folder), each write with its bytes,
// each cut, sync, create and delete. CrashStates then builds the states a
// crash at any point of the recording may leave on disk: everything up to a
// file's last sync is there; every later change of that file may have been
// lost, each one whole (kWholeWrites) or each 4 KiB block of a write on its
// own (kBlocks, where a file that grew reads zeros in a lost block). Small
// windows are enumerated, large ones sampled with a fixed seed.
#ifndef ZANTORIA_TESTS_SUPPORT_CRASH_STATES_H_
#define ZANTORIA_TESTS_SUPPORT_CRASH_STATES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/forwarding_file_io.h"

namespace zantoria::testing {

// The files of a state by name; a file that does not exist is absent.
using FileSet = std::map<std::string, std::string>;

struct FileOp {
  enum Kind { kWrite, kTruncate, kSync, kCreate, kDelete };
  Kind kind;
  std::string file;    // name without the folder
  int64_t offset = 0;  // kWrite: where; kTruncate: the new size
  std::string bytes;   // kWrite: what
};

class RecordingFileIo : public ForwardingFileIo {
 public:
  explicit RecordingFileIo(FileIo& inner = DefaultFileIo()) : ForwardingFileIo(inner) {}

  // Only files whose names are in `names` are recorded (all when empty).
  void RecordOnly(std::set<std::string> names) { only_ = std::move(names); }
  const std::vector<FileOp>& ops() const { return ops_; }
  int64_t Count(FileOp::Kind kind) const;

  int Open(const std::string& path, FileOpenMode mode) override;
  int Create(const std::string& path) override;
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int Sync(int fd) override;
  int Truncate(int fd, int64_t size) override;
  int Close(int fd) override;
  int Delete(const std::string& path) override;

 private:
  const std::string* Recorded(int fd) const;
  void Note(FileOp op);

  std::set<std::string> only_;
  std::map<int, std::string> names_;  // open handles
  std::vector<FileOp> ops_;
};

enum class LossUnit { kWholeWrites, kBlocks };

struct CrashState {
  size_t crash_point = 0;  // ops made before the crash
  size_t lost = 0;         // changes (or blocks) lost of those not synced
  FileSet files;
};

// The files after the first `count` of `ops`, every one of them on disk.
FileSet Replayed(const FileSet& before, const std::vector<FileOp>& ops, size_t count);

// Calls `visit` with at most `limit` distinct states (different files) a
// crash during `ops` may leave, starting from `before`. Crash points are
// taken in order; a point whose unsynced changes give at most
// `enumerate_up_to` lost units has all subsets tried, the others random
// ones (seeded with `seed`). `visit` returns false to stop.
void ForEachCrashState(const FileSet& before, const std::vector<FileOp>& ops, LossUnit unit, size_t limit,
                       uint32_t seed, const std::function<bool(const CrashState&)>& visit);

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_CRASH_STATES_H_
