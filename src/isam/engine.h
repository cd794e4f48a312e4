// The ISAM engine of one station: fixed-length records (and chained records
// for longer ones) in a data file, up to 10 B-tree keys in one index file,
// a control file holding the before-image journal (and, on shared files,
// the change table), and a least-recently-used cache of index pages. The
// formats are described in docs/data-file.md, docs/index-file.md and
// docs/control-file.md.
//
// This header is the engine's whole public face. The machinery behind it
// (EngineImpl, the open-file handle, page stack, journal and sharing
// protocol) lives in internal headers that only src/isam and the engine's
// own tests include.
//
// Every operation returns its Status (isam/status.h): ok(), code() (a code
// of isam_error, isam/error_codes.h, which the comments below name),
// dos_error() and dos_function(). The compiler warns about a call whose
// Status is dropped unseen (and the build stays free of warnings). The
// same result stays readable until the next call
// (EngineOk(), EngineError() ...), for the error log's lines and for a
// layer that reports a failure after further calls.
//
// All state lives in the Engine object, so several engines (stations) can
// live in one process; they then see each other only through the files and
// their byte-range locks, as separate machines would.
//
// Example:
//   Engine engine;
//   engine.EngineInit(NetworkType::kNone);
//   IsamFile* f = nullptr;
//   if (Status s = engine.OpenIsamFile(f, "C:\\BBS\\ALLFILES", OpenOptions{}); !s.ok()) ...
#ifndef ZANTORIA_ISAM_ENGINE_H_
#define ZANTORIA_ISAM_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "isam/cursor.h"
#include "isam/error_codes.h"
#include "isam/status.h"
#include "platform/clock.h"
#include "platform/dos_path.h"  // NameResolver
#include "platform/file_io.h"
#include "platform/random.h"

namespace zantoria {

// An open ISAM file. Callers hold a pointer and hand it back; only the
// engine looks inside.
struct IsamFile;
class EngineImpl;

// The network the engine shares files on.
enum class NetworkType : uint8_t {
  kNone = 0,        // no network: files are never shared
  kNetWare = 1,     // NetWare's lock calls
  kDosSharing = 2,  // DOS file sharing
};

// How many index page buffers EngineInit sets up, from the heap left after
// keeping `keep_free_bytes` free.
struct PageStackChoice {
  // Exactly the 8 pages the engine needs at least (what the list run uses).
  static PageStackChoice Eight(size_t keep_free_bytes = 0) { return {true, keep_free_bytes}; }
  // As many pages as the heap holds.
  static PageStackChoice AsManyAsHeapHolds(size_t keep_free_bytes = 0) { return {false, keep_free_bytes}; }

  bool exactly_eight = true;
  size_t keep_free_bytes = 0;
};

// How OpenIsamFile opens a file.
struct OpenOptions {
  bool read_only = false;
  // Takes no locks at all (implies read_only): for a look at a file that
  // other stations may be changing, accepting what it sees.
  bool no_locking = false;
  // Before-images in the control file make every change undoable, also
  // after a crash (docs/control-file.md). Ignored when read-only.
  bool journalled = false;
  // Shared with other stations when the engine has a network type.
  bool shared = false;
};

// One key of CreateIsamFile's key table.
struct KeySpec {
  uint8_t length = 0;      // 1..35
  uint8_t duplicates = 0;  // 1: equal key strings allowed
};

class Engine {
 public:
  struct Options {
    FileIo* io = nullptr;  // nullptr: the POSIX file layer
    NameResolver resolve;  // empty: names are used as they are
    // The heap the engine may use for page buffers, handles and the record
    // buffer (the DOS machine's free memory). Large by default.
    size_t heap_bytes = size_t{4} << 20;
    // The read cache of the data file of each file this station opens for
    // itself alone (not part of the heap above: the DOS machine had none).
    // Below one block: no cache, also not for the reads of one operation on
    // a shared file.
    size_t data_cache_bytes = size_t{4} << 20;
    // The most the data cache of a file opened shared may take: it holds
    // the whole data file for a scan where it can (see docs/network.md).
    size_t shared_data_cache_bytes = size_t{64} << 20;
    // For bulk loads: while this station alone writes a data file that is
    // not journalled (opened unshared, or shared and held under the
    // exclusive lock), new slots at its end are gathered and written in
    // runs of up to 256 KiB instead of one write each (docs/data-file.md).
    // A write that fails then fails a later operation, or the release of
    // the lock or the close, instead of the one that made it.
    bool gather_appends = false;
    // The waits between lock attempts. nullptr: the real clock.
    Clock* clock = nullptr;
    // Picks the station number tried first. nullptr: the engine's own,
    // seeded from the system's entropy source.
    Random* random = nullptr;
  };

