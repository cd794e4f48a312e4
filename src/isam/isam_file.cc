// Creating, opening and closing ISAM files (docs/data-file.md,
// docs/index-file.md; what opening finds in the control file:
// docs/control-file.md).
#include <algorithm>
#include <cstring>
#include <optional>

#include "isam/engine_impl.h"
#include "isam/names.h"

namespace zantoria {
namespace {

constexpr size_t kHandleCost = 225;     // heap taken by a file handle
constexpr size_t kListNodeCost = 8;     // heap taken by its open-file list node
constexpr size_t kDescriptorCost = 40;  // heap taken per key descriptor

}  // namespace

void EngineImpl::GiveHandleHeap(const IsamFile* f) {
  HeapGive(kHandleCost + kDescriptorCost * static_cast<size_t>(f->num_keys + 1));
}

void EngineImpl::CreateIsamFile(std::string_view name, int32_t record_length, uint16_t num_keys,
                                std::span<const KeySpec> keys) {
  if (!EnterEngine()) return;
  int16_t check = 0;
  if (record_length < kMinRecordLength) check = isam_error::kRecordTooShort;
  if (num_keys > kMaxKeys) check = isam_error::kTooManyKeys;
  if (!HeapTake(kHandleCost)) check = isam_error::kNoMemoryCreateHandle;
  else HeapGive(kHandleCost);
  if (check != 0) {
    Fail(check);
    return;
  }
  IsamNames names = FormIsamNames(name);
  // Any earlier files of that name go first; errors do not matter here.
  for (const std::string* n : {&names.index, &names.control, &names.data}) io_->Delete(Resolve(*n));

  if (!HeapTake(kHandleCost + kDescriptorCost * (num_keys + 1u))) {
    Fail(isam_error::kNoMemoryDescriptors);
    return;
  }
  IsamFile f;
  f.num_keys = num_keys;
  f.data.name = names.data;
  f.index.name = names.index;
  bool ok = DosCreate(f.data);
  bool data_created = ok;
  bool index_created = false;
  if (ok) {
    KeyDescriptor& d = f.desc[0];
    d.free_head = -1;
    d.free_count = 0;
    d.in_use = 0;
    d.size = record_length;
    d.header_dirty = true;
    ok = DosWriteZeros(f.data, 0, record_length) && WriteDataHeader(&f);
    ok = DosClose(f.data) && ok;
  }
  if (ok && num_keys > 0) {
    int32_t row = 0;
    for (int k = 1; k <= num_keys && ok; ++k) {
      KeySpec spec = static_cast<size_t>(k - 1) < keys.size() ? keys[k - 1] : KeySpec{};
      if (spec.length < 1 || spec.length > kMaxKeyLength) {
        ok = Fail(isam_error::kBadKeyLength);
        break;
      }
      KeyDescriptor& d = f.desc[k];
      d.key_length = spec.length;
      d.size = PageSizeFor(spec.length);
      d.key_offset = row;
      row += d.size;
      d.entries = 0;
      d.free_head = -1;
      d.free_count = 0;
      d.in_use = 0;
      d.root = 0;
      d.duplicates = spec.duplicates;
      d.header_dirty = true;
    }
    f.row_size = row;
    if (ok) {
      ok = DosCreate(f.index);
      index_created = ok;
    }
    if (ok) {
      ok = DosWriteZeros(f.index, 0, row);
      for (int k = 1; k <= num_keys && ok; ++k) ok = WriteKeyHeader(&f, k);
      ok = DosClose(f.index) && ok;
    }
  }
  if (!ok) {
    for (DosFile* d : {&f.index, &f.data}) {
      if (d->fd >= 0) io_->Close(d->fd);
      d->fd = -1;
    }
    if (index_created) io_->Delete(f.index.path);
    if (data_created) io_->Delete(f.data.path);
  }
  HeapGive(kHandleCost + kDescriptorCost * (num_keys + 1u));
}

void EngineImpl::OpenIsamFile(IsamFile*& handle, std::string_view name, OpenOptions options) {
  if (!EnterEngine()) return;
  const bool no_locking = options.no_locking;
  const bool read_only = options.read_only || no_locking;
  const bool journalled = options.journalled && !read_only;
  const bool shared = options.shared;
  const bool net = shared && network_type_ != NetworkType::kNone;
  const bool open_lock = net && !no_locking;
  const bool need_control = shared ? !no_locking : journalled;
  IsamNames names = FormIsamNames(name);

  if (!HeapTake(kHandleCost)) {
    Fail(isam_error::kNoMemoryOpenHandle);
    return;
  }
  auto owned = std::make_unique<IsamFile>();
  IsamFile* f = owned.get();
  f->data.name = names.data;
  f->index.name = names.index;
  f->control.name = names.control;
  f->read_only = read_only;
  f->journalled = journalled;
  if (journalled) f->data.journal_of = f->index.journal_of = f;
  f->shared = net;
  // On a network, other stations (BBS nodes) may lock records: the first 4
  // bytes of a slot in the data file (docs/control-file.md). Nothing in
  // the index file is ever locked, so its pages are read and written
  // without a look for locks.
  f->data.foreign_locks = net;
  f->index.foreign_locks = false;
  bool control_existed = false, control_created = false, byte3_locked = false, listed = false;
  bool ok = true;
  int64_t control_size = 0;

  // 1. The control file.
  // The stations' locks lie in the control file.
  if (DosOpen(f->control, read_only, net, open_lock)) {
    control_existed = true;
  } else if (error_ == isam_error::kFileNotFound) {
    if (need_control) {
      if (read_only) {
        Replace(isam_error::kBadControlFile);
        ok = false;
      } else {
        Reset();
        static const uint8_t kFiller = 0;
        ok = DosCreate(f->control) && DosWrite(f->control, 0, &kFiller, 1);
        if (f->control.fd >= 0) ok = DosClose(f->control) && ok;
        control_created = ok;
        ok = ok && DosOpen(f->control, read_only, net, open_lock);
      }
    } else {
      Reset();
    }
  } else {
    ok = false;
  }
  // 2. The open lock.
  if (ok && open_lock) {
    ok = DosLock(f->control, kOpenLockOffset, 1, kFileLockTimeoutMs);
    if (!ok) Replace(isam_error::kOpenLockFailed);
    byte3_locked = ok;
  }
  // A journal waiting in the control file may restore headers that a power
  // cut left naming slots or pages whose writes were lost: the files' sizes
  // are then checked against the headers after its playback (step 6).
  bool journal_waits = false;
  if (ok && control_existed) {
    int64_t size = 0;
    uint8_t word[2] = {};
    size_t got = 0;
    journal_waits = DosSize(f->control, &size) && size > 1 &&
                    DosRead(f->control, kTableValidOffset, word, 2, &got) &&
                    !(got == 2 && GetU16(word) == kTableValid);
    if (!journal_waits) Reset();
  }
  // 3. The data file and the index file.
  if (ok) ok = DosOpen(f->data, read_only, net);
  uint8_t header[kKeyHeaderSize] = {};
  if (ok) ok = DosReadExactly(f->data, 0, header, kDataHeaderSize);
  if (ok) {
    int32_t keys = GetI32(header + kDataHeaderKeys);
    if (keys < 0 || keys > kMaxKeys) {
      ok = Fail(isam_error::kHeaderTooManyKeys);
    } else {
      f->num_keys = keys;
      KeyDescriptor& d = f->desc[0];
      d.free_head = GetI32(header + kDataHeaderFreeHead);
      d.free_count = GetI32(header + kDataHeaderFreeCount);
      d.in_use = GetI32(header + kDataHeaderInUse);
      d.size = GetI32(header + kDataHeaderRecordLength);
      int64_t size = 0;
      ok = DosSize(f->data, &size);
      // A header naming slots beyond the end of the file is damaged: using
      // it would make the file grow by gigabytes.
      if (ok && (d.size < kMinRecordLength || d.in_use < 0 || d.free_count < 0 || d.free_count > d.in_use ||
                 (d.in_use > size / d.size && !journal_waits) ||
                 (d.free_head != -1 && (d.free_head < 1 || d.free_head > d.in_use)))) {
        ok = Fail(isam_error::kOpenFailed);  // a damaged data header
      }
    }
  }
  bool descriptors_taken = false;
  if (ok) {
    descriptors_taken = HeapTake(kDescriptorCost * static_cast<size_t>(f->num_keys + 1));
    if (!descriptors_taken) ok = Fail(isam_error::kNoMemoryDescriptors);
  }
  if (ok && f->num_keys > 0) {
    if (!DosOpen(f->index, read_only, net)) {
      if (error_ != isam_error::kTooManyOpenFiles && error_ != isam_error::kDriveNotReady) {
        Replace(isam_error::kOpenFailed);
      }
      ok = false;
    }
    int32_t row = 0;
    for (int k = 1; k <= f->num_keys && ok; ++k) {
      KeyDescriptor& d = f->desc[k];
      uint8_t kh[kKeyHeaderSize];
      ok = DosReadExactly(f->index, row, kh, kKeyHeaderSize);
      if (!ok) break;
      int32_t size = GetI32(kh + kKeyHeaderPageSize);
      const std::optional<int> whole_length = KeyLengthForPageSize(size);
      if (!whole_length) {
        ok = Fail(isam_error::kBadPageSize);
        break;
      }
      const int length = *whole_length;
      if (length < 1 || length > kMaxKeyLength) {
        ok = Fail(isam_error::kBadDerivedKeyLength);
        break;
      }
      d.size = size;
      d.key_length = length;
      d.key_offset = row;
      row += size;
      ApplyHeaderImage(f, k, kh);
      if (d.in_use < 0 || d.free_count < 0 || d.free_count > d.in_use || d.root < 0 || d.root > d.in_use ||
          d.entries < 0 || (d.free_head != -1 && (d.free_head < 1 || d.free_head > d.in_use))) {
        ok = Fail(isam_error::kOpenFailed);  // a damaged key header
        break;
      }
      f->rows = std::max(f->rows, d.in_use);
      d.cursor = Cursor{};
    }
    f->row_size = row;
    int64_t size = 0;
    if (ok) ok = DosSize(f->index, &size);
    // Pages beyond the file.
    if (ok && f->rows > size / row - 1 && !journal_waits) ok = Fail(isam_error::kOpenFailed);
  }
  if (ok && header[kDataHeaderModified] == 1) ok = Fail(isam_error::kOpenFailed);
  if (ok) {
    if (HeapTake(kListNodeCost)) {
      open_files_.push_back(std::move(owned));
      listed = true;
    } else {
      ok = Fail(isam_error::kNoMemoryOpenHandle);
    }
  }
  // 4. What the control file holds.
  int state = 0;
  if (ok) {
    if (control_existed) {
      ok = DosSize(f->control, &control_size);
      const int32_t slot = ChangeSlotSize(f->num_keys);
      uint8_t word[2] = {};
      if (ok && control_size == 1) {
        state = 1;
      } else if (ok && control_size == kChangeTableOffset + ChangeTableLength(slot) &&
                 DosReadExactly(f->control, kTableValidOffset, word, 2) && GetU16(word) == kTableValid) {
        state = 0;
      } else if (ok) {
        Reset();
        state = 2;
      }
    } else {
      state = need_control ? 1 : 0;
    }
    if (ok && read_only && state != 0 && !(!need_control && control_size == 1)) {
      ok = Fail(isam_error::kBadControlFile);
    }
  }
  // 5. Sharing: the lock state and, on a network, a station number.
  if (ok && shared) {
    f->lock = std::make_unique<LockState>();
    f->lock->no_locking = no_locking;
    f->lock->slot_size = ChangeSlotSize(f->num_keys);
    f->lock->change_area_length = static_cast<int32_t>(ChangeTableLength(f->lock->slot_size));
    if (open_lock) ok = ClaimStationNumber(f) && CheckLocksExclude(f);
  }
  // 6. A journal left by an interrupted change is undone, and a shared file
  // gets a valid change table telling every station to re-read everything.
  // The other stations are kept out meanwhile.
  if (ok && state != 0) {
    bool slots_locked = false;
    if (open_lock) {
      slots_locked = LockStationSlots(f, 0);
      if (!slots_locked) {
        Replace(isam_error::kOpenLockFailed);
        ok = false;
      }
    }
    if (ok && state == 2) {
      f->journal_end = 1;
      ok = UndoJournal(f);
      // The interrupted change may have grown the files (a new slot, a new
      // index row); with the headers restored, their defined sizes follow.
      if (ok) ok = CutToHeaders(f);
    }
    if (ok && f->lock && !no_locking) {
      uint8_t set[kMaxChangeSetBytes];
      AllBits(f, set);
      ok = PublishChangeSet(f, set);
      if (ok && f->journalled && !net) ok = DosFlush(f->control, false);
    }
    if (slots_locked) {
      bool unlocked = UnlockStationSlots(f, 0);
      if (ok && !unlocked) ok = false;
    }
  }
  // A journalled file opened without the sharing protocol whose control
  // file holds a change table: the journal starts from an empty file, so
  // that no rest of the table follows its entries.
  if (ok && state == 0 && journalled && !shared && control_existed && control_size > 1) {
    ok = DosTruncate(f->control, 1) && DosFlush(f->control, false);
  }
  // 7. The open lock goes.
  if (byte3_locked) {
    bool unlocked = DosUnlock(f->control, kOpenLockOffset, 1);
    byte3_locked = false;
    if (ok && !unlocked) ok = Fail(isam_error::kReleaseOpenLockFailed);
  }
  // 8. A control file not needed is closed, and a leftover one deleted.
  if (ok && !need_control) {
    ok = DosClose(f->control);
    if (ok && control_existed && !read_only) ok = DosDelete(f->control.name);
  }
  if (ok) {
    f->control_open = need_control;
    f->journal_end = 1;
    if (data_cache_bytes_ >= BlockCache::kBlockSize) {
      size_t blocks = data_cache_bytes_ / BlockCache::kBlockSize;
      if (net && f->lock && f->lock->network_fs) {
        // On a network file system each read is a round trip to the
        // server, and a shared file's cache serves a scan (see IsamFile):
        // room for the whole data file as it is now and a little growth,
        // up to shared_data_cache_bytes. Where it all fits, misses read
        // runs of up to 64 KiB; where it does not, a scan in key order
        // would drop most of each run unused, so it reads single blocks.
        // (On a local disk the kernel's page cache answers the misses.)
        constexpr int kRunBlocks = 16;
        int64_t size = 0;
        const size_t file_blocks =
            DosSize(f->data, &size) ? static_cast<size_t>(size) / BlockCache::kBlockSize : 0;
        const size_t room = file_blocks + file_blocks / 8 + kRunBlocks;
        const size_t most = shared_data_cache_bytes_ / BlockCache::kBlockSize;
        blocks = std::max<size_t>({blocks, 2 * kRunBlocks, std::min(most, room)});
        if (file_blocks + kRunBlocks <= most) f->data.read_run_blocks = kRunBlocks;
      }
      f->data_cache = std::make_unique<BlockCache>(blocks);
      f->data.cache = f->data_cache.get();
      f->data_cache_since_us = clock_.MonotonicUs();
    }
    // A file only this station uses: new records are written in runs (see
    // DosWrite), when the engine is set up for it.
    if (gather_appends_ && !net && !read_only) ok = GatherAppends(f->data, true);
  }
  if (ok) {
    f->signature = kIsamSignature;
    handle = f;
    return;
  }
  // Failure: undo in reverse.
  if (listed) {
    owned = std::move(open_files_.back());
    open_files_.pop_back();
    HeapGive(kListNodeCost);
  }
  DropFilePages(f);
  for (DosFile* d : {&f->index, &f->data}) {
    if (d->fd >= 0) io_->Close(d->fd);
  }
  if (byte3_locked) io_->Unlock(f->control.fd, kOpenLockOffset, 1);
  if (f->control.fd >= 0) io_->Close(f->control.fd);
  if (control_created) io_->Delete(f->control.path);
  if (descriptors_taken) {
    GiveHandleHeap(f);
  } else {
    HeapGive(kHandleCost);
  }
  if (net && error_ == isam_error::kDosFailure) Replace(isam_error::kOpenLockFailed);
}

bool EngineImpl::CutToHeaders(IsamFile* f) {
  int64_t size = 0;
  int64_t want = (int64_t{f->desc[0].in_use} + 1) * f->desc[0].size;
  if (!DosSize(f->data, &size)) return false;
  if (size > want && !DosTruncate(f->data, want)) return false;
  // Shorter than the restored headers define (as the open checks it):
  // damaged, not just grown.
  if (f->desc[0].in_use > size / f->desc[0].size) return Fail(isam_error::kOpenFailed);
  if (f->num_keys == 0) return true;
  int32_t rows = 0;
  for (int k = 1; k <= f->num_keys; ++k) rows = std::max(rows, f->desc[k].in_use);
  want = (int64_t{rows} + 1) * f->row_size;
  if (!DosSize(f->index, &size)) return false;
  if (size > want && !DosTruncate(f->index, want)) return false;
  if (rows > size / f->row_size - 1) return Fail(isam_error::kOpenFailed);
  f->rows = rows;
  return true;
}

bool EngineImpl::CloseOne(IsamFile*& handle) {
  IsamFile* f = handle;
  const auto listed =
      std::find_if(open_files_.begin(), open_files_.end(), [f](const auto& open) { return open.get() == f; });
  if (listed == open_files_.end()) return Fail(isam_error::kNotOpen);
  // A change group still open is not kept half: undone.
  AbandonOpenGroup(f);
  if (UsesProtocol(f)) {
    // This system takes no record locks, so there are none to release.
    if (!ReleaseHeldLock(f)) {
      Replace(isam_error::kReleaseFileLockFailed);
      return false;
    }
  } else if (f->lock && !f->lock->no_locking && (f->lock->exclusive || f->lock->read)) {
    bool was_exclusive = f->lock->exclusive;
    f->lock->read = false;
    f->lock->exclusive = false;
    if (was_exclusive && !FlushFile(f, false)) return Fail(isam_error::kReleaseFileLockFailed);
  }
  if (!f->shared && !f->journalled && !f->read_only) {
    if (!FlushFile(f, true)) return false;
    if (!WriteDataHeader(f)) return false;
  }
  bool ok = true;
  int16_t station_error = 0;
  if (f->lock && f->lock->station != 0 && !ReleaseStationNumber(f)) {
    station_error = error_;
    ok_ = true;
  }
  if (f->control.fd >= 0) ok = DosClose(f->control) && ok;
  DropFilePages(f);
  if (f->num_keys > 0) ok = DosClose(f->index) && ok;
  ok = DosClose(f->data) && ok;
  f->signature = 0;
  GiveHandleHeap(f);
  open_files_.erase(listed);  // frees the handle
  HeapGive(kListNodeCost);
  handle = nullptr;
  if (!ok) Replace(isam_error::kCloseFailed);
  if (ok && station_error != 0) return Fail(station_error);
  return ok;
}

void EngineImpl::CloseIsamFile(IsamFile*& handle) {
  if (!Enter(handle, 0)) return;
  CloseOne(handle);
}

void EngineImpl::CloseAllIsamFiles() {
  Reset();
  int16_t first = 0;
  uint16_t first_dos = 0;
  std::vector<IsamFile*> files;
  for (const auto& open : open_files_) files.push_back(open.get());
  for (IsamFile* f : files) {
    Reset();
    IsamFile* h = f;
    if (!CloseOne(h) && first == 0) {
      first = error_;
      first_dos = dos_error_;
    }
  }
  Reset();
  if (first != 0) {
    Fail(first);
    dos_error_ = first_dos;
  }
}

}  // namespace zantoria
