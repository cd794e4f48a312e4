// The ISAM engine of one station: fixed-length records (and chained records
// for longer ones) in a data file, up to 10 B-tree keys in one index file,
// a control file holding the before-image journal (and, on shared files,
// the change table), and a least-recently-used cache of index pages.
//
// Every operation resets the engine-wide result and reports only through
// it: EngineOk(), EngineError() (isam/error_codes.h), EngineDosError() and
// EngineDosFunction(). Callers look at them after every call.
//
// All state lives in the Engine object, so several engines (stations) can
// live in one process; they then see each other only through the files and
// their byte-range locks, as separate machines would.
//
// Example:
//   Engine engine;
//   engine.EngineInit(0, 0x40000000, 0);
//   IsamFile* f = nullptr;
//   engine.OpenIsamFile(f, "C:\\BBS\\ALLFILES", false, false, false, false);
//   if (!engine.EngineOk()) ...
#ifndef ZANTORIA_ISAM_ENGINE_H_
#define ZANTORIA_ISAM_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "isam/error_codes.h"
#include "isam/isam_file.h"
#include "isam/page_stack.h"
#include "platform/file_io.h"

namespace zantoria {

// Maps a DOS name formed by the engine (e.g. "C:\BBS\ALLFILES.DAT") to the
// path handed to the file layer.
using NameResolver = std::function<std::string(const std::string& dos_name)>;

// One key of CreateIsamFile's key table.
struct KeySpec {
  uint8_t length = 0;      // 1..35
  uint8_t duplicates = 0;  // 1: equal key strings allowed
};

// The entry checks of an operation (the Enter bracket): low byte = key
// number, plus these bits.
enum EntryCheck : uint16_t {
  kCheckExclusive = 0x100,  // shared file: the exclusive lock must be held
  kCheckSync = 0x200,       // synchronise with other stations first
  kCheckKey = 0x400,        // the key number must be valid
  kCheckWrite = 0x800,      // the operation writes
};

class Engine {
 public:
  struct Options {
    FileIo* io = nullptr;         // nullptr: the POSIX file layer
    NameResolver resolve;         // empty: names are used as they are
    // The heap the engine may use for page buffers, handles and the record
    // buffer (the DOS machine's free memory). Large by default.
    size_t heap_bytes = size_t{4} << 20;
    // The read cache of the data file of each file this station opens for
    // itself alone (not part of the heap above: the DOS machine had none).
    // Below one block: no cache, also not for the reads of one operation on
    // a shared file.
    size_t data_cache_bytes = size_t{4} << 20;
  };

  Engine();
  explicit Engine(Options options);
  // Closes every file still open, as the program's exit handler does.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- Engine state --------------------------------------------------------
  bool EngineOk() const { return ok_; }
  int16_t EngineError() const { return error_; }
  uint16_t EngineDosError() const { return dos_error_; }
  uint16_t EngineDosFunction() const { return dos_function_; }
  // 0 none, 1 not found/end, 2 busy/locked (retry), 3 undone, 4 failure.
  int ErrorCategory() const { return ErrorCategoryOf(error_); }

  // Sets up the network type (0 none, 1 NetWare, 2 DOS sharing) and the
  // page stack. page_spec >= 0x40000000: exactly 8 pages; otherwise as many
  // pages as the heap holds while leaving page_spec bytes free. Returns the
  // heap page count in the low word (the high word, expanded memory, is 0).
  uint32_t EngineInit(uint8_t network_type, int32_t page_spec, uint16_t use_ems);
  // Closes all files and releases the page stack.
  void EngineDone();
  bool initialised() const { return initialised_; }
  uint8_t network_type() const { return network_type_; }
  int station_count() const { return station_count_; }