  Engine();
  explicit Engine(Options options);
  // Closes every file still open, as the program's exit handler does.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- The last call's result (see Status) -------------------------------
  // As a Status: for a call that returns something else (CountKeyEntries).
  Status Last() const;
  bool EngineOk() const;
  int16_t EngineError() const;
  uint16_t EngineDosError() const;
  uint16_t EngineDosFunction() const;
  // The class of EngineError() (see ErrorClassOf).
  ErrorClass error_class() const { return ErrorClassOf(EngineError()); }

  // Sets up the network type and the page stack. Returns the number of
  // page buffers (0 on failure: kTooFewPages when fewer than 8 fit,
  // kNetworkSetupFailed when the network cannot be set up,
  // kAlreadyInitialised).
  uint32_t EngineInit(NetworkType network, PageStackChoice pages = PageStackChoice::Eight());
  // Closes all files and releases the page stack.
  void EngineDone();
  bool initialised() const;
  NetworkType network_type() const;
  int station_count() const;

  // --- ISAM files ----------------------------------------------------------
  // `name` is a DOS name: blanks are dropped, "data;index" names the two
  // files separately, and the extensions DAT, IX and DIA replace any given.
  // Creates the data file (and the index file when num_keys > 0), replacing
  // earlier files of that name, and leaves them closed. keys[k-1] describes
  // key k. Errors: kRecordTooShort (record length < 21), kTooManyKeys (more
  // than 10), kBadKeyLength (a key length outside 1..35; no files remain),
  // DOS codes.
  Status CreateIsamFile(std::string_view name, int32_t record_length, uint16_t num_keys,
                        std::span<const KeySpec> keys);
  // Opens the files and sets `handle`. A journal left by an interrupted
  // change is undone first. Errors: kFileNotFound or kPathNotFound (a
  // missing file or folder), kOpenFailed (the index unopenable, the file
  // not closed after a change, or a damaged header), kHeaderTooManyKeys,
  // kBadPageSize, kBadDerivedKeyLength, kUndoFailed, kBadControlFile, DOS
  // codes.
  Status OpenIsamFile(IsamFile*& handle, std::string_view name, OpenOptions options);
  // Writes back pages and headers, closes the files, frees the handle and
  // sets `handle` to nullptr. A handle unknown to this engine gives
  // kBadHandle.
  Status CloseIsamFile(IsamFile*& handle);
  // Closes every open file; the result is the first error met.
  Status CloseAllIsamFiles();

  // --- Records (docs/data-file.md) -------------------------------------------
  // REQUIRES: buffers hold the file's record length S bytes.
  // Stores the record in the most recently freed slot, or a new one, and
  // sets `ref`. Journalled: kAddRecordUndone when it failed and was undone.
  Status AddRecord(IsamFile* f, int32_t& ref, const void* buffer);
  // Frees slot `ref`. kBadReference when ref is outside 1..slots in use or
  // the slot is already free. Journalled: kDeleteRecordUndone when it
  // failed and was undone.
  Status DeleteRecord(IsamFile* f, int32_t ref);
  // Reads slot `ref` (0 is the header slot). kShortRead beyond the end.
  Status ReadRecord(IsamFile* f, int32_t ref, void* buffer, bool no_sync = false);
  // Rewrites slot `ref`. kReferenceZero for ref <= 0.
  Status WriteRecord(IsamFile* f, int32_t ref, const void* buffer, bool lock_checked = false);

