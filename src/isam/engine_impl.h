// The machinery behind Engine (isam/engine.h): the result state, the DOS
// call layer, the open-file list, the page stack, the journal and the
// sharing protocol. Engine forwards every operation here. Only src/isam
// and the engine's own tests include this header.
//
// The operations are spread over one file per concept: engine_state.cc
// (result, start-up, the operation bracket), dos_layer.cc, isam_file.cc,
// data_file.cc and chained_record.cc (docs/data-file.md), page_stack.cc,
// navigation.cc and insert_delete.cc (docs/index-file.md), journal.cc,
// change_group.cc and sharing.cc (docs/control-file.md).
#ifndef ZANTORIA_ISAM_ENGINE_IMPL_H_
#define ZANTORIA_ISAM_ENGINE_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "isam/engine.h"
#include "isam/error_codes.h"
#include "isam/isam_file.h"
#include "isam/page_stack.h"
#include "platform/file_io.h"

namespace zantoria {

// The entry checks of an operation (the Enter bracket): low byte = key
// number, plus these bits.
enum EntryCheck : uint16_t {
  kCheckExclusive = 0x100,  // shared file: the exclusive lock must be held
  kCheckSync = 0x200,       // synchronise with other stations first
  kCheckKey = 0x400,        // the key number must be valid
  kCheckWrite = 0x800,      // the operation writes
  // A shared file's data cache stays as it is (the read lock's own
  // operations; see IsamFile::data_cache).
  kKeepDataCache = 0x1000,
};

// How long a shared file's data cache may serve a scan at most (see
// IsamFile::data_cache).
inline constexpr int64_t kScanCacheMaxAgeUs = 2'000'000;

class EngineImpl {
 public:
  explicit EngineImpl(Engine::Options options);
  ~EngineImpl();
  EngineImpl(const EngineImpl&) = delete;
  EngineImpl& operator=(const EngineImpl&) = delete;

  // The operations of Engine; see isam/engine.h for what each does.
  bool EngineOk() const { return ok_; }
  int16_t EngineError() const { return error_; }
  uint16_t EngineDosError() const { return dos_error_; }
  uint16_t EngineDosFunction() const { return dos_function_; }

  uint32_t EngineInit(NetworkType network, PageStackChoice pages);
  void EngineDone();
  bool initialised() const { return initialised_; }
  NetworkType network_type() const { return network_type_; }
  int station_count() const { return station_count_; }

  void CreateIsamFile(std::string_view name, int32_t record_length, uint16_t num_keys,
                      std::span<const KeySpec> keys);
  void OpenIsamFile(IsamFile*& handle, std::string_view name, OpenOptions options);
  void CloseIsamFile(IsamFile*& handle);
  void CloseAllIsamFiles();

  void AddRecord(IsamFile* f, int32_t& ref, const void* buffer);
  void DeleteRecord(IsamFile* f, int32_t ref);
  void ReadRecord(IsamFile* f, int32_t ref, void* buffer, bool no_sync = false);
  void WriteRecord(IsamFile* f, int32_t ref, const void* buffer, bool lock_checked = false);
  void AddChainedRecord(IsamFile* f, const void* data, uint16_t length, int32_t& ref);
  void ReadChainedRecord(IsamFile* f, int32_t ref, void* buffer, uint16_t& length);
  void WriteChainedRecord(IsamFile* f, int32_t ref, const void* data, uint16_t length);
  void DeleteChainedRecord(IsamFile* f, int32_t ref);
  bool AllocRecordBuffer(uint16_t size);

  void BeginChangeGroup(IsamFile* f);
  void EndChangeGroup(IsamFile* f);
  void AbandonChangeGroup(IsamFile* f);
  bool InChangeGroup(const IsamFile* f) const { return IsHandleOpen(f) && f->scope.group; }
  bool IsJournalled(const IsamFile* f) const { return IsHandleOpen(f) && f->journalled; }
  void RestoreFailure(int16_t code) { Replace(code); }

