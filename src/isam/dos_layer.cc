// The engine's calls to the file layer. Each call records its DOS function
// number while no DOS error has been seen yet, and a failure stores the
// first DOS error number and sets the engine code for that kind of call.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "isam/engine_impl.h"
#include "platform/dos_error.h"

namespace zantoria {
namespace {

constexpr uint16_t kFnCreate = 0x3C00;
constexpr uint16_t kFnOpen = 0x3D00;
constexpr uint16_t kFnClose = 0x3E00;
constexpr uint16_t kFnRead = 0x3F00;
constexpr uint16_t kFnWrite = 0x4000;
constexpr uint16_t kFnDelete = 0x4100;
constexpr uint16_t kFnSeek = 0x4200;
constexpr uint16_t kFnSeekEnd = 0x4202;
constexpr uint16_t kFnCommit = 0x6800;
constexpr uint16_t kFnLock = 0x5C00;
constexpr uint16_t kFnUnlock = 0x5C01;
constexpr uint16_t kFnNetWareLock = 0xBC01;    // log physical record and lock
constexpr uint16_t kFnNetWareUnlock = 0xBE00;  // clear physical record
// How often a NetWare request that waits looks at the lock again.
constexpr uint32_t kNetWarePollMs = 5;

// Zeros are written this many at a time: a whole index row of ten keys.
constexpr size_t kZeroPiece = 32768;

}  // namespace

void EngineImpl::NoteCall(uint16_t function) {
  if (dos_error_ == 0) dos_function_ = function;
}

std::string EngineImpl::Resolve(const std::string& name) const { return resolve_ ? resolve_(name) : name; }

bool EngineImpl::DosFailed(int err, DosCall call, const std::string* path) {
  uint16_t dos = static_cast<uint16_t>(FileIoDosError(err, path, call == DosCall::kLock));
  if (dos == kDosDriveNotReady) {
    // What the start-up critical-error hook turns into "drive not ready".
    if (dos_error_ == 0) dos_error_ = dos;
    return Fail(isam_error::kDriveNotReady);
  }
  if (dos_error_ == 0) dos_error_ = dos;
  if ((dos == dos::kSharingViolation || dos == dos::kLockViolation) && call != DosCall::kLock) {
    // Caught by the network hook while the engine is initialised.
    return Fail(isam_error::kDosFailure);
  }
  using namespace isam_error;
  int16_t code = kDosFailure;
  switch (call) {
    case DosCall::kCreate:
      if (dos == dos::kPathNotFound) code = kPathNotFound;
      if (dos == dos::kTooManyOpenFiles) code = kTooManyOpenFiles;
      break;
    case DosCall::kOpen:
      if (dos == dos::kFileNotFound) code = kFileNotFound;
      if (dos == dos::kPathNotFound) code = kPathNotFound;
      if (dos == dos::kTooManyOpenFiles) code = kTooManyOpenFiles;
      if (dos == dos::kInvalidAccess) code = kInvalidAccess;
      break;
    case DosCall::kDelete:
      if (dos == dos::kFileNotFound) code = kFileNotFound;
      if (dos == dos::kPathNotFound) code = kPathNotFound;
      break;
    case DosCall::kClose:
    case DosCall::kSeek:
    case DosCall::kRead:
    case DosCall::kWrite:
    case DosCall::kFlush:
      if (dos == dos::kInvalidHandle) code = kInvalidHandle;
      break;
    case DosCall::kLock:
      break;
  }
  return Fail(code);
}

bool EngineImpl::DosCreate(DosFile& file) {
  NoteCall(kFnCreate);
  file.path = Resolve(file.name);
  int fd = io_->Create(file.path);
  if (fd < 0) return DosFailed(fd, DosCall::kCreate, &file.path);
  file.fd = fd;
  return true;
}

bool EngineImpl::DosOpen(DosFile& file, bool read_only, bool shared, bool lockable) {
  uint16_t mode = (read_only ? 0 : 2) | 0x80 | (shared ? 0x40 : 0);
  NoteCall(kFnOpen | mode);
  file.path = Resolve(file.name);
  int fd = io_->Open(file.path, FileOpenMode{!read_only, shared, lockable});
  if (fd < 0) return DosFailed(fd, DosCall::kOpen, &file.path);
  file.fd = fd;
  return true;
}

bool EngineImpl::DosClose(DosFile& file) {
  if (file.fd < 0) return true;
  const bool written = FlushGathered(file);
  file.gather = false;
  file.gathered.clear();
  NoteCall(kFnClose);
  int r = io_->Close(file.fd);
  file.fd = -1;
  if (r < 0) return DosFailed(r, DosCall::kClose);
  return written;
}

bool EngineImpl::DosDelete(const std::string& name) {
  NoteCall(kFnDelete);
  std::string path = Resolve(name);
  int r = io_->Delete(path);
  if (r < 0) return DosFailed(r, DosCall::kDelete, &path);
  return true;
}

// Linux byte-range locks are advisory: a read or write does not see them.
// Under DOS file sharing they are enforced, and a BBS node's record lock
// makes another station's read of those bytes fail. Files that other
// stations may lock therefore test the range first.
bool EngineImpl::ForeignLockHeld(DosFile& file, int64_t offset, size_t n, bool write, DosCall call) {
  if (!file.foreign_locks || n == 0) return false;
  if (!write && file.locks_known && !KnownLockOverlaps(file, offset, static_cast<int64_t>(n))) return false;
  int r = io_->TestLock(file.fd, offset, static_cast<int64_t>(n), write);
  if (r == 0) return false;
  if (r > 0) {
    if (dos_error_ == 0) dos_error_ = dos::kLockViolation;
    // Caught by the network hook: the call fails instead of prompting.
    Fail(isam_error::kDosFailure);
  } else {
    DosFailed(r, call);
  }
  return true;
}

bool EngineImpl::ReadRangeLocked(DosFile& file, int64_t offset, int64_t n) {
  if (file.locks_known && !KnownLockOverlaps(file, offset, n)) return false;
  return io_->TestLock(file.fd, offset, n, false) != 0;
}

// The ranges are found by asking for a conflicting lock over the whole file
// and again on each side of every range found, so 2k + 1 questions for k
// ranges. A node's record lock taken after this is not seen until the next
// read lock: the same race as a test of each read followed by the read,
// stretched over one batch of reads (docs/network.md).
void EngineImpl::NoteForeignLocks(DosFile& file) {
  constexpr size_t kMostNoted = 64;
  ForgetForeignLocks(file);
  std::vector<std::pair<int64_t, int64_t>> ask{{0, INT64_MAX}};
  while (!ask.empty()) {
    const auto [from, to] = ask.back();
    ask.pop_back();
    int64_t start = 0, length = 0;
    const int r = io_->FindLock(file.fd, from, to == INT64_MAX ? 0 : to - from, false, &start, &length);
    if (r < 0 || file.known_locks.size() == kMostNoted) {
      // Reads test each range themselves.
      ForgetForeignLocks(file);
      return;
    }
    if (r == 0) continue;
    const int64_t end = length == 0 || start > INT64_MAX - length ? INT64_MAX : start + length;
    start = std::max(start, from);
    const int64_t stop = std::min(end, to);
    if (start >= stop) {
      // An answer outside the range asked about: trust none of them.
      ForgetForeignLocks(file);
      return;
    }
    file.known_locks.emplace_back(start, stop);
    if (from < start) ask.emplace_back(from, start);
    if (stop < to) ask.emplace_back(stop, to);
  }
  file.locks_known = true;
}

bool EngineImpl::DosRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got) {
  NoteCall(kFnSeek);
  if (file.fd < 0) return DosFailed(EBADF, DosCall::kSeek);
  NoteCall(kFnRead);
  const int64_t gathered_at = file.gathered.empty() ? INT64_MAX : file.gathered_at;
  if (offset < 0 || offset + static_cast<int64_t>(n) <= gathered_at) return FileRead(file, offset, buf, n, got);
  // Some of the bytes wait among the gathered ones: the part before them
  // comes from the file, the rest from memory.
  const size_t before = offset < gathered_at ? static_cast<size_t>(gathered_at - offset) : 0;
  size_t from_file = 0;
  if (before > 0) {
    if (!FileRead(file, offset, buf, before, &from_file)) return false;
    if (from_file < before) {
      *got = from_file;
      return true;
    }
  }
  const size_t start = static_cast<size_t>(offset + static_cast<int64_t>(before) - gathered_at);
  const size_t take = start < file.gathered.size() ? std::min(n - before, file.gathered.size() - start) : 0;
  std::memcpy(static_cast<uint8_t*>(buf) + before, file.gathered.data() + start, take);
  *got = before + take;
  return true;
}