  // --- ISAM files ----------------------------------------------------------
  // `name` is a DOS name: blanks are dropped, "data;index" names the two
  // files separately, and the extensions DAT, IX and DIA replace any given.
  // Creates the data file (and the index file when num_keys > 0), replacing
  // earlier files of that name, and leaves them closed. keys[k-1] describes
  // key k. Errors: 10020 record length < 21, 10050 more than 10 keys, 10055
  // key length outside 1..35 (no files remain), DOS codes.
  void CreateIsamFile(std::string_view name, int32_t record_length, uint16_t num_keys,
                      std::span<const KeySpec> keys);
  // Opens the files and sets `handle`. no_locking implies read_only, which
  // implies not journalled. A journal left by an interrupted change is
  // undone first. Errors: 9903/9900 missing file or folder, 10010 index
  // unopenable or file not closed after a change (or a damaged header),
  // 10060, 10120, 10121, 10180, 10440, DOS codes.
  void OpenIsamFile(IsamFile*& handle, std::string_view name, bool read_only, bool no_locking,
                    bool journalled, bool shared);
  // Writes back pages and headers, closes the files, frees the handle and
  // sets `handle` to nullptr. A handle unknown to this engine gives 10445.
  void CloseIsamFile(IsamFile*& handle);
  // Closes every open file; the result is the first error met.
  void CloseAllIsamFiles();

  // --- Records -------------------------------------------------------------
  // REQUIRES: buffers hold the file's record length S bytes.
  // Stores the record in the most recently freed slot, or a new one, and
  // sets `ref`. Journalled: 10001 when it failed and was undone.
  void AddRecord(IsamFile* f, int32_t& ref, const void* buffer);
  // Frees slot `ref`. 10135 when ref is outside 1..slots in use or the slot
  // is already free. Journalled: 10002 when it failed and was undone.
  void DeleteRecord(IsamFile* f, int32_t ref);
  // Reads slot `ref` (0 is the header slot). 10070 beyond the end.
  void ReadRecord(IsamFile* f, int32_t ref, void* buffer, bool no_sync = false);
  // Rewrites slot `ref`. 10130 for ref <= 0.
  void WriteRecord(IsamFile* f, int32_t ref, const void* buffer, bool lock_checked = false);
  // Reads the chained record whose main slot is `ref`. On entry `length` is
  // the capacity of `buffer` (never exceeded); on return the bytes read.
  void ReadChainedRecord(IsamFile* f, int32_t ref, void* buffer, uint16_t& length);
  // Replaces the chained record at main slot `ref` (a record in use) by
  // `length` bytes of `data`, freeing its old continuation slots.
  void WriteChainedRecord(IsamFile* f, int32_t ref, const void* data, uint16_t length);
  // Makes the engine's one-slot staging buffer `size` bytes; false (and no
  // error code) when the heap cannot hold it.
  bool AllocRecordBuffer(uint16_t size);

  // Frees the chained record whose main slot is `ref`: the main slot and
  // its continuation slots. The chain is checked first (each link inside
  // the file, to a slot in use that starts as a continuation slot, no
  // loop); 10170 and nothing freed when it is not whole, 10135 when `ref`
  // is no slot in use. Journalled: 10002 when a slot's freeing failed and
  // was undone (inside a change group: the whole group).
  void DeleteChainedRecord(IsamFile* f, int32_t ref);