  void AddKey(IsamFile* f, int key, int32_t ref, std::string_view key_string);
  void DeleteKey(IsamFile* f, int key, int32_t ref, std::string_view key_string);
  void NextKey(IsamFile* f, int key, int32_t& ref, std::string& key_string);
  void FindKey(IsamFile* f, int key, int32_t& ref, std::string_view key_string);
  void SearchKey(IsamFile* f, int key, int32_t& ref, std::string& key_string);
  void ResetKeyCursor(IsamFile* f, int key);
  void ForgetKeyCursor(IsamFile* f, int key);
  Cursor SaveKeyCursor(const IsamFile* f, int key) const;
  void RestoreKeyCursor(IsamFile* f, int key, const Cursor& cursor);
  uint32_t ChangesApplied(const IsamFile* f) const;
  int32_t CountKeyEntries(IsamFile* f, int key);

  void TakeExclusiveLock(IsamFile* f);
  void TakeReadLock(IsamFile* f);
  void ReleaseLock(IsamFile* f);
  bool IsSharedFile(const IsamFile* f) const { return f != nullptr && f->lock != nullptr; }
  bool HoldsExclusiveLock(const IsamFile* f) const { return IsSharedFile(f) && f->lock->exclusive; }
  bool HoldsReadLock(const IsamFile* f) const { return IsSharedFile(f) && f->lock->read; }
  bool IsNetworkShared(const IsamFile* f) const { return f != nullptr && UsesProtocol(f); }
  bool ChangedSinceSynchronised(IsamFile* f);

  // --- Inspection (tests, checker, benchmarks) -----------------------------
  int page_stack_size() const { return pages_.size(); }
  const PageStack& page_stack() const { return pages_; }
  size_t heap_used() const { return heap_used_; }
  // Index page reads from disk since the engine was made.
  uint64_t page_reads() const { return page_reads_; }
  FileIo& io() { return *io_; }

 private:
  // --- State and DOS call layer (engine_state.cc, dos_layer.cc) ------------
  void Reset();
  bool Fail(int16_t code);     // first error wins; returns false
  void Replace(int16_t code);  // sets the code over any earlier one
  bool HeapTake(size_t n);
  void HeapGive(size_t n);
  // The start of an operation that has no open file yet (create, open):
  // the result reset; false (10455) before EngineInit.
  bool EnterEngine();
  // The operation bracket around an operation on an open file (see
  // OperationScope below).
  bool Enter(IsamFile* f, uint16_t checks);
  void Leave(IsamFile* f);
  friend class OperationScope;
  bool IsHandleOpen(const IsamFile* f) const;