  // Chained records: a record of any length up to 65535 bytes in a main
  // slot and a chain of continuation slots (docs/data-file.md).
  //
  // Stores `length` bytes of `data` as a new chained record and sets `ref`
  // to its main slot. The continuation slots are taken first, from the
  // last to the first (each names its successor), then the main slot. On
  // failure every slot taken is given back (on a journalled file through
  // the journal: the record is one change, or part of the open change
  // group) and the error is the one that stopped it.
  // REQUIRES: on a shared file, the exclusive lock.
  Status AddChainedRecord(IsamFile* f, const void* data, uint16_t length, int32_t& ref);
  // Reads the chained record whose main slot is `ref`. On entry `length` is
  // the capacity of `buffer` (never exceeded); on return the bytes read.
  Status ReadChainedRecord(IsamFile* f, int32_t ref, void* buffer, uint16_t& length);
  // Replaces the chained record at main slot `ref` (a record in use) by
  // `length` bytes of `data`, freeing its old continuation slots.
  Status WriteChainedRecord(IsamFile* f, int32_t ref, const void* data, uint16_t length);
  // Frees the chained record whose main slot is `ref`: the main slot and
  // its continuation slots. The chain is checked first (each link inside
  // the file, to a slot in use that starts as a continuation slot, no
  // loop); kBadFreeLink and nothing freed when it is not whole,
  // kBadReference when `ref` is no slot in use. Journalled:
  // kDeleteRecordUndone when a slot's freeing failed and was undone (inside
  // a change group: the whole group).
  Status DeleteChainedRecord(IsamFile* f, int32_t ref);
  // Makes the engine's one-slot staging buffer `size` bytes; false (and no
  // error code) when the heap cannot hold it.
  bool AllocRecordBuffer(uint16_t size);

  // --- Change groups (docs/control-file.md) --------------------------------
  // On a journalled file the operations between BeginChangeGroup and
  // EndChangeGroup form one change: the journal keeps the before-images of
  // all of them and is emptied only at the end, so that a failure, an
  // abandoned group or a crash at any point gives back the state before
  // the group. Inside a group a slot is never rewritten in place by
  // WriteRecord: that cannot be undone (only new slots and freed slots
  // can). A failed operation undoes the whole group; it and every later
  // write of the group report the operation's undone code
  // (kAddRecordUndone to kDeleteKeyUndone, or kUndoFailed when the undo
  // failed). On a file that is not journalled the
  // calls do nothing and each operation stands as it is made.
  // REQUIRES: no group open on the file; on a shared file, the exclusive
  // lock (kNeedsExclusiveLock otherwise), held until the group ends.
  // Releasing the lock or closing the file with a group open abandons it.
  Status BeginChangeGroup(IsamFile* f);
  // Ends the group and keeps its changes (the journal is emptied). The
  // undone code of a group that failed; a failed commit undoes the group.
  Status EndChangeGroup(IsamFile* f);
  // Ends the group and undoes every change made in it. Leaves the result
  // as it was (a caller's failure stays the one reported) unless the undo
  // itself fails (kUndoFailed).
  Status AbandonChangeGroup(IsamFile* f);
  bool InChangeGroup(const IsamFile* f) const;
  bool IsJournalled(const IsamFile* f) const;

  // Sets the result to the failure `code`, as the operation that met it
  // did: for a layer that made further calls (releasing a lock) after the
  // call that failed and reports that one.
  void RestoreFailure(int16_t code);

  // --- Keys (numbered 1..number of keys; kBadKeyNumber otherwise) --------
  // Key strings are byte strings of at most 35 bytes (longer ones are cut).
  // Adds an entry. kKeyTooLong (a string longer than the key), kEntryExists;
  // journalled: kAddKeyUndone when it failed and was undone.
  Status AddKey(IsamFile* f, int key, int32_t ref, std::string_view key_string);
  // Removes an entry (on a key without duplicates, the entry with that
  // string whatever its reference). kEntryNotFound; journalled:
  // kDeleteKeyUndone.
  Status DeleteKey(IsamFile* f, int key, int32_t ref, std::string_view key_string);
  // The entry after the cursor; kEndOfKey at the end (the next call starts
  // again at the first entry).
  // REQUIRES: ref/key_string hold the entry last returned for this key;
  // they are used to find the place again after the key has changed.
  Status NextKey(IsamFile* f, int key, int32_t& ref, std::string& key_string);
  // The entry with exactly that string (with duplicates, the smallest
  // reference). kKeyNotFound when there is none.
  Status FindKey(IsamFile* f, int key, int32_t& ref, std::string_view key_string);
  // The first entry not less than `key_string`, whose string replaces it.
  // kNoKeyAtOrAfter when there is none.
  Status SearchKey(IsamFile* f, int key, int32_t& ref, std::string& key_string);
  // The next NextKey returns the first entry.
  Status ResetKeyCursor(IsamFile* f, int key);
  // The next NextKey finds the entry it is given again and steps on from
  // there, instead of stepping on from the cursor: for a caller that read
  // ahead of the entry it now holds, or whose last step failed.
  Status ForgetKeyCursor(IsamFile* f, int key);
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

