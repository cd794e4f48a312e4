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

// An open in progress: the choices the options make, the handle being
// filled, and what has been taken for it so far. Unless the open succeeds,
// the destructor gives everything back in reverse order.
struct EngineImpl::Opening {
  Opening(EngineImpl& engine, OpenOptions options)
      : engine(engine),
        no_locking(options.no_locking),
        read_only(options.read_only || no_locking),
        journalled(options.journalled && !read_only),
        shared(options.shared),
        net(shared && engine.network_type_ != NetworkType::kNone),
        open_lock(net && !no_locking),
        need_control(shared ? !no_locking : journalled) {}
  ~Opening();
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

  EngineImpl& engine;
  const bool no_locking;
  const bool read_only;
  const bool journalled;
  const bool shared;
  const bool net;           // shared on a network: other stations may use the file
  const bool open_lock;     // the open lock and a station number are taken
  const bool need_control;  // the control file stays open

  std::unique_ptr<IsamFile> owned;  // until the file is listed as open
  IsamFile* f = nullptr;
  bool control_existed = false;
  bool control_created = false;
  bool open_locked = false;
  bool descriptors_taken = false;
  bool listed = false;
  bool opened = false;
  // A journal waits in the control file: it may restore headers that a
  // power cut left naming slots or pages whose writes were lost, so the
  // files' sizes are checked against the headers after its playback.
  bool journal_waits = false;
  int64_t control_size = 0;
  bool not_closed = false;  // the data header's mark of a change not ended
};

EngineImpl::Opening::~Opening() {
  if (opened || f == nullptr) return;
  if (listed) {
    owned = std::move(engine.open_files_.back());
    engine.open_files_.pop_back();
    engine.HeapGive(kListNodeCost);
  }
  engine.DropFilePages(f);
  for (DosFile* d : {&f->index, &f->data}) {
    if (d->fd >= 0) engine.io_->Close(d->fd);
  }
  if (open_locked) engine.io_->Unlock(f->control.fd, kOpenLockOffset, 1);
  if (f->control.fd >= 0) engine.io_->Close(f->control.fd);
  if (control_created) engine.io_->Delete(f->control.path);
  if (descriptors_taken) {
    engine.GiveHandleHeap(f);
  } else {
    engine.HeapGive(kHandleCost);
  }
  if (net && engine.error_ == isam_error::kDosFailure) engine.Replace(isam_error::kOpenLockFailed);
}

void EngineImpl::OpenIsamFile(IsamFile*& handle, std::string_view name, OpenOptions options) {
  if (!EnterEngine()) return;
  if (!HeapTake(kHandleCost)) {
    Fail(isam_error::kNoMemoryOpenHandle);
    return;
  }
  Opening o(*this, options);
  o.owned = std::make_unique<IsamFile>();
  o.f = o.owned.get();
  IsamFile* f = o.f;
  const IsamNames names = FormIsamNames(name);
  f->data.name = names.data;
  f->index.name = names.index;
  f->control.name = names.control;
  f->read_only = o.read_only;
  f->journalled = o.journalled;
  if (o.journalled) f->data.journal_of = f->index.journal_of = f;
  f->shared = o.net;
  // On a network, other stations (BBS nodes) may lock records: the first
  // bytes of a slot in the data file (docs/control-file.md). Nothing in
  // the index file is ever locked, so its pages are read and written
  // without a look for locks.
  f->data.foreign_locks = o.net;
  f->index.foreign_locks = false;

  ControlFileState state = ControlFileState::kReady;
  const bool ok = OpenControlFile(o) && OpenDataFile(o) && OpenIndexFile(o) && ListOpenFile(o) &&
                  ClassifyControlFile(o, &state) && JoinStations(o) && Recover(o, state) && ReleaseOpenLock(o) &&
                  SetUpFileUse(o);
  if (!ok) {
    // The open lock goes as it does after a successful open; the unwind
    // gives back the rest.
    if (o.open_locked) {
      o.open_locked = false;
      DosUnlock(f->control, kOpenLockOffset, 1);
    }
    return;
  }
  o.opened = true;
  f->signature = kIsamSignature;
  handle = f;
}

// 1. The control file, where the stations' locks lie, and the open lock.
bool EngineImpl::OpenControlFile(Opening& o) {
  IsamFile* f = o.f;
  if (DosOpen(f->control, o.read_only, o.net, o.open_lock)) {
    o.control_existed = true;
  } else if (error_ != isam_error::kFileNotFound) {
    return false;
  } else if (!o.need_control) {
    Reset();
  } else if (o.read_only) {
    Replace(isam_error::kBadControlFile);
    return false;
  } else {
    Reset();
    static const uint8_t kFiller = 0;
    bool ok = DosCreate(f->control) && DosWrite(f->control, 0, &kFiller, 1);
    if (f->control.fd >= 0) ok = DosClose(f->control) && ok;
    o.control_created = ok;
    if (!ok || !DosOpen(f->control, o.read_only, o.net, o.open_lock)) return false;
  }
  if (o.open_lock) {
    if (!DosLock(f->control, kOpenLockOffset, 1, kFileLockTimeoutMs)) {
      Replace(isam_error::kOpenLockFailed);
      return false;
    }
    o.open_locked = true;
  }
  if (o.control_existed) {
    int64_t size = 0;
    uint8_t word[2] = {};
    size_t got = 0;
    o.journal_waits = DosSize(f->control, &size) && size > 1 &&
                      DosRead(f->control, kTableValidOffset, word, 2, &got) &&
                      !(got == 2 && GetU16(word) == kTableValid);
    if (!o.journal_waits) Reset();
  }
  return true;
}