bool EngineImpl::FileRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got) {
  if (file.cache != nullptr && offset >= 0) return CachedRead(file, offset, static_cast<uint8_t*>(buf), n, got);
  return DirectRead(file, offset, buf, n, got);
}

bool EngineImpl::DirectRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got) {
  if (ForeignLockHeld(file, offset, n, false, DosCall::kRead)) return false;
  int64_t r = io_->PRead(file.fd, buf, n, offset);
  if (r < 0) return DosFailed(static_cast<int>(r), DosCall::kRead);
  *got = static_cast<size_t>(r);
  return true;
}

// A block is read whole, once, and kept when the file had all of it; where
// the cache is set to read runs, the uncached blocks that follow it are
// read with it (up to read_run_blocks, in one call). On a file other
// stations may lock, the blocks are tested first and read through the
// cache only when none of them is locked; when some are, the rest of the
// read goes to the file with the test of exactly its own bytes, as without
// a cache. A block found in the cache while the other stations' locks are
// known is served only when none of them covers the bytes read.
bool EngineImpl::CachedRead(DosFile& file, int64_t offset, uint8_t* buf, size_t n, size_t* got) {
  constexpr int64_t kBlock = static_cast<int64_t>(BlockCache::kBlockSize);
  BlockCache& cache = *file.cache;
  size_t done = 0;
  auto rest_from_file = [&](int64_t pos) {
    size_t rest = 0;
    if (!DirectRead(file, pos, buf + done, n - done, &rest)) return false;
    *got = done + rest;
    return true;
  };
  while (done < n) {
    const int64_t pos = offset + static_cast<int64_t>(done);
    const int64_t block = pos / kBlock;
    const size_t within = static_cast<size_t>(pos % kBlock);
    size_t valid = BlockCache::kBlockSize;
    const uint8_t* bytes = cache.Find(block);
    if (bytes != nullptr && file.locks_known &&
        KnownLockOverlaps(file, pos, static_cast<int64_t>(std::min<size_t>(kBlock - within, n - done)))) {
      return rest_from_file(pos);
    }
    if (bytes == nullptr) {
      int64_t run = 1;
      while (run < file.read_run_blocks && !cache.Contains(block + run)) ++run;
      if (file.foreign_locks && ReadRangeLocked(file, block * kBlock, run * kBlock)) return rest_from_file(pos);
      if (run == 1) {
        uint8_t* fill = cache.Prepare(block);
        const int64_t r = io_->PRead(file.fd, fill, BlockCache::kBlockSize, block * kBlock);
        if (r < 0) return DosFailed(static_cast<int>(r), DosCall::kRead);
        valid = static_cast<size_t>(r);
        if (valid == BlockCache::kBlockSize) cache.Filled(block);
        bytes = fill;
      } else {
        run_buffer_.resize(static_cast<size_t>(run * kBlock));
        const int64_t r = io_->PRead(file.fd, run_buffer_.data(), run_buffer_.size(), block * kBlock);
        if (r < 0) return DosFailed(static_cast<int>(r), DosCall::kRead);
        // The whole blocks read are kept; the first is served from the run.
        for (int64_t b = 0; (b + 1) * kBlock <= r; ++b) {
          uint8_t* fill = cache.Prepare(block + b);
          std::memcpy(fill, run_buffer_.data() + b * kBlock, BlockCache::kBlockSize);
          cache.Filled(block + b);
        }
        valid = static_cast<size_t>(std::min<int64_t>(r, kBlock));
        bytes = run_buffer_.data();
      }
    }
    if (within >= valid) break;  // the end of the file
    const size_t take = std::min(valid - within, n - done);
    std::memcpy(buf + done, bytes + within, take);
    done += take;
    if (valid < BlockCache::kBlockSize) break;
  }
  *got = done;
  return true;
}

