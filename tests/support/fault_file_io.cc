/*
 * Decides whether a read, write or cut reaches the inner layer unchanged, reaches it shortened, or
 * is answered here with a fault. Writes and cuts share one counter, advanced before any fault is
 * considered.
 */
#include "support/fault_file_io.h"

namespace zantoria::testing {

bool FaultFileIo::CountWrite() {
  ++writes_;
  // Equality makes the fault strike once: with 3 set, the third write fails and the fourth goes
  // through.
  if (fail_write_at_ > 0 && writes_ == fail_write_at_) {
    fault_hit_ = true;
    return true;
  }
  return false;
}

int64_t FaultFileIo::PRead(int fd, void* buf, size_t n, int64_t offset) {
  if (fail_reads_) return -read_errno_;
  if (short_reads_ >= 0 && static_cast<int64_t>(n) > short_reads_) n = static_cast<size_t>(short_reads_);
  return inner().PRead(fd, buf, n, offset);
}

int64_t FaultFileIo::PWrite(int fd, const void* buf, size_t n, int64_t offset) {
  if (CountWrite()) {
    switch (write_fault_) {
      case WriteFault::kError:
        return -write_errno_;
      case WriteFault::kShort:
        return inner().PWrite(fd, buf, n / 2, offset);
      case WriteFault::kNothing:
        return 0;
      case WriteFault::kNone:
        break;
    }
  }
  // A write that crosses the end is refused whole. In a 4096-byte file, 100 bytes at 3996 still
  // fit, but at 4000 they do not.
  if (full_disk_ && offset + static_cast<int64_t>(n) > inner().Size(fd)) {
    fault_hit_ = true;
    return 0;
  }
  int64_t written = inner().PWrite(fd, buf, n, offset);
  if (after_write_) after_write_(writes_);
  return written;
}

int FaultFileIo::Truncate(int fd, int64_t size) {
  // Cutting a file is a write of 0 bytes at its new end.
  if (CountWrite() && write_fault_ != WriteFault::kNone) return -write_errno_;
  if (full_disk_ && size > inner().Size(fd)) {
    fault_hit_ = true;
    return -ENOSPC;
  }
  int cut = inner().Truncate(fd, size);
  if (after_write_) after_write_(writes_);
  return cut;
}

}  // namespace zantoria::testing