// 2. The data file and its header.
bool EngineImpl::OpenDataFile(Opening& o) {
  IsamFile* f = o.f;
  if (!DosOpen(f->data, o.read_only, o.net)) return false;
  uint8_t header[kDataHeaderSize] = {};
  if (!DosReadExactly(f->data, 0, header, kDataHeaderSize)) return false;
  const int32_t keys = GetI32(header + kDataHeaderKeys);
  if (keys < 0 || keys > kMaxKeys) return Fail(isam_error::kHeaderTooManyKeys);
  f->num_keys = keys;
  o.not_closed = header[kDataHeaderModified] == 1;
  KeyDescriptor& d = f->desc[0];
  d.free_head = GetI32(header + kDataHeaderFreeHead);
  d.free_count = GetI32(header + kDataHeaderFreeCount);
  d.in_use = GetI32(header + kDataHeaderInUse);
  d.size = GetI32(header + kDataHeaderRecordLength);
  int64_t size = 0;
  if (!DosSize(f->data, &size)) return false;
  // A header naming slots beyond the end of the file is damaged: using it
  // would make the file grow by gigabytes.
  if (d.size < kMinRecordLength || d.in_use < 0 || d.free_count < 0 || d.free_count > d.in_use ||
      (d.in_use > size / d.size && !o.journal_waits) ||
      (d.free_head != -1 && (d.free_head < 1 || d.free_head > d.in_use))) {
    return Fail(isam_error::kOpenFailed);  // a damaged data header
  }
  o.descriptors_taken = HeapTake(kDescriptorCost * static_cast<size_t>(f->num_keys + 1));
  if (!o.descriptors_taken) return Fail(isam_error::kNoMemoryDescriptors);
  return true;
}

// 3. The index file and the key headers in its row 0; then the data
// header's mark of a change that did not end.
bool EngineImpl::OpenIndexFile(Opening& o) {
  IsamFile* f = o.f;
  if (f->num_keys > 0) {
    if (!DosOpen(f->index, o.read_only, o.net)) {
      if (error_ != isam_error::kTooManyOpenFiles && error_ != isam_error::kDriveNotReady) {
        Replace(isam_error::kOpenFailed);
      }
      return false;
    }
    int32_t row = 0;
    for (int k = 1; k <= f->num_keys; ++k) {
      KeyDescriptor& d = f->desc[k];
      uint8_t kh[kKeyHeaderSize];
      if (!DosReadExactly(f->index, row, kh, kKeyHeaderSize)) return false;
      const int32_t size = GetI32(kh + kKeyHeaderPageSize);
      const std::optional<int> length = KeyLengthForPageSize(size);
      if (!length) return Fail(isam_error::kBadPageSize);
      if (*length < 1 || *length > kMaxKeyLength) return Fail(isam_error::kBadDerivedKeyLength);
      d.size = size;
      d.key_length = *length;
      d.key_offset = row;
      row += size;
      ApplyHeaderImage(f, k, kh);
      if (d.in_use < 0 || d.free_count < 0 || d.free_count > d.in_use || d.root < 0 || d.root > d.in_use ||
          d.entries < 0 || (d.free_head != -1 && (d.free_head < 1 || d.free_head > d.in_use))) {
        return Fail(isam_error::kOpenFailed);  // a damaged key header
      }
      f->rows = std::max(f->rows, d.in_use);
      d.cursor = Cursor{};
    }
    f->row_size = row;
    int64_t size = 0;
    if (!DosSize(f->index, &size)) return false;
    // Pages beyond the file.
    if (f->rows > size / row - 1 && !o.journal_waits) return Fail(isam_error::kOpenFailed);
  }
  if (o.not_closed) return Fail(isam_error::kOpenFailed);
  return true;
}

// The handle joins the engine's open files.
bool EngineImpl::ListOpenFile(Opening& o) {
  if (!HeapTake(kListNodeCost)) return Fail(isam_error::kNoMemoryOpenHandle);
  open_files_.push_back(std::move(o.owned));
  o.listed = true;
  return true;
}

