// A file layer for tests that passes calls on to the real one and injects
// faults: a failing or short N-th write, failing reads, a failing sync.
// Writes are counted from the moment the counter is reset.
#ifndef ZANTORIA_TESTS_SUPPORT_FAULT_FILE_IO_H_
#define ZANTORIA_TESTS_SUPPORT_FAULT_FILE_IO_H_

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_io.h"
#include "support/forwarding_file_io.h"

namespace zantoria::testing {

class FaultFileIo : public ForwardingFileIo {
 public:
  enum class WriteFault { kNone, kError, kShort, kNothing };

  explicit FaultFileIo(FileIo& inner = DefaultFileIo()) : ForwardingFileIo(inner) {}

  // The `n`-th write from now (1-based) fails as `fault`: kError returns
  // -err, kShort writes half the bytes, kNothing writes none (disk full).
  void FailWrite(int64_t n, WriteFault fault = WriteFault::kError, int err = EIO) {
    writes_ = 0;
    fail_write_at_ = n;
    write_fault_ = fault;
    write_errno_ = err;
  }
  // Every read from now fails with -err while `on` is true.
  void FailReads(bool on, int err = EIO) {
    fail_reads_ = on;
    read_errno_ = err;
  }
  void FailSyncs(bool on) { fail_syncs_ = on; }
  // A full disk from now on while `on`: writes that would make a file
  // longer write nothing (and a cut that would lengthen it fails); writes
  // within a file still succeed.
  void FullDisk(bool on) { full_disk_ = on; }
  // The next sync fails, those after it succeed again (as a sync reports
  // a lost write-back once).
  void FailNextSync() { fail_next_sync_ = true; }
  // Syncs succeed without reaching the disk (tests that do not look at
  // durability run much faster).
  void SkipSyncs(bool on) { skip_syncs_ = on; }
  // Reads return at most `n` bytes (a short read), -1 for no limit.
  void ShortReads(int64_t n) { short_reads_ = n; }
  // Called with the write's number after each write (and cut) has been
  // made: a test can copy the files as a crash right then would leave them.
  void AfterEachWrite(std::function<void(int64_t)> hook) { after_write_ = std::move(hook); }
  void ResetCounts() { writes_ = 0; }
  int64_t writes() const { return writes_; }
  bool fault_hit() const { return fault_hit_; }
  void ClearFaults() {
    fail_write_at_ = 0;
    fail_reads_ = false;
    fail_syncs_ = false;
    fail_next_sync_ = false;
    short_reads_ = -1;
    fault_hit_ = false;
  }

  int64_t PRead(int fd, void* buf, size_t n, int64_t offset) override;
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override;
  int Sync(int fd) override {
    if (fail_next_sync_) {
      fail_next_sync_ = false;
      fault_hit_ = true;
      return -EIO;
    }
    return fail_syncs_ ? -EIO : skip_syncs_ ? 0 : inner().Sync(fd);
  }
  int Truncate(int fd, int64_t size) override;

 private:
  // True when this write is the one to fail.
  bool CountWrite();

  int64_t writes_ = 0;
  int64_t fail_write_at_ = 0;
  WriteFault write_fault_ = WriteFault::kNone;
  int write_errno_ = EIO;
  bool fail_reads_ = false;
  int read_errno_ = EIO;
  bool fail_syncs_ = false;
  bool full_disk_ = false;
  bool fail_next_sync_ = false;
  bool skip_syncs_ = false;
  int64_t short_reads_ = -1;
  bool fault_hit_ = false;
  std::function<void(int64_t)> after_write_;
};

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_FAULT_FILE_IO_H_