  enum class DosCall { kCreate, kOpen, kClose, kDelete, kSeek, kRead, kWrite, kFlush, kLock };
  void NoteCall(uint16_t function);
  bool DosFailed(int err, DosCall call, const std::string* path = nullptr);
  std::string Resolve(const std::string& name) const;
  bool DosCreate(DosFile& file);
  // `lockable`: the file carries the stations' byte-range locks (see FileOpenMode).
  bool DosOpen(DosFile& file, bool read_only, bool shared, bool lockable = false);
  bool DosClose(DosFile& file);
  bool DosDelete(const std::string& name);
  bool DosRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got);
  bool DosReadExactly(DosFile& file, int64_t offset, void* buf, size_t n);
  bool DosWrite(DosFile& file, int64_t offset, const void* buf, size_t n);
  // Gathered appends (see DosWrite in dos_layer.cc): writes what is
  // gathered; turns gathering on (taking the file's size as its end) or
  // off (after writing what is gathered).
  static constexpr size_t kGatherBytes = size_t{256} << 10;
  bool FlushGathered(DosFile& file);
  bool GatherAppends(DosFile& file, bool on);
  // Gathering the data file's appends while the exclusive lock is held
  // (sharing.cc); neither changes the result.
  void StartGathering(IsamFile* f);
  void StopGathering(IsamFile* f);
  bool DosWriteZeros(DosFile& file, int64_t offset, int64_t n);
  bool DosFlush(DosFile& file, bool shared);
  bool DosSize(DosFile& file, int64_t* size);
  bool DosTruncate(DosFile& file, int64_t size);
  // True (with the engine code set) when another handle holds a lock on
  // bytes that this read or write would touch.
  bool ForeignLockHeld(DosFile& file, int64_t offset, size_t n, bool write, DosCall call);
  // Whether another handle holds a lock on bytes [offset, offset + n) that
  // a read would meet: from the ranges noted under the read lock when they
  // are known (a range noted is tested again, so that the answer is the
  // file system's), else from the file system.
  bool ReadRangeLocked(DosFile& file, int64_t offset, int64_t n);
  // Notes the ranges other stations have locked in `file` (see
  // DosFile::known_locks); when they cannot all be had, reads test each
  // range as before.
  void NoteForeignLocks(DosFile& file);
  static bool KnownLockOverlaps(const DosFile& file, int64_t offset, int64_t n) {
    for (const auto& [start, end] : file.known_locks) {
      if (offset < end && start < offset + n) return true;
    }
    return false;
  }
  // Forgets the gathered bytes of `file` from offset `size` on.
  static void DropGatheredBeyond(DosFile& file, int64_t size) {
    if (file.gathered.empty()) return;
    if (size <= file.gathered_at) {
      file.gathered.clear();
    } else if (size < file.gathered_at + static_cast<int64_t>(file.gathered.size())) {
      file.gathered.resize(static_cast<size_t>(size - file.gathered_at));
    }
  }
  static void ForgetForeignLocks(DosFile& file) {
    file.locks_known = false;
    file.known_locks.clear();
  }
  // Empties a shared file's data cache.
  void DropDataCache(IsamFile* f);
  // DosRead through the file's block cache. REQUIRES: file.cache is set.
  bool CachedRead(DosFile& file, int64_t offset, uint8_t* buf, size_t n, size_t* got);
  // DosRead straight from the file.
  bool DirectRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got);
  // A read of the file itself, through the cache when it has one.
  bool FileRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got);
  // Locks a byte range of `file`, retrying as the network type does for up
  // to `timeout_ms`; always succeeds with no network.
  bool DosLock(DosFile& file, int64_t offset, int64_t length, int timeout_ms);
  bool DosUnlock(DosFile& file, int64_t offset, int64_t length);
  // Waits `ms` milliseconds between lock attempts (at most one hour),
  // through the clock the engine was given.
  void DelayMs(uint32_t ms);

  // --- Data file (data_file.cc, chained_record.cc) -------------------------
  void DataHeaderImage(const IsamFile* f, uint8_t* out, uint8_t modified) const;
  void KeyHeaderImage(const IsamFile* f, int k, uint8_t* out) const;
  void ApplyHeaderImage(IsamFile* f, int d, const uint8_t* image);
  bool WriteDataHeader(IsamFile* f);
  bool WriteKeyHeader(IsamFile* f, int k);
  bool WriteHeader(IsamFile* f, int d) { return d == 0 ? WriteDataHeader(f) : WriteKeyHeader(f, d); }
  bool ReadKeyHeader(IsamFile* f, int k);
  bool ReadDataHeader(IsamFile* f);
  bool MarkModified(IsamFile* f);
  int64_t SlotOffset(const IsamFile* f, int d, int32_t slot) const;
  DosFile& SlotFile(IsamFile* f, int d) { return d == 0 ? f->data : f->index; }
  bool AllocSlot(IsamFile* f, int d, int32_t* slot, int32_t* link);
  bool ReleaseSlot(IsamFile* f, int d, int32_t slot);
  bool ReadRecordTolerant(IsamFile* f, int32_t ref, uint8_t* buffer);
  // The image of one slot of a chain: `count` record bytes and the link to
  // `next` (docs/data-file.md, "Chained records"). REQUIRES: `slot` holds s.
  static void ChainSlotImage(int32_t s, bool main, const uint8_t* bytes, size_t count, int32_t next,
                             uint8_t* slot);
  // Stores the bytes of a record of `length` bytes that do not fit its main
  // slot as a new continuation chain, and sets `first` to its first slot (0
  // when there is none). Each slot taken is added to `taken` when given.
  // REQUIRES: the record buffer holds a slot.
  bool AddContinuationChain(IsamFile* f, const uint8_t* bytes, size_t length, int32_t* first,
                            std::vector<int32_t>* taken);
  // The slots of the chained record at `ref`, main slot first, checked to
  // be whole (10135, 10170 otherwise).
  bool CollectChain(IsamFile* f, int32_t ref, std::vector<int32_t>* slots);
  bool EnsureRecordBuffer(size_t size);
  bool BuildFreeMap(IsamFile* f, int d);
  bool IsFree(IsamFile* f, int d, int32_t slot);

  // --- Page stack (page_stack.cc) ------------------------------------------
  int GetPage(IsamFile* f, int k, int32_t page);
  bool PageIsFree(IsamFile* f, int k, int32_t page);
  int NewPage(IsamFile* f, int k, int32_t* page);
  void MarkDirty(int node) { pages_.MarkDirty(node); }
  Page& Buf(int node) { return pages_.buf(node); }
  bool FreePage(int node);
  bool WriteBack(int node);
  bool WritePageImage(IsamFile* f, int k, int32_t page, const Page& p);
  bool FlushFilePages(IsamFile* f, bool discard);
  bool FlushFile(IsamFile* f, bool discard);
  void DropFilePages(IsamFile* f);
  void DropKeyPages(IsamFile* f, int k);

  // --- Navigation (navigation.cc) ------------------------------------------
  bool Search(IsamFile* f, int k, std::string_view s, int32_t* ref, bool* found);
  bool NextStep(IsamFile* f, int k, int32_t& ref, std::string& key_string);

  // --- Insertion and deletion (insert_delete.cc) ---------------------------
  struct KeyOp;
  bool BeginKeyOp(KeyOp& op, IsamFile* f, int key, int32_t ref, std::string_view key_string);
  bool Insert(KeyOp& op, int32_t page, int index_in_parent, int32_t parent, int depth);
  bool Place(KeyOp& op, int32_t page, int h, int index_in_parent, int32_t parent);
  bool Rotate(KeyOp& op, int32_t page, int h, int index_in_parent, int32_t parent, bool* done);
  bool Remove(KeyOp& op, int32_t page, int depth);
  bool RemovePredecessor(KeyOp& op, int32_t page, int depth, PageEntry* out);
  bool FixUnderflow(KeyOp& op, int32_t parent, int i);
  void EndKeyOp(KeyOp& op, bool ok, int delta, int16_t absent_code, int16_t undone_code);

  // --- Journal (journal.cc) ------------------------------------------------
  // A new scope: the journal is empty and nothing is covered.
  void StartJournalScope(IsamFile* f);
  void BeginJournalOp(IsamFile* f, int d);
  bool WriteHeaderEntry(IsamFile* f, int d, const uint8_t* image, int32_t link);
  bool JournalHeader(IsamFile* f, int32_t link);
  bool JournalExtraLink(IsamFile* f, int d, int32_t slot, int32_t link);
  // Whether the journal can give back the state of slot (or page) `slot`
  // of descriptor `d` from before the scope; and marking it so.
  bool Covered(const IsamFile* f, int d, int32_t slot) const;
  void Cover(IsamFile* f, int d, int32_t slot);
  // Journals the taking of `slot` (from the free list when `reused`, whose
  // first 4 bytes held `link`) and the freeing of `slot` (whose first 4
  // bytes held `first_bytes`), unless the journal covers it already.
  bool JournalTakenSlot(IsamFile* f, int d, int32_t slot, bool reused, int32_t link);
  bool JournalFreedSlot(IsamFile* f, int d, int32_t slot, int32_t first_bytes);
  bool JournalPage(IsamFile* f, int node);
  // Appends `n` bytes to the journal, after an opening seal when it is
  // empty. WriteSeal appends a seal over all the journal before it.
  bool AppendJournal(IsamFile* f, const uint8_t* bytes, size_t n);
  // Journal bytes wait among f->control.gathered; WritePendingJournal writes them
  // to the control file where they belong.
  static void JournalWrite(IsamFile* f, const uint8_t* bytes, size_t n);
  bool WritePendingJournal(IsamFile* f);
  bool WriteSeal(IsamFile* f);
  // Seals and syncs what the journal holds beyond its synced part, before
  // anything it protects is written.
  bool JournalFlush(IsamFile* f);
  // Where playback stops: the end of the journal's last valid seal, 1 for
  // a journal whose first block never reached the disk, -1 for a journal
  // without seals (all of it is played).
  int64_t SealedJournalEnd(IsamFile* f);
  // Empties the journal, synced unless `sync` is false (a cut that the
  // sync of the next journal entries makes durable).
  bool Commit(IsamFile* f, bool sync = true);
  // The end of a journalled operation: commits, except inside a change
  // group (`undone_code` is then what a failed commit of the group reports).
  bool CommitOp(IsamFile* f, int16_t undone_code);
  // Plays the journal back and empties it. `to_last_seal`: only up to its
  // last valid seal, as for a journal found in the file; the undo of this
  // station's own failed scope plays all it wrote (the headers it changed
  // in memory are put back from their entries).
  bool UndoJournal(IsamFile* f, bool to_last_seal = true);
  // Plays the journal back and cuts the files to their sizes at the start
  // of the scope; false when that failed.
  bool UndoScope(IsamFile* f);
  // Undo after a failed operation: `undone_code` when the undo succeeded.
  void UndoFailedOp(IsamFile* f, int16_t undone_code);
  void EndJournalOp(IsamFile* f) { f->op.active = false; }
  // Undoes an open change group (released lock, closed file); the result
  // is left as it was unless the undo fails.
  void AbandonOpenGroup(IsamFile* f);

  // --- Files (isam_file.cc) ------------------------------------------------
  bool CloseOne(IsamFile*& handle);
  // Cuts the data and index files to the sizes their headers define.
  bool CutToHeaders(IsamFile* f);
  // Gives back the heap a handle and its descriptors took.
  void GiveHandleHeap(const IsamFile* f);
  // OpenIsamFile's steps, in their order. Each fills in the open in
  // progress (an Opening, which gives back what was taken when the open
  // fails) and returns false with the result set when the open fails.
  struct Opening;
  // What an open finds in the control file: nothing to do (a valid change
  // table, or no control file needed), a change table to write (a new or
  // empty control file), or the journal of a change that did not end.
  enum class ControlFileState { kReady, kNeedsTable, kHoldsJournal };
  bool OpenControlFile(Opening& o);
  bool OpenDataFile(Opening& o);
  bool OpenIndexFile(Opening& o);
  bool ListOpenFile(Opening& o);
  bool ClassifyControlFile(Opening& o, ControlFileState* state);
  bool JoinStations(Opening& o);
  bool Recover(Opening& o, ControlFileState state);
  bool ReleaseOpenLock(Opening& o);
  bool SetUpFileUse(Opening& o);

  // --- Sharing (sharing.cc) ------------------------------------------------
  // Lock timing: the file-lock and open-lock time-out (4 x 768 ms), the
  // time-out for a station's own slot, the wait between two attempts of
  // DOS file sharing, and NetWare's delay between repeated requests (see
  // DosLock).
  static constexpr int kFileLockTimeoutMs = 4 * 768;
  static constexpr int kSlotTimeoutMs = 768;
  static constexpr uint32_t kLockPollMs = 1;
  static constexpr uint32_t kLockRetryDelayMs = 64;

  bool NetworkSetUp(NetworkType type);
  bool NetworkDone();
  // Runs the change-table protocol: shared on a network and locking.
  static bool UsesProtocol(const IsamFile* f) { return f->shared && f->lock != nullptr && !f->lock->no_locking; }
  bool ClaimStationNumber(IsamFile* f);
  // After the station number was claimed: the control file's file system
  // passes locks on, and a second open of the file sees the station's
  // lock. 10312 otherwise (the open fails; see docs/network.md).
  bool CheckLocksExclude(IsamFile* f);
  // On a network file system: the data and index files, and the change
  // table, synced to the server (see PublishChanges).
  bool SyncForOtherMachines(IsamFile* f);
  bool SyncChangeTable(IsamFile* f);
  bool ReleaseStationNumber(IsamFile* f);
  // Slots 1..250 except `except` (0: all of them), without waiting.
  bool LockStationSlots(IsamFile* f, int except);
  bool UnlockStationSlots(IsamFile* f, int except);
  bool LockOwnSlot(IsamFile* f, int timeout_ms);
  bool UnlockOwnSlot(IsamFile* f);
  bool LockChangeArea(IsamFile* f);
  bool UnlockChangeArea(IsamFile* f);
  bool Synchronise(IsamFile* f, bool exclusive_case);
  // Change sets: f bytes (at most 2 for 10 keys), bit 0 the data header,
  // bit k key k, bit n + 1 "changed at all".
  void AllBits(const IsamFile* f, uint8_t* set) const;
  void BuildChangeSet(IsamFile* f, uint8_t* set);
  bool PublishChangeSet(IsamFile* f, const uint8_t* set);
  // At the release of the exclusive lock: write back, then publish.
  bool PublishChanges(IsamFile* f);
  bool ApplyChangeSet(IsamFile* f, const uint8_t* set);
  // Releases the exclusive lock (publishing) or the read lock.
  bool ReleaseHeldLock(IsamFile* f);
  void EndLocalExclusive(IsamFile* f);
  bool ReleaseReadLockInternal(IsamFile* f);

  FileIo* io_;
  NameResolver resolve_;
  Clock& clock_;
  std::unique_ptr<Random> own_random_;  // when no random source was given
  Random& random_;
  size_t heap_limit_;
  size_t data_cache_bytes_;
  size_t shared_data_cache_bytes_;
  bool gather_appends_;
  size_t heap_used_ = 0;

  bool ok_ = true;
  int16_t error_ = 0;
  uint16_t dos_error_ = 0;
  uint16_t dos_function_ = 0;
  bool initialised_ = false;
  NetworkType network_type_ = NetworkType::kNone;
  int station_count_ = 0;

  // The open-file list, in open order: the engine owns the handles.
  std::vector<std::unique_ptr<IsamFile>> open_files_;
  PageStack pages_;
  uint64_t page_reads_ = 0;
  std::vector<uint8_t> record_buffer_;      // one-slot staging for chained records
  std::vector<uint8_t> run_buffer_;         // a run of blocks read into the data cache
  std::vector<uint8_t> io_scratch_;         // journal entries
  std::vector<uint8_t> pack_buf_;           // a page packed for disk
  Page scratch_page_;                       // a page restored from the journal
  PageEntry run_[2 * kMaxPageEntries + 4];  // entries of two pages during a rotation
  std::string scratch_key_;                 // key string of FindKey's extra step
};

// The bracket around an operation on an open file: Enter when made (the
// result reset, the handle and the `checks` tested, a shared file caught up
// with the other stations under a read lock of its own when kCheckSync
// asks for it), Leave when it ends, on every path (that read lock
// released, a DOS failure on a shared file turned into the lock-conflict
// code).
//
// Example:
//   OperationScope op(*this, f, kCheckWrite | kCheckExclusive);
//   if (!op.entered()) return;
//   ...                      // every return leaves
class OperationScope {
 public:
  OperationScope(EngineImpl& engine, IsamFile* f, uint16_t checks)
      : engine_(engine), f_(f), entered_(engine.Enter(f, checks)) {}
  ~OperationScope() { engine_.Leave(f_); }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

  bool entered() const { return entered_; }

 private:
  EngineImpl& engine_;
  IsamFile* f_;
  bool entered_;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_ENGINE_IMPL_H_
