// Network set-up and the sharing protocol of shared ISAM files
// (docs/control-file.md, "Sharing between stations").
//
// Stations (this program and the BBS nodes, each with its own engine, page
// stack and copies of the headers) share a file through byte-range locks on
// its control file and a change table kept there:
//   byte 3 (the first byte of slot 0)    the open lock, held while opening;
//   slot i = 3 + i*f .. 3 + i*f + f - 1  station i's change set; station i's
//                                        read lock locks its own slot;
//   bytes 3 .. 3 + 251*f - 1             the exclusive lock (every slot);
//   byte 0x7FFFFFFF - n                  station n's station-number lock.
// The table is valid when the word at offset 1 is 2000. A station releasing
// its exclusive lock ORs the set of headers it changed into every other
// station's slot; a station synchronising before an operation takes its own
// slot as the set of headers to re-read and whose cached pages to forget.
// A control file without the word 2000 holds the journal of a change that
// did not finish (or was never published): the next station undoes it and
// tells everyone to re-read everything.
#include <algorithm>
#include <cstring>

#include "isam/engine_impl.h"
#include "platform/file_system.h"

namespace zantoria {
namespace {

// The table is written in pieces of whole slots of at most this many bytes.
constexpr size_t kPublishPiece = 513;
// Synchronising reads head and own slot at once up to this many bytes.
constexpr int64_t kOneRead = 512;

int64_t ChangeSlot(const LockState& ls, int i) { return ChangeSlotOffset(ls.slot_size, i); }

bool BitSet(const uint8_t* set, int bit) { return (set[bit / 8] >> (bit % 8)) & 1; }
void SetBit(uint8_t* set, int bit) { set[bit / 8] = static_cast<uint8_t>(set[bit / 8] | (1u << (bit % 8))); }

}  // namespace

bool EngineImpl::NetworkSetUp(NetworkType type) {
  switch (type) {
    case NetworkType::kNone:
      station_count_ = 0;
      return true;
    case NetworkType::kNetWare:
      // NetWare must answer its presence request. On Linux the byte-range
      // locks are the kernel's own; there is no separate network layer to
      // look for, so it is always present.
      station_count_ = kStationSlots;
      return true;
    case NetworkType::kDosSharing:
      // DOS file sharing: the sharing retry count (one retry, no delay) has
      // no Linux counterpart, so setting it always succeeds; and file
      // sharing is always loaded, for the same reason as above.
      station_count_ = kStationSlots;
      return true;
    default:
      return false;
  }
}

bool EngineImpl::NetworkDone() {
  station_count_ = 0;
  return true;
}

// --- Locks ------------------------------------------------------------------

bool EngineImpl::ClaimStationNumber(IsamFile* f) {
  LockState& ls = *f->lock;
  int n = static_cast<int>(random_.Below(kStationSlots)) + 1;
  for (int tried = 0; tried < kStationSlots; ++tried) {
    if (DosLock(f->control, kStationLockBase - n, 1, 0)) {
      ls.station = n;
      // The failed attempts on numbers in use are no error.
      Reset();
      return true;
    }
    n = n == 1 ? kStationSlots : n - 1;
  }
  Reset();
  return Fail(isam_error::kNoStationNumber);
}

bool EngineImpl::CheckLocksExclude(IsamFile* f) {
  LockState& ls = *f->lock;
  const std::string& path = f->control.path;
  if (auto fs = FileSystemOf(path)) {
    ls.network_fs = fs->network;
    if (!fs->local_locks_only.empty()) return Fail(isam_error::kLocksDoNotExclude);
  }
  // The station-number lock just taken must be seen through another open
  // file description, as another process (or another station of this one)
  // would look at it. A file system that ignores locks, or keeps them per
  // descriptor, fails here.
  const int fd = io_->Open(path, FileOpenMode{false, true, true});
  if (fd < 0) return DosFailed(fd, DosCall::kOpen, &path);
  const int seen = io_->TestLock(fd, kStationLockBase - ls.station, 1, true);
  io_->Close(fd);
  if (seen < 0) return DosFailed(seen, DosCall::kLock);
  if (seen == 0) return Fail(isam_error::kLocksDoNotExclude);
  return true;
}

bool EngineImpl::ReleaseStationNumber(IsamFile* f) {
  LockState& ls = *f->lock;
  if (ls.station == 0) return true;
  bool ok = DosUnlock(f->control, kStationLockBase - ls.station, 1);
  ls.station = 0;
  if (!ok) {
    Replace(isam_error::kReleaseStationFailed);
    return false;
  }
  return true;
}

bool EngineImpl::LockStationSlots(IsamFile* f, int except) {
  const LockState& ls = *f->lock;
  const int64_t first = ChangeSlot(ls, 1), end = ChangeSlot(ls, kStationSlots + 1);
  if (except == 0) return DosLock(f->control, first, end - first, 0);
  const int64_t own = ChangeSlot(ls, except), own_end = own + ls.slot_size;
  if (own > first && !DosLock(f->control, first, own - first, 0)) return false;
  if (own_end < end && !DosLock(f->control, own_end, end - own_end, 0)) {
    if (own > first) io_->Unlock(f->control.fd, first, own - first);
    return false;
  }
  return true;
}

bool EngineImpl::UnlockStationSlots(IsamFile* f, int except) {
  const LockState& ls = *f->lock;
  const int64_t first = ChangeSlot(ls, 1), end = ChangeSlot(ls, kStationSlots + 1);
  if (except == 0) return DosUnlock(f->control, first, end - first);
  const int64_t own = ChangeSlot(ls, except), own_end = own + ls.slot_size;
  bool ok = true;
  if (own > first) ok = DosUnlock(f->control, first, own - first) && ok;
  if (own_end < end) ok = DosUnlock(f->control, own_end, end - own_end) && ok;
  return ok;
}

bool EngineImpl::LockOwnSlot(IsamFile* f, int timeout_ms) {
  const LockState& ls = *f->lock;
  return DosLock(f->control, ChangeSlot(ls, ls.station), ls.slot_size, timeout_ms);
}

bool EngineImpl::UnlockOwnSlot(IsamFile* f) {
  const LockState& ls = *f->lock;
  return DosUnlock(f->control, ChangeSlot(ls, ls.station), ls.slot_size);
}

bool EngineImpl::LockChangeArea(IsamFile* f) {
  return DosLock(f->control, ChangeSlot(*f->lock, 0), f->lock->change_area_length, kFileLockTimeoutMs);
}

bool EngineImpl::UnlockChangeArea(IsamFile* f) {
  return DosUnlock(f->control, ChangeSlot(*f->lock, 0), f->lock->change_area_length);
}

// --- Change sets ------------------------------------------------------------

void EngineImpl::AllBits(const IsamFile* f, uint8_t* set) const {
  std::memset(set, 0, kMaxChangeSetBytes);
  for (int b = 0; b <= ChangedBit(f->num_keys); ++b) SetBit(set, b);
}

void EngineImpl::BuildChangeSet(IsamFile* f, uint8_t* set) {
  LockState& ls = *f->lock;
  std::memset(set, 0, kMaxChangeSetBytes);
  if (ls.publish_all_pending) {
    ls.publish_all_pending = false;
    AllBits(f, set);
    return;
  }
  if (!f->modified) return;
  SetBit(set, ChangedBit(f->num_keys));
  for (int d = 0; d <= f->num_keys; ++d) {
    if (f->desc[d].header_dirty || f->desc[d].header_written) SetBit(set, d);
  }
}

bool EngineImpl::PublishChangeSet(IsamFile* f, const uint8_t* set) {
  const LockState& ls = *f->lock;
  const int fs = ls.slot_size;
  const size_t table = static_cast<size_t>(ChangeTableLength(fs));
  // The word kTableValid and the table, staged in one buffer.
  constexpr size_t kWord = kChangeTableOffset - kTableValidOffset;
  std::vector<uint8_t>& buf = io_scratch_;
  if (buf.size() < table + kWord) buf.resize(table + kWord);
  uint8_t* slots = buf.data() + kWord;
  std::memset(slots, 0, table);
  bool all = true;
  for (int b = 0; b <= ChangedBit(f->num_keys); ++b) all = all && BitSet(set, b);
  if (!all) {
    size_t got = 0;
    if (!DosRead(f->control, ChangeSlot(ls, 0), slots, table, &got)) return false;
    // Missing bytes of a short table read as zeros.
    std::memset(slots + got, 0, table - got);
  }
  for (int i = 1; i <= kStationSlots; ++i) {
    uint8_t* slot = slots + static_cast<size_t>(i) * fs;
    for (int b = 0; b < fs; ++b) {
      if (i == ls.station) {
        slot[b] = 0;
      } else if (all) {
        slot[b] = set[b];
      } else {
        slot[b] = static_cast<uint8_t>(slot[b] | set[b]);
      }
    }
  }
  PutU16(buf.data(), kTableValid);
  // Pieces of whole slots: the first also carries the word.
  size_t pos = 0, end = table + kWord;
  while (pos < end) {
    size_t room = pos == 0 ? kPublishPiece - kWord : kPublishPiece;
    size_t n = std::min(end - pos, (room / fs) * fs + (pos == 0 ? kWord : 0));
    if (!DosWrite(f->control, kTableValidOffset + static_cast<int64_t>(pos), buf.data() + pos, n)) return false;
    pos += n;
  }
  return true;
}

bool EngineImpl::ApplyChangeSet(IsamFile* f, const uint8_t* set) {
  LockState& ls = *f->lock;
  if (!BitSet(set, ChangedBit(f->num_keys))) return true;
  ++f->changes_applied;
  // Any record may have changed: the data cache starts again.
  DropDataCache(f);
  bool ok = true;
  if (!f->read_only) ok = DosWriteZeros(f->control, ChangeSlot(ls, ls.station), ls.slot_size);
  for (int d = 0; d <= f->num_keys; ++d) {
    if (!BitSet(set, d)) continue;
    if (ok) ok = d == 0 ? ReadDataHeader(f) : ReadKeyHeader(f, d);
    if (d == 0) continue;
    KeyDescriptor& k = f->desc[d];
    k.cursor.valid = false;
    if (ok) f->rows = std::max(f->rows, k.in_use);
    // Whatever the outcome, pages cached from before the change are gone.
    DropKeyPages(f, d);
  }
  if (!ok) ls.all_changed_pending = true;
  return ok;
}

// --- Synchronising ------------------------------------------------------------

bool EngineImpl::Synchronise(IsamFile* f, bool exclusive_case) {
  LockState& ls = *f->lock;
  const int fs = ls.slot_size;
  const int64_t own = ChangeSlot(ls, ls.station);
  uint8_t set[kMaxChangeSetBytes] = {};
  bool valid = false;
  if (exclusive_case && own + fs <= kOneRead) {
    uint8_t head[kOneRead];
    size_t got = 0;
    if (!DosRead(f->control, 0, head, static_cast<size_t>(own + fs), &got)) return false;
    if (got == static_cast<size_t>(own + fs) && GetU16(head + kTableValidOffset) == kTableValid) {
      valid = true;
      std::memcpy(set, head + own, static_cast<size_t>(fs));
    }
  } else {
    if (!exclusive_case && !LockOwnSlot(f, kSlotTimeoutMs)) {
      // The slot lock could not be had: another station holds the
      // exclusive lock. Reported as a DOS failure, a retryable conflict.
      Replace(isam_error::kDosFailure);
      return false;
    }
    uint8_t head[kChangeTableOffset];
    size_t got = 0;
    bool read = DosRead(f->control, 0, head, sizeof head, &got);
    if (read && got == sizeof head && GetU16(head + kTableValidOffset) == kTableValid) {
      size_t got_slot = 0;
      read = DosRead(f->control, own, set, static_cast<size_t>(fs), &got_slot);
      valid = read && got_slot == static_cast<size_t>(fs);
    }
    if (!read) {
      if (!exclusive_case) io_->Unlock(f->control.fd, own, fs);
      return false;
    }
  }
  if (valid) {
    if (ls.all_changed_pending) {
      ls.all_changed_pending = false;
      AllBits(f, set);
    }
    if (ApplyChangeSet(f, set)) return true;
    if (!exclusive_case) io_->Unlock(f->control.fd, own, fs);
    return false;
  }
  // No valid table: a change was interrupted, or the table was never
  // written. Every other station is kept out while the journal is undone.
  if (!exclusive_case && !LockStationSlots(f, ls.station)) {
    io_->Unlock(f->control.fd, own, fs);
    Replace(isam_error::kLockTimeout);
    return false;
  }
  bool ok = UndoJournal(f);
  // The interrupted change may have grown the files beyond their headers.
  if (ok) ok = CutToHeaders(f);
  AllBits(f, set);
  if (ok) ok = ApplyChangeSet(f, set);
  if (ok) {
    if (exclusive_case && f->journalled) {
      // The journal of this station's own changes is about to take the
      // table's place; everything is published at the release.
      ls.publish_all_pending = true;
    } else {
      ok = PublishChangeSet(f, set);
    }
  }
  if (!exclusive_case) {
    bool unlocked = UnlockStationSlots(f, ls.station);
    if (ok && !unlocked) ok = false;
    if (!ok) io_->Unlock(f->control.fd, own, fs);
  }
  if (!ok) ls.all_changed_pending = true;
  return ok;
}

uint32_t EngineImpl::ChangesApplied(const IsamFile* f) const { return IsHandleOpen(f) ? f->changes_applied : 0; }

bool EngineImpl::ChangedSinceSynchronised(IsamFile* f) {
  if (!IsHandleOpen(f) || !UsesProtocol(f)) return false;
  if (f->read_only) return true;
  const LockState& ls = *f->lock;
  const int64_t own = ChangeSlot(ls, ls.station);
  const size_t n = static_cast<size_t>(own + ls.slot_size);
  uint8_t head[kOneRead];
  if (n > sizeof head) return true;
  if (io_->PRead(f->control.fd, head, n, 0) != static_cast<int64_t>(n)) return true;
  if (GetU16(head + kTableValidOffset) != kTableValid) return true;
  // Every published change carries the "changed at all" bit, and catching
  // up clears the slot only when it is set.
  return BitSet(head + own, ChangedBit(f->num_keys));
}

// --- Publishing at release ----------------------------------------------------

bool EngineImpl::PublishChanges(IsamFile* f) {
  LockState& ls = *f->lock;
  uint8_t set[kMaxChangeSetBytes];
  if (f->journalled) {
    // The journal used the table's place: every station re-reads all.
    ls.publish_all_pending = false;
    AllBits(f, set);
    if (!FlushFile(f, false) || !SyncForOtherMachines(f)) return false;
    return PublishChangeSet(f, set) && SyncChangeTable(f);
  }
  if (!f->modified && !ls.publish_all_pending) return true;
  BuildChangeSet(f, set);
  // Changes reach the disk before the other stations hear of them.
  if (!FlushFile(f, false)) return false;
  KeyDescriptor& d0 = f->desc[0];
  if (!d0.header_dirty && !d0.header_written) {
    static const uint8_t kZero = 0;
    if (!DosWrite(f->data, kDataHeaderModified, &kZero, 1)) return false;
  } else if (!WriteDataHeader(f)) {
    return false;
  }
  d0.header_dirty = false;
  if (!SyncForOtherMachines(f)) return false;
  return PublishChangeSet(f, set) && SyncChangeTable(f);
}

// On a network file system a client may hold writes back; the stations of
// other machines read the server's copy. So the changed files reach the
// server before the change table tells anyone of them, and the table
// before the exclusive lock goes (docs/network.md).
bool EngineImpl::SyncForOtherMachines(IsamFile* f) {
  if (!f->lock->network_fs) return true;
  if (!DosFlush(f->data, true)) return false;
  return f->num_keys == 0 || DosFlush(f->index, true);
}

bool EngineImpl::SyncChangeTable(IsamFile* f) { return !f->lock->network_fs || DosFlush(f->control, true); }

// While a file shared on a network is held under the exclusive lock, no
// other station reads or writes it: its new records are written in runs
// (see DosWrite), and the runs end before the lock is let go. Neither step
// changes the result of the operation it is part of.
void EngineImpl::StartGathering(IsamFile* f) {
  if (!gather_appends_ || f->read_only) return;
  const bool ok = ok_;
  const int16_t error = error_;
  const uint16_t dos_error = dos_error_, dos_function = dos_function_;
  GatherAppends(f->data, true);  // if the size cannot be had, records are written one by one
  ok_ = ok;
  error_ = error;
  dos_error_ = dos_error;
  dos_function_ = dos_function;
}

void EngineImpl::StopGathering(IsamFile* f) {
  // Written by FlushFile already, unless that failed: then what is left is
  // dropped, since other stations may change the file from here on (and
  // the release reports the failure).
  if (!f->data.gather) return;
  f->data.gathered.clear();
  f->data.gather = false;
}

bool EngineImpl::ReleaseHeldLock(IsamFile* f) {
  LockState& ls = *f->lock;
  ForgetForeignLocks(f->data);
  if (ls.exclusive) {
    // A group still open loses the lock that keeps others out: undone.
    AbandonOpenGroup(f);
    bool ok = f->read_only || PublishChanges(f);
    if (!ok && !f->read_only) {
      // Whatever part of the change reached the disk, every station must
      // re-read everything.
      uint8_t set[kMaxChangeSetBytes];
      AllBits(f, set);
      PublishChangeSet(f, set);
    }
    StopGathering(f);
    bool unlocked = UnlockChangeArea(f);
    ls.exclusive = false;
    f->modified = false;
    if (!ok || !unlocked) {
      Replace(isam_error::kReleaseLockFailed);
      return false;
    }
    return true;
  }
  if (ls.read) {
    bool unlocked = UnlockOwnSlot(f);
    ls.read = false;
    if (!unlocked) {
      Replace(isam_error::kReleaseLockFailed);
      return false;
    }
  }
  return true;
}

bool EngineImpl::ReleaseReadLockInternal(IsamFile* f) {
  if (!UsesProtocol(f)) return true;
  return UnlockOwnSlot(f);
}

// --- The public lock operations ---------------------------------------------

void EngineImpl::TakeExclusiveLock(IsamFile* f) {
  OperationScope scope(*this, f, 0);
  if (!scope.entered()) return;
  // What is changed under the lock is read from the file.
  if (f->shared) DropDataCache(f);
  ForgetForeignLocks(f->data);
  if (UsesProtocol(f)) {
    LockState& ls = *f->lock;
    if (!ls.exclusive) {
      bool ok = true;
      if (ls.read) {
        ok = UnlockOwnSlot(f);
        ls.read = false;
        if (!ok) Replace(isam_error::kReleaseLockFailed);
      }
      if (ok && !LockChangeArea(f)) {
        ok = false;
        Replace(isam_error::kLockTimeout);
      }
      if (ok) {
        // The cut of the table needs no sync of its own: the first journal
        // entries are synced before anything they protect is written.
        if (!Synchronise(f, true) || (f->journalled && !Commit(f, false))) {
          io_->Unlock(f->control.fd, ChangeSlot(ls, 0), ls.change_area_length);
        } else {
          ls.exclusive = true;
          for (int d = 0; d <= f->num_keys; ++d) f->desc[d].header_written = false;
          StartGathering(f);
        }
      }
    }
  } else if (f->lock && !f->lock->no_locking) {
    // Shared without a network: one station, nothing to lock.
    f->lock->read = false;
    f->lock->exclusive = true;
    for (int d = 0; d <= f->num_keys; ++d) f->desc[d].header_written = false;
  }
}

// Shared without a network: leaving the exclusive lock writes back the
// pages and headers it changed.
void EngineImpl::EndLocalExclusive(IsamFile* f) {
  AbandonOpenGroup(f);
  FlushFile(f, false);
  if (ok_ && (f->desc[0].header_dirty || f->modified)) WriteDataHeader(f);
  f->lock->exclusive = false;
  f->modified = false;
}

void EngineImpl::TakeReadLock(IsamFile* f) {
  OperationScope scope(*this, f, kKeepDataCache);
  if (!scope.entered()) return;
  if (UsesProtocol(f)) {
    LockState& ls = *f->lock;
    bool ok = true;
    if (ls.exclusive) ok = ReleaseHeldLock(f);
    if (ok && !ls.read) {
      // Catching up with the table empties the data cache when anything
      // changed; a cache kept too long is emptied as well.
      if (Synchronise(f, false)) {
        ls.read = true;
        if (clock_.MonotonicUs() - f->data_cache_since_us > kScanCacheMaxAgeUs) DropDataCache(f);
        if (f->data.foreign_locks) NoteForeignLocks(f->data);
      } else if (error_ == isam_error::kDosFailure) {
        Replace(isam_error::kReadLockFailed);
      }
    }
  } else if (f->lock && !f->lock->no_locking) {
    if (f->lock->exclusive) {
      EndLocalExclusive(f);
    }
    if (ok_) f->lock->read = true;
  }
}

void EngineImpl::ReleaseLock(IsamFile* f) {
  OperationScope scope(*this, f, kKeepDataCache);
  if (!scope.entered()) return;
  ForgetForeignLocks(f->data);
  if (UsesProtocol(f)) {
    ReleaseHeldLock(f);
  } else if (f->lock && !f->lock->no_locking) {
    if (f->lock->exclusive) {
      EndLocalExclusive(f);
      if (!ok_) Replace(isam_error::kReleaseLockFailed);
    } else if (f->lock->read) {
      f->lock->read = false;
    }
  }
}

SharingLockCheck CheckSharingLocks(const std::string& path) {
  SharingLockCheck check;
  if (auto fs = FileSystemOf(path); fs && !fs->local_locks_only.empty()) {
    check.tested = true;
    check.why = fs->local_locks_only;
    return check;
  }
  // The byte below the lowest station-number lock: no station locks it.
  const int r = ProbeLockExclusion(path, kStationLockBase - kStationSlots - 1);
  check.tested = r >= 0;
  check.exclude = r == 1;
  if (r == 0) check.why = "a lock taken through one open of the file is not seen through another";
  if (r < 0) check.why = std::string("the locks could not be tested: ") + std::strerror(-r);
  return check;
}

}  // namespace zantoria