  // --- Change groups (change_group.cc, docs/control-file.md) ---------------
  // On a journalled file the operations between BeginChangeGroup and
  // EndChangeGroup form one change: the journal keeps the before-images of
  // all of them and is emptied only at the end, so that a failure, an
  // abandoned group or a crash at any point gives back the state before
  // the group. Inside a group a slot is never rewritten in place by
  // WriteRecord: that cannot be undone (only new slots and freed slots
  // can). A failed operation undoes the whole group; it and every later
  // write of the group report the operation's undone code (10001-10004, or
  // 10180 when the undo failed). On a file that is not journalled the
  // calls do nothing and each operation stands as it is made.
  // REQUIRES: no group open on the file; on a shared file, the exclusive
  // lock (10398 otherwise), held until the group ends. Releasing the lock
  // or closing the file with a group open abandons it.
  void BeginChangeGroup(IsamFile* f);
  // Ends the group and keeps its changes (the journal is emptied). The
  // undone code of a group that failed; a failed commit undoes the group.
  void EndChangeGroup(IsamFile* f);
  // Ends the group and undoes every change made in it. Leaves the result
  // as it was (a caller's failure stays the one reported) unless the undo
  // itself fails (10180).
  void AbandonChangeGroup(IsamFile* f);
  bool InChangeGroup(const IsamFile* f) const { return IsHandleOpen(f) && f->scope.group; }
  bool IsJournalled(const IsamFile* f) const { return IsHandleOpen(f) && f->journalled; }

  // Sets the result to the failure `code`, as the operation that met it
  // did: for a layer that made further calls (releasing a lock) after the
  // call that failed and reports that one.
  void RestoreFailure(int16_t code) { Replace(code); }

  // --- Keys (numbered 1..number of keys; 10164 otherwise) -------------------
  // Key strings are byte strings of at most 35 bytes (longer ones are cut).
  // Adds an entry. 10125 string longer than the key, 10230 entry exists;
  // journalled: 10003 when it failed and was undone.
  void AddKey(IsamFile* f, int key, int32_t ref, std::string_view key_string);
  // Removes an entry (on a key without duplicates, the entry with that
  // string whatever its reference). 10220 not found; journalled: 10004.
  void DeleteKey(IsamFile* f, int key, int32_t ref, std::string_view key_string);
  // The entry after the cursor; 10250 at the end (the next call starts
  // again at the first entry).
  // REQUIRES: ref/key_string hold the entry last returned for this key;
  // they are used to find the place again after the key has changed.
  void NextKey(IsamFile* f, int key, int32_t& ref, std::string& key_string);
  // The entry with exactly that string (with duplicates, the smallest
  // reference). 10200 when there is none.
  void FindKey(IsamFile* f, int key, int32_t& ref, std::string_view key_string);
  // The first entry not less than `key_string`, whose string replaces it.
  // 10210 when there is none.
  void SearchKey(IsamFile* f, int key, int32_t& ref, std::string& key_string);
  // The next NextKey returns the first entry.
  void ResetKeyCursor(IsamFile* f, int key);
  // The next NextKey finds the entry it is given again and steps on from
  // there, instead of stepping on from the cursor: for a caller that read
  // ahead of the entry it now holds, or whose last step failed.
  void ForgetKeyCursor(IsamFile* f, int key);
  // A copy of `key`'s cursor, and putting it back: for a caller that reads
  // ahead of its user and must leave the cursor where it was. Neither call
  // synchronises or touches the engine's result. A cursor put back after
  // this station has caught up with another station's change is put back
  // as not valid, so that it is found again from the caller's entry.
  // A bad handle or key gives an empty cursor, and is ignored when put back.
  // REQUIRES: this station has not changed the key in between.
  Cursor SaveKeyCursor(const IsamFile* f, int key) const;
  void RestoreKeyCursor(IsamFile* f, int key, const Cursor& cursor);
  // How many times this station has caught up with other stations'
  // changes to the file (0 on a file not shared). A caller that read
  // records ahead compares it to know whether they may have changed.
  uint32_t ChangesApplied(const IsamFile* f) const;
  // The number of entries of the key (0 on failure).
  int32_t CountKeyEntries(IsamFile* f, int key);

