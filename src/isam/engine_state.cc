// Engine-wide result state, start-up and shutdown, the exit handler, and
// the entry/exit bracket around every operation on an ISAM file.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "isam/engine_impl.h"

namespace zantoria {
namespace {

// Engines alive in the process. At exit every initialised one closes its
// open files, so that headers reach the disk even when the program ends
// through exit() without unwinding.
struct ExitRegistry {
  std::mutex mu;
  std::vector<EngineImpl*> engines;
  bool registered = false;
};

ExitRegistry& Registry() {
  static ExitRegistry* r = new ExitRegistry;  // never destroyed: used at exit
  return *r;
}

void CloseAllAtExit() {
  ExitRegistry& r = Registry();
  std::vector<EngineImpl*> engines;
  {
    std::lock_guard<std::mutex> l(r.mu);
    engines = r.engines;
  }
  for (EngineImpl* e : engines) {
    if (e->initialised()) e->CloseAllIsamFiles();
  }
}

}  // namespace

ErrorClass ErrorClassOf(int16_t code) {
  using namespace isam_error;
  if (code == 0) return ErrorClass::kNone;
  if (code == kFileNotFound || (code >= 10200 && code <= 10299) || code == kEndClassified) {
    return ErrorClass::kNotFound;
  }
  switch (code) {
    case kPathNotFound:
    case kReadOnly:
    case kDriveNotReady:
    case kNoStationNumber:
    case kLockTimeout:
    case kReadLockFailed:
    case kLockClassified:
    case kOpenLockFailed:
    case kSharedDosFailure:
    case kSyncFailed:
      return ErrorClass::kBusy;
    default:
      break;
  }
  if (code >= 10001 && code <= 10009) return ErrorClass::kUndone;
  return ErrorClass::kFailure;
}

EngineImpl::EngineImpl(Engine::Options options)
    : io_(options.io != nullptr ? options.io : &DefaultFileIo()),
      resolve_(std::move(options.resolve)),
      clock_(options.clock != nullptr ? *options.clock : DefaultClock()),
      own_random_(options.random != nullptr ? nullptr : std::make_unique<Random>()),
      random_(options.random != nullptr ? *options.random : *own_random_),
      heap_limit_(options.heap_bytes),
      data_cache_bytes_(options.data_cache_bytes),
      shared_data_cache_bytes_(options.shared_data_cache_bytes),
      gather_appends_(options.gather_appends) {
  io_scratch_.resize(4096);
  pack_buf_.resize(4096);
  scratch_key_.reserve(kMaxKeyLength);
  ExitRegistry& r = Registry();
  std::lock_guard<std::mutex> l(r.mu);
  r.engines.push_back(this);
  if (!r.registered) {
    r.registered = true;
    std::atexit(CloseAllAtExit);
  }
}

EngineImpl::~EngineImpl() {
  {
    ExitRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.mu);
    r.engines.erase(std::remove(r.engines.begin(), r.engines.end(), this), r.engines.end());
  }
  if (initialised_) CloseAllIsamFiles();
  // Whatever could not be closed is released without writing.
  for (const auto& f : open_files_) {
    for (DosFile* d : {&f->data, &f->index, &f->control}) {
      if (d->fd >= 0) io_->Close(d->fd);
    }
  }
  open_files_.clear();
}

void EngineImpl::Reset() {
  ok_ = true;
  error_ = 0;
  dos_error_ = 0;
  dos_function_ = 0;
}

bool EngineImpl::Fail(int16_t code) {
  if (ok_ || error_ == 0) error_ = code;
  ok_ = false;
  return false;
}

void EngineImpl::Replace(int16_t code) {
  ok_ = false;
  error_ = code;
}

bool EngineImpl::HeapTake(size_t n) {
  if (heap_limit_ - heap_used_ < n || heap_used_ > heap_limit_) return false;
  heap_used_ += n;
  return true;
}

void EngineImpl::HeapGive(size_t n) { heap_used_ = n > heap_used_ ? 0 : heap_used_ - n; }