bool EngineImpl::DosReadExactly(DosFile& file, int64_t offset, void* buf, size_t n) {
  size_t got = 0;
  if (!DosRead(file, offset, buf, n, &got)) return false;
  if (got < n) return Fail(isam_error::kShortRead);
  return true;
}

// A bulk load adds thousands of records, each a write of a slot or two at
// the end of the data file, and on a shared file a test for other
// stations' locks before each write. While this station alone writes the
// data file and it is not journalled (GatherAppends), writes that follow
// each other beyond the file's end are gathered instead and go out as one
// write of up to kGatherBytes, with one lock test: when the run is full,
// when a write would overlap it or leave a gap after it, and before the
// file is synced, cut, closed or left to other stations (FlushFile). Reads
// and writes of gathered bytes are served in memory; the size of the file
// includes them. A run that cannot be written stays gathered, so that what
// this station reads stays what it wrote.
bool EngineImpl::DosWrite(DosFile& file, int64_t offset, const void* buf, size_t n) {
  NoteCall(kFnSeek);
  if (file.fd < 0) return DosFailed(EBADF, DosCall::kSeek);
  NoteCall(kFnWrite);
  if (file.gather && offset >= 0) {
    std::vector<uint8_t>& run = file.gathered;
    const int64_t run_end = file.gathered_at + static_cast<int64_t>(run.size());
    const int64_t write_end = offset + static_cast<int64_t>(n);
    const auto* bytes = static_cast<const uint8_t*>(buf);
    if (!run.empty() && offset >= file.gathered_at && write_end <= run_end) {
      std::memcpy(run.data() + (offset - file.gathered_at), bytes, n);
      return true;
    }
    if (!run.empty() && offset == run_end && run.size() + n <= kGatherBytes) {
      run.insert(run.end(), bytes, bytes + n);
      return true;
    }
    if (!run.empty() && write_end > file.gathered_at && !FlushGathered(file)) return false;
    if (run.empty() && offset >= file.end && n < kGatherBytes) {
      if (file.cache != nullptr) file.cache->Invalidate(offset, static_cast<int64_t>(n));
      run.reserve(kGatherBytes);
      file.gathered_at = offset;
      run.assign(bytes, bytes + n);
      return true;
    }
  }
  if (file.journal_of != nullptr && !WritePendingJournal(file.journal_of)) return false;
  if (ForeignLockHeld(file, offset, n, true, DosCall::kWrite)) return false;
  if (file.cache != nullptr) file.cache->Invalidate(offset, static_cast<int64_t>(n));
  int64_t r = io_->PWrite(file.fd, buf, n, offset);
  if (r < 0) return DosFailed(static_cast<int>(r), DosCall::kWrite);
  if (r > 0) file.end = std::max(file.end, offset + r);
  if (static_cast<size_t>(r) < n) return Fail(isam_error::kShortWrite);
  return true;
}