  // --- Sharing -------------------------------------------------------------
  // No-ops on files that are not shared.
  void TakeExclusiveLock(IsamFile* f);
  void TakeReadLock(IsamFile* f);
  void ReleaseLock(IsamFile* f);
  bool IsSharedFile(const IsamFile* f) const { return f != nullptr && f->lock != nullptr; }
  bool HoldsExclusiveLock(const IsamFile* f) const { return IsSharedFile(f) && f->lock->exclusive; }
  bool HoldsReadLock(const IsamFile* f) const { return IsSharedFile(f) && f->lock->read; }
  // Shared on a network with locking: other stations may change the file
  // between any two operations.
  bool IsNetworkShared(const IsamFile* f) const { return f != nullptr && UsesProtocol(f); }
  // A look at this station's slot of the change table, without a lock and
  // without touching the engine's result: true when another station has
  // published a change since this station last caught up with the table,
  // when the table is not valid (a change under way on a journalled file),
  // when the look fails, and always on a file opened read-only (whose slot
  // is never cleared, so it cannot tell). False on a file not shared on a
  // network. Records rewritten in place under a record lock are announced
  // nowhere and so are not seen here.
  bool ChangedSinceSynchronised(IsamFile* f);
  bool HoldsRecordLock(const IsamFile*, int32_t) const { return false; }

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
  bool Fail(int16_t code);           // first error wins; returns false
  void Replace(int16_t code);        // sets the code over any earlier one
  bool HeapTake(size_t n);
  void HeapGive(size_t n);
  bool Enter(IsamFile* f, uint16_t checks);
  void Leave(IsamFile* f);
  bool IsHandleOpen(const IsamFile* f) const;
  bool NotSharedOnNetwork(const IsamFile* f) const { return !f->shared; }

  enum class DosCall { kCreate, kOpen, kClose, kDelete, kSeek, kRead, kWrite, kFlush, kLock };
  void NoteCall(uint16_t function);
  bool DosFailed(int err, DosCall call, const std::string* path = nullptr);
  std::string Resolve(const std::string& name) const;
  bool DosCreate(DosFile& file);
  bool DosOpen(DosFile& file, bool read_only, bool shared);
  bool DosClose(DosFile& file);
  bool DosDelete(const std::string& name);
  bool DosRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got);
  bool DosReadExactly(DosFile& file, int64_t offset, void* buf, size_t n);
  bool DosWrite(DosFile& file, int64_t offset, const void* buf, size_t n);
  bool DosWriteZeros(DosFile& file, int64_t offset, int64_t n);
  bool DosFlush(DosFile& file, bool shared);
  bool DosSize(DosFile& file, int64_t* size);
  bool DosTruncate(DosFile& file, int64_t size);
  // True (with the engine code set) when another handle holds a lock on
  // bytes that this read or write would touch.
  bool ForeignLockHeld(DosFile& file, int64_t offset, size_t n, bool write, DosCall call);
  // DosRead through the file's block cache. REQUIRES: file.cache is set.
  bool CachedRead(DosFile& file, int64_t offset, uint8_t* buf, size_t n, size_t* got);
  // DosRead straight from the file.
  bool DirectRead(DosFile& file, int64_t offset, void* buf, size_t n, size_t* got);
  // Locks a byte range of `file`, retrying as the network type does for up
  // to `timeout_ms`; always succeeds with no network.
  bool DosLock(DosFile& file, int64_t offset, int64_t length, int timeout_ms);
  bool DosUnlock(DosFile& file, int64_t offset, int64_t length);
  // Waits `ms` milliseconds between lock attempts (at most one hour).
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
  bool EnsureRecordBuffer(size_t size);
  bool BuildFreeMap(IsamFile* f, int d);
  bool IsFree(IsamFile* f, int d, int32_t slot);

  // --- Page stack (page_stack.cc) ------------------------------------------
  int GetPage(IsamFile* f, int k, int32_t page);
  bool PageIsFree(IsamFile* f, int k, int32_t page);
  int NewPage(IsamFile* f, int k, int32_t* page);
  void MarkDirty(int node) { pages_.node(node).dirty = true; }
  Page& Buf(int node) { return pages_.node(node).buf; }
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
  bool JournalFlush(IsamFile* f);
  bool Commit(IsamFile* f);
  // The end of a journalled operation: commits, except inside a change
  // group (`undone_code` is then what a failed commit of the group reports).
  bool CommitOp(IsamFile* f, int16_t undone_code);
  bool UndoJournal(IsamFile* f);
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
  void FreeHandle(IsamFile* f);