  // --- Sharing (docs/control-file.md) ----------------------------------------
  // No-ops on files that are not shared.
  Status TakeExclusiveLock(IsamFile* f);
  Status TakeReadLock(IsamFile* f);
  Status ReleaseLock(IsamFile* f);
  bool IsSharedFile(const IsamFile* f) const;
  bool HoldsExclusiveLock(const IsamFile* f) const;
  bool HoldsReadLock(const IsamFile* f) const;
  // Shared on a network with locking: other stations may change the file
  // between any two operations.
  bool IsNetworkShared(const IsamFile* f) const;
  // A look at this station's slot of the change table, without a lock and
  // without touching the engine's result: true when another station has
  // published a change since this station last caught up with the table,
  // when the table is not valid (a change under way on a journalled file),
  // when the look fails, and always on a file opened read-only (whose slot
  // is never cleared, so it cannot tell). False on a file not shared on a
  // network. Records rewritten in place under a record lock are announced
  // nowhere and so are not seen here.
  bool ChangedSinceSynchronised(IsamFile* f);

  // --- Inspection (tests, checker, benchmarks) -----------------------------
  int page_stack_size() const;
  size_t heap_used() const;
  // Index page reads from disk since the engine was made.
  uint64_t page_reads() const;
  FileIo& io();

 private:
  friend class EngineTestPeer;  // the engine's own tests (tests/isam) look inside
  std::unique_ptr<EngineImpl> impl_;
};

// What a shared open would find about the byte-range locks on the file at
// Linux path `path` (a database's control or data file): whether they keep
// other processes out (the mount passes locks on, and a lock taken through
// one open is seen through another), and if not, why. Nothing is written;
// a lock on a byte no station uses is taken and let go at once.
struct SharingLockCheck {
  bool exclude = false;
  bool tested = false;  // false: the file could not be opened or locked
  std::string why;      // when !exclude: what was found, or why it could not be tested
};
SharingLockCheck CheckSharingLocks(const std::string& path);

// A change group as a scope: begun when made, abandoned (undone) at the
// end of the scope unless Commit() was called.
//
// Example:
//   ChangeGroup group(engine, f);
//   if (!engine.AddRecord(f, ref, buffer).ok()) return;   // the group is undone here
//   if (!engine.AddKey(f, 1, ref, key).ok() || !group.Commit()) return;
class ChangeGroup {
 public:
  ChangeGroup(Engine& engine, IsamFile* f) : engine_(engine), f_(f) { open_ = engine_.BeginChangeGroup(f_).ok(); }
  ~ChangeGroup() { Abandon(); }
  ChangeGroup(const ChangeGroup&) = delete;
  ChangeGroup& operator=(const ChangeGroup&) = delete;

  // False (with the engine's result) when the group could not begin.
  bool ok() const { return open_; }
  // Keeps the changes; true when they stand.
  bool Commit() {
    if (!open_) return false;
    open_ = false;
    return engine_.EndChangeGroup(f_).ok();
  }
  // Undoes the changes; true unless the undo failed.
  bool Abandon() {
    if (!open_) return true;
    open_ = false;
    return engine_.AbandonChangeGroup(f_).code() != isam_error::kUndoFailed;
  }

 private:
  Engine& engine_;
  IsamFile* f_;
  bool open_ = false;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_ENGINE_H_