uint32_t EngineImpl::EngineInit(NetworkType network, PageStackChoice pages) {
  Reset();
  if (initialised_) {
    Fail(isam_error::kAlreadyInitialised);
    return 0;
  }
  // Files left over from a failed shutdown stay where they are; the list of
  // this initialisation starts empty only when nothing is open.
  if (!NetworkSetUp(network)) {
    Fail(isam_error::kNetworkSetupFailed);
    return 0;
  }
  network_type_ = network;
  const size_t free_bytes = heap_limit_ > heap_used_ ? heap_limit_ - heap_used_ : 0;
  const size_t keep = pages.keep_free_bytes;
  size_t n = free_bytes > keep ? (free_bytes - keep) / kPageNodeCost : 0;
  if (pages.exactly_eight) n = std::min<size_t>(n, kMinPageNodes);
  if (n < static_cast<size_t>(kMinPageNodes)) {
    NetworkDone();
    Fail(isam_error::kTooFewPages);
    return 0;
  }
  HeapTake(n * kPageNodeCost);
  pages_.Init(static_cast<int>(n));
  initialised_ = true;
  return static_cast<uint32_t>(n & 0xFFFF);
}

void EngineImpl::EngineDone() {
  Reset();
  if (!initialised_) {
    Fail(isam_error::kNotInitialised);
    return;
  }
  CloseAllIsamFiles();
  if (!ok_) return;
  initialised_ = false;
  HeapGive(static_cast<size_t>(pages_.size()) * kPageNodeCost);
  pages_.Release();
  if (!NetworkDone()) Fail(isam_error::kNetworkDoneFailed);
}

bool EngineImpl::IsHandleOpen(const IsamFile* f) const {
  // The list is searched first, so that a stale pointer is never read.
  return f != nullptr &&
         std::any_of(open_files_.begin(), open_files_.end(), [f](const auto& open) { return open.get() == f; }) &&
         f->signature == kIsamSignature;
}

bool EngineImpl::EnterEngine() {
  Reset();
  return initialised_ || Fail(isam_error::kNotInitialised);
}

bool EngineImpl::Enter(IsamFile* f, uint16_t checks) {
  if (!EnterEngine()) return false;
  if (!IsHandleOpen(f)) return Fail(isam_error::kBadHandle);
  // A shared file's data cache serves the reads made under the read lock
  // (a scan's batches); any other operation reads from the file.
  const bool read_locked = f->lock && f->lock->read && !f->lock->exclusive;
  if (f->shared && f->data_cache && !read_locked && !(checks & kKeepDataCache)) DropDataCache(f);
  if (!read_locked) ForgetForeignLocks(f->data);
  if ((checks & kCheckWrite) && f->read_only) return Fail(isam_error::kReadOnly);
  // A change group that was undone takes no further changes until it ends.
  if ((checks & kCheckWrite) && f->scope.group && f->scope.failed_code != 0) return Fail(f->scope.failed_code);
  if ((checks & kCheckExclusive) && f->lock && !f->lock->no_locking && !f->lock->exclusive) {
    return Fail(isam_error::kNeedsExclusiveLock);
  }
  if (checks & kCheckKey) {
    int k = checks & 0xFF;
    if (k == 0 || k > f->num_keys) return Fail(isam_error::kBadKeyNumber);
  }
  if (f->lock) {
    LockState& ls = *f->lock;
    ls.temporary = false;
    if ((checks & kCheckSync) && !ls.exclusive && !ls.read && UsesProtocol(f)) {
      if (Synchronise(f, false)) {
        ls.temporary = true;
      } else {
        if (error_ == isam_error::kDosFailure) Replace(isam_error::kSyncFailed);
        return false;
      }
    }
  }
  return true;
}

void EngineImpl::DropDataCache(IsamFile* f) {
  if (!f->data_cache) return;
  f->data_cache->Clear();
  f->data_cache_since_us = clock_.MonotonicUs();
}

void EngineImpl::Leave(IsamFile* f) {
  if (!initialised_ || error_ == isam_error::kBadHandle) return;
  if (f == nullptr || !IsHandleOpen(f)) return;
  if (error_ == isam_error::kDosFailure && f->read_only) Replace(isam_error::kSharedDosFailure);
  if (!f->lock) return;
  if (error_ == isam_error::kDosFailure) Replace(isam_error::kSharedDosFailure);
  if (f->lock->temporary) {
    f->lock->temporary = false;
    if (!ReleaseReadLockInternal(f)) Replace(isam_error::kReleaseStationFailed);
  }
}

}  // namespace zantoria