  // --- Sharing (sharing.cc) ------------------------------------------------
 public:
  // Lock timing: the file-lock and open-lock time-out (4 x 768 ms), the
  // time-out for a station's own slot, and the delay between attempts.
  static constexpr int kFileLockTimeoutMs = 4 * 768;
  static constexpr int kSlotTimeoutMs = 768;
  static constexpr uint32_t kLockRetryDelayMs = 64;
  // Where the locks of a shared file lie in its control file.
  static constexpr int64_t kOpenLockOffset = 3;         // the open lock
  static constexpr int64_t kStationLockBase = 0x7FFFFFFF;  // minus the station

 private:
  bool NetworkSetUp(uint8_t type);
  bool NetworkDone();
  // Runs the change-table protocol: shared on a network and locking.
  static bool UsesProtocol(const IsamFile* f) {
    return f->shared && f->lock != nullptr && !f->lock->no_locking;
  }
  bool ClaimStationNumber(IsamFile* f);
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
  size_t heap_limit_;
  size_t data_cache_bytes_;
  size_t heap_used_ = 0;

  bool ok_ = true;
  int16_t error_ = 0;
  uint16_t dos_error_ = 0;
  uint16_t dos_function_ = 0;
  bool critical_a_ = false;   // drive not ready seen in the last DOS call
  bool critical_b_ = false;   // sharing or lock violation seen
  bool initialised_ = false;
  uint8_t network_type_ = 0;
  bool no_network_ = true;
  int station_count_ = 0;
  bool commit_available_ = true;

  std::vector<IsamFile*> open_files_;  // the open-file list, in open order
  PageStack pages_;
  uint64_t page_reads_ = 0;
  std::vector<uint8_t> record_buffer_;  // one-slot staging for chained records
  std::vector<uint8_t> io_scratch_;     // journal entries
  std::vector<uint8_t> pack_buf_;       // a page packed for disk
  Page scratch_page_;                   // a page restored from the journal
  PageEntry run_[2 * kMaxPageEntries + 4];  // entries of two pages during a rotation
  std::string scratch_key_;             // key string of FindKey's extra step
};

// A change group as a scope: begun when made, abandoned (undone) at the
// end of the scope unless Commit() was called.
//
// Example:
//   ChangeGroup group(engine, f);
//   engine.AddRecord(f, ref, buffer);
//   if (!engine.EngineOk()) return;   // the group is undone here
//   engine.AddKey(f, 1, ref, key);
//   if (!engine.EngineOk() || !group.Commit()) return;
class ChangeGroup {
 public:
  ChangeGroup(Engine& engine, IsamFile* f) : engine_(engine), f_(f) {
    engine_.BeginChangeGroup(f_);
    open_ = engine_.EngineOk();
  }
  ~ChangeGroup() { Abandon(); }
  ChangeGroup(const ChangeGroup&) = delete;
  ChangeGroup& operator=(const ChangeGroup&) = delete;

  // False (with the engine's result) when the group could not begin.
  bool ok() const { return open_; }
  // Keeps the changes; true when they stand.
  bool Commit() {
    if (!open_) return false;
    open_ = false;
    engine_.EndChangeGroup(f_);
    return engine_.EngineOk();
  }
  // Undoes the changes; true unless the undo failed.
  bool Abandon() {
    if (!open_) return true;
    open_ = false;
    engine_.AbandonChangeGroup(f_);
    return engine_.EngineError() != isam_error::kUndoFailed;
  }

 private:
  Engine& engine_;
  IsamFile* f_;
  bool open_ = false;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_ENGINE_H_