bool EngineImpl::FlushGathered(DosFile& file) {
  std::vector<uint8_t>& run = file.gathered;
  if (run.empty()) return true;
  NoteCall(kFnSeek);
  NoteCall(kFnWrite);
  if (file.journal_of != nullptr && !WritePendingJournal(file.journal_of)) return false;
  if (ForeignLockHeld(file, file.gathered_at, run.size(), true, DosCall::kWrite)) return false;
  // The cache may have read the end of the file since the run began.
  if (file.cache != nullptr) file.cache->Invalidate(file.gathered_at, static_cast<int64_t>(run.size()));
  const int64_t r = io_->PWrite(file.fd, run.data(), run.size(), file.gathered_at);
  if (r < 0) return DosFailed(static_cast<int>(r), DosCall::kWrite);
  file.end = std::max(file.end, file.gathered_at + r);
  if (static_cast<size_t>(r) < run.size()) {
    // What was written is on disk; the rest stays gathered.
    run.erase(run.begin(), run.begin() + r);
    file.gathered_at += r;
    return Fail(isam_error::kShortWrite);
  }
  run.clear();
  return true;
}

bool EngineImpl::GatherAppends(DosFile& file, bool on) {
  if (!on) {
    const bool written = FlushGathered(file);
    if (written) file.gather = false;
    return written;
  }
  if (file.gather) return true;
  int64_t size = 0;
  if (!DosSize(file, &size)) return false;
  file.end = size;
  file.gather = true;
  return true;
}

bool EngineImpl::DosWriteZeros(DosFile& file, int64_t offset, int64_t n) {
  static const uint8_t kZeros[kZeroPiece] = {};
  while (n > 0) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(n, kZeroPiece));
    if (!DosWrite(file, offset, kZeros, piece)) return false;
    offset += piece;
    n -= piece;
  }
  return true;
}

// Commits the file's data to disk. (There is no handle to duplicate and
// close as a fallback: a failed sync is reported, 10150 on a shared file.)
bool EngineImpl::DosFlush(DosFile& file, bool shared) {
  if (file.fd >= 0 && !FlushGathered(file)) return false;
  NoteCall(kFnCommit);
  if (file.fd < 0) return DosFailed(EBADF, DosCall::kFlush);
  int r = io_->Sync(file.fd);
  if (r < 0) {
    if (shared) {
      if (dos_error_ == 0) dos_error_ = static_cast<uint16_t>(FileIoDosError(r));
      return Fail(isam_error::kFlushFailed);
    }
    return DosFailed(r, DosCall::kFlush);
  }
  return true;
}