// 4. What the control file holds.
bool EngineImpl::ClassifyControlFile(Opening& o, ControlFileState* state) {
  IsamFile* f = o.f;
  if (!o.control_existed) {
    *state = o.need_control ? ControlFileState::kNeedsTable : ControlFileState::kReady;
  } else {
    if (!DosSize(f->control, &o.control_size)) return false;
    const int32_t slot = ChangeSlotSize(f->num_keys);
    uint8_t word[2] = {};
    if (o.control_size == 1) {
      *state = ControlFileState::kNeedsTable;
    } else if (o.control_size == kChangeTableOffset + ChangeTableLength(slot) &&
               DosReadExactly(f->control, kTableValidOffset, word, 2) && GetU16(word) == kTableValid) {
      *state = ControlFileState::kReady;
    } else {
      Reset();
      *state = ControlFileState::kHoldsJournal;
    }
  }
  // A look that changes nothing cannot finish what the control file asks
  // for (an empty control file it does not need excepted).
  if (o.read_only && *state != ControlFileState::kReady && !(!o.need_control && o.control_size == 1)) {
    return Fail(isam_error::kBadControlFile);
  }
  return true;
}

// 5. Sharing: the lock state and, on a network, a station number.
bool EngineImpl::JoinStations(Opening& o) {
  if (!o.shared) return true;
  IsamFile* f = o.f;
  f->lock = std::make_unique<LockState>();
  f->lock->no_locking = o.no_locking;
  f->lock->slot_size = ChangeSlotSize(f->num_keys);
  f->lock->change_area_length = static_cast<int32_t>(ChangeTableLength(f->lock->slot_size));
  return !o.open_lock || (ClaimStationNumber(f) && CheckLocksExclude(f));
}

// 6. A journal left by an interrupted change is undone, and a shared file
// gets a valid change table telling every station to re-read everything.
// The other stations are kept out meanwhile.
bool EngineImpl::Recover(Opening& o, ControlFileState state) {
  IsamFile* f = o.f;
  if (state != ControlFileState::kReady) {
    bool slots_locked = false;
    if (o.open_lock) {
      slots_locked = LockStationSlots(f, 0);
      if (!slots_locked) {
        Replace(isam_error::kOpenLockFailed);
        return false;
      }
    }
    bool ok = true;
    if (state == ControlFileState::kHoldsJournal) {
      f->journal_end = kJournalStart;
      ok = UndoJournal(f);
      // The interrupted change may have grown the files (a new slot, a new
      // index row); with the headers restored, their defined sizes follow.
      if (ok) ok = CutToHeaders(f);
    }
    if (ok && f->lock && !o.no_locking) {
      uint8_t set[kMaxChangeSetBytes];
      AllBits(f, set);
      ok = PublishChangeSet(f, set);
      if (ok && f->journalled && !o.net) ok = DosFlush(f->control, false);
    }
    if (slots_locked) {
      const bool unlocked = UnlockStationSlots(f, 0);
      if (ok && !unlocked) ok = false;
    }
    return ok;
  }
  // A journalled file opened without the sharing protocol whose control
  // file holds a change table: the journal starts from an empty file, so
  // that no rest of the table follows its entries.
  if (f->journalled && !o.shared && o.control_existed && o.control_size > 1) {
    return DosTruncate(f->control, 1) && DosFlush(f->control, false);
  }
  return true;
}

// 7. The open lock goes.
bool EngineImpl::ReleaseOpenLock(Opening& o) {
  if (!o.open_locked) return true;
  o.open_locked = false;
  if (!DosUnlock(o.f->control, kOpenLockOffset, 1)) return Fail(isam_error::kReleaseOpenLockFailed);
  return true;
}

// 8. A control file not needed is closed and a leftover one deleted; the
// data cache and the gathering of appends are set up.
bool EngineImpl::SetUpFileUse(Opening& o) {
  IsamFile* f = o.f;
  if (!o.need_control) {
    if (!DosClose(f->control)) return false;
    if (o.control_existed && !o.read_only && !DosDelete(f->control.name)) return false;
  }
  f->control_open = o.need_control;
  f->journal_end = kJournalStart;
  if (data_cache_bytes_ >= BlockCache::kBlockSize) {
    size_t blocks = data_cache_bytes_ / BlockCache::kBlockSize;
    if (o.net && f->lock && f->lock->network_fs) {
      // On a network file system each read is a round trip to the
      // server, and a shared file's cache serves a scan (see IsamFile):
      // room for the whole data file as it is now and a little growth, up
      // to shared_data_cache_bytes. Where it all fits, misses read runs of
      // up to 64 KiB; where it does not, a scan in key order would drop
      // most of each run unused, so it reads single blocks. (On a local
      // disk the kernel's page cache answers the misses.)
      constexpr int kRunBlocks = 16;
      int64_t size = 0;
      const size_t file_blocks = DosSize(f->data, &size) ? static_cast<size_t>(size) / BlockCache::kBlockSize : 0;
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
  if (gather_appends_ && !o.net && !o.read_only) return GatherAppends(f->data, true);
  return true;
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