bool EngineImpl::DosSize(DosFile& file, int64_t* size) {
  NoteCall(kFnSeekEnd);
  if (file.fd < 0) return DosFailed(EBADF, DosCall::kSeek);
  int64_t r = io_->Size(file.fd);
  if (r < 0) return DosFailed(static_cast<int>(r), DosCall::kSeek);
  *size = file.gathered.empty() ? r : std::max(r, file.gathered_at + static_cast<int64_t>(file.gathered.size()));
  return true;
}

bool EngineImpl::DosTruncate(DosFile& file, int64_t size) {
  // A write of 0 bytes at `size` sets the end of the file.
  NoteCall(kFnSeek);
  if (file.fd < 0) return DosFailed(EBADF, DosCall::kSeek);
  // Gathered bytes beyond the new end are dropped, the rest written first.
  DropGatheredBeyond(file, size);
  if (!FlushGathered(file)) return false;
  NoteCall(kFnWrite);
  if (file.cache != nullptr) file.cache->Clear();
  int r = io_->Truncate(file.fd, size);
  if (r < 0) return DosFailed(r, DosCall::kWrite);
  file.end = size;
  return true;
}

// One lock request as the network type makes it, with its retries:
// - DOS file sharing: an attempt at once, then one every kLockPollMs
//   (a millisecond) until the time-out has passed on the engine's clock
//   (3072 ms for the exclusive and the open lock, 768 ms for a station's
//   own slot; one attempt for a time-out of 0). On DOS a refused request
//   was retried every 64 ms, each attempt a round trip over the network;
//   here an attempt is one local system call, so a waiting station looks
//   again much sooner and gets in as soon as the holder lets go (a scan
//   holds its read lock for half a millisecond at most), with the same
//   time-outs and the same results (docs/linux-mapping.md, "Locks"). The
//   waits between attempts are real sleeps: a station waiting 3 s makes
//   about 3,000 attempts, a few milliseconds of work.
// - NetWare's first request itself waits up to the time-out (the shell
//   waits in clock ticks of 55 ms; polled here every kNetWarePollMs); when
//   it fails and the time-out is not 0 the request is repeated without
//   waiting, every kLockRetryDelayMs, until the accumulated delay reaches
//   the time-out.
// With no network every lock succeeds. The first DOS error is kept.
bool EngineImpl::DosLock(DosFile& file, int64_t offset, int64_t length, int timeout_ms) {
  if (network_type_ == NetworkType::kNone) return true;
  const bool netware = network_type_ == NetworkType::kNetWare;
  const uint16_t fn = netware ? kFnNetWareLock : kFnLock;
  int first_err = 0;
  auto attempt = [&]() {
    NoteCall(fn);
    int r = io_->Lock(file.fd, offset, length, true);
    if (r < 0 && first_err == 0) first_err = r;
    return r == 0;
  };
  auto fatal = [&]() { return first_err != 0 && first_err != -EAGAIN && first_err != -EACCES; };
  if (netware) {
    // The first request waits up to the time-out, ending as soon as the
    // lock is had.
    const uint32_t ticks = static_cast<uint32_t>(timeout_ms) / 55;
    const int64_t deadline = clock_.MonotonicMs() + int64_t{ticks} * 55;
    bool got = attempt();
    while (!got && !fatal() && clock_.MonotonicMs() < deadline) {
      DelayMs(kNetWarePollMs);
      got = attempt();
    }
    const uint32_t delay = kLockRetryDelayMs;
    for (uint32_t waited = 0; !got && !fatal() && timeout_ms > 0 && waited < static_cast<uint32_t>(timeout_ms);) {
      DelayMs(delay);
      waited += delay;
      got = attempt();
    }
    if (got) return true;
  } else {
    const int64_t deadline = clock_.MonotonicMs() + std::max(timeout_ms, 0);
    for (;;) {
      if (attempt()) return true;
      if (fatal()) break;
      const int64_t left = deadline - clock_.MonotonicMs();
      if (left <= 0) break;
      DelayMs(static_cast<uint32_t>(std::min<int64_t>(left, kLockPollMs)));
    }
  }
  return DosFailed(first_err, DosCall::kLock);
}

bool EngineImpl::DosUnlock(DosFile& file, int64_t offset, int64_t length) {
  if (network_type_ == NetworkType::kNone) return true;
  NoteCall(network_type_ == NetworkType::kNetWare ? kFnNetWareUnlock : kFnUnlock);
  int r = io_->Unlock(file.fd, offset, length);
  if (r < 0) return DosFailed(r, DosCall::kLock);
  return true;
}

void EngineImpl::DelayMs(uint32_t ms) {
  constexpr uint32_t kMaxDelay = 3600000;
  clock_.SleepMs(std::min(ms, kMaxDelay));
}

}  // namespace zantoria
