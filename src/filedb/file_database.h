// The BBS file database ALLFILES: the only door to it for the run, its
// --check and zantoria-db. Above this layer nothing looks at the engine.
//
// FileDatabase opens the database (creating an empty one with the four file
// keys when its data file is missing, unless told not to), reads file
// records in key order, in a key range or by reference number, finds a file
// by name within an area, adds, rewrites and takes out file records
// together with their keys, and closes the database. Every engine call
// that can meet another node's lock goes through the lock-retry rule
// (LockRetry); what goes wrong is written to the error log, when there is
// one (the run's ERROR.LOG; the tools have none).
//
// Scanning operations log nothing: the caller reads result() after each of
// them.
//
// A failed write of ERROR.LOG, or a database that cannot be opened, ends
// the run: run_end() then holds the exit code (0 for a database that cannot
// be opened; the program chooses its own code for that) and the caller
// stops.
#ifndef ZANTORIA_FILEDB_FILE_DATABASE_H_
#define ZANTORIA_FILEDB_FILE_DATABASE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/database_engine.h"
#include "filedb/db_result.h"
#include "filedb/error_log.h"
#include "filedb/file_record.h"
#include "filedb/lock_retry.h"

namespace zantoria {

class Engine;
class Status;
struct IsamFile;

// The four keys of the file database (docs/file-record.md, "Keys").
enum class FileKeyId : int {
  kAreaName = 1,  // area, then name
  kNameArea = 2,  // name, then area: finds a file
  kAreaDate = 3,  // area, then upload date and time
  kKey4Text = 4,  // the key-4 text and number
};

// The database base name for the BBS's file database directory: the
// directory, a backslash unless it is empty or ends in ":" or "\", and
// "ALLFILES", cut to 192 characters.
std::string FileDatabaseBaseName(std::string_view directory);

// A resolver for the engine that maps the DOS names it forms to Linux paths
// (drive letters, case-insensitive components); a name on an unmapped drive
// maps to a path that never exists.
NameResolver DosNameResolver();

// The key string of `r` under `key` (FileKey of file_record.h).
inline std::string FileKey(const FileRecord& r, FileKeyId key) { return FileKey(r, static_cast<int>(key)); }

// Creates an empty file database `base` with the four file keys (replacing
// any files of that name). The result is the engine's.
DbResult CreateFileDatabase(DatabaseEngine& engine, std::string_view base);

class FileDatabase {
 public:
  struct Settings {
    std::string base_name;     // DOS name without extension
    uint8_t network_type = 0;  // as configured (0 NoNet, 1 Novell, 2 MsNet)
    uint8_t journal = 0;       // 2: the database is journalled
    // A look that changes nothing (--check): opened read-only, and on a
    // shared database without taking part in the locking.
    bool read_only = false;
    bool no_locking = false;
    // A missing data file is created empty first (as the run does).
    bool create_missing = true;
    // Opened as a station of the sharing protocol, whatever the network
    // type (see DatabaseEngine::Start): false only for files no other process
    // can know of yet (a rebuild's new files, under the station exclusion).
    bool shared = true;
  };

  // REQUIRES: the engine has been started.
  FileDatabase(DatabaseEngine& engine, LockRetry& retry, ErrorLog& log, Settings settings);
  // Without an error log (the tools, --check): nothing is logged.
  FileDatabase(DatabaseEngine& engine, LockRetry& retry, Settings settings);
  // Closes the database if it is still open.
  ~FileDatabase();

  FileDatabase(const FileDatabase&) = delete;
  FileDatabase& operator=(const FileDatabase&) = delete;

  // Creates the database when its data file is missing, then opens it.
  // True when it is open; false when the run must end (see run_end()).
  bool OpenFileDatabase();

  // What the last call ended with.
  DbResult result() const;

  // Number of entries under key `key` (key 2: the number of file records).
  int32_t CountFiles(FileKeyId key);

  // The next NextFileRecord on `key` returns its first entry.
  void RewindKey(FileKeyId key);

  // Steps to the next entry of `key`. On entry `ref` and `key_text` hold the
  // entry last returned on that key (by this or by SearchFileKey); on return
  // the new entry, whose record is read into `buffer`. False at the end of
  // the key (EngineError 10250) or on an error; a failed read of the record
  // shows in the engine's result while the answer is true.
  //
  // On a database shared on a network every engine call would take and
  // release a read lock of its own and catch up with the other stations'
  // changes. Here the entries and their records are read ahead instead, up
  // to kReadAhead at a time or for kReadAheadHoldUs, under one read lock
  // that is released before the first of them is handed on: BBS nodes
  // waiting to change the database get in between two batches, never wait
  // for the lists to be written. The entries of a batch are handed on as
  // read for kFreshnessUs; after that, before each is handed on, a look at
  // the change table (at most one per kFreshnessUs) tells whether another
  // station has changed the database since; if so the rest of the batch is
  // dropped and the scan goes on right after the entry last handed on, as
  // the ordinary step would. Either way each entry that stood throughout
  // is handed on once, in key order: a batch is read under the read lock
  // and the next starts after the entry last handed on. (A record rewritten
  // in place under a record lock is announced nowhere: such a change made
  // after the batch was read is not seen, as it would not be seen by a
  // step made a moment earlier.) Whatever stops a batch early (the end of
  // the key, an error, a record another station has locked, a read lock
  // not had within its wait of up to 768 ms) is met again by the ordinary
  // step, one entry at a time with the lock-retry rule, so results and
  // errors are those of the ordinary step. The engine's cursor is kept
  // where the ordinary step would leave it: after the entry last handed
  // on, whatever the caller passes. (docs/run.md weighs the figures.)
  bool NextFileRecord(FileKeyId key, RecordBuffer& buffer, int32_t& ref, std::string& key_text);
  static constexpr size_t kReadAhead = 64;
  static constexpr int64_t kReadAheadHoldUs = 500;
  static constexpr int64_t kFreshnessUs = 1000;

  // The step of NextFileRecord without reading the record (and without
  // reading ahead): the next entry of `key`. False at the end of the key
  // (10250) or on an error.
  bool NextKeyEntry(FileKeyId key, int32_t& ref, std::string& key_text);

  // The first entry of `key` not less than `key_text`: its key text replaces
  // `key_text` and its reference number goes to `ref`. result() not ok and
  // 10210 when there is none.
  void SearchFileKey(FileKeyId key, std::string& key_text, int32_t& ref);

  // Calls `visit` with the reference number of each entry of `key` from the
  // first not less than `from` up to the last not greater than `to`, in key
  // order, until it returns false. True when the range was walked to its
  // end (or `visit` stopped it); false on an error, which result() holds:
  // 10210 when no entry is at or after `from`, 10250 when the key ended
  // inside the range. `visit` may read records (ReadFileRecord) but must
  // not move the key's cursor.
  bool ScanKeyRange(FileKeyId key, std::string from, std::string_view to,
                    const std::function<bool(int32_t ref)>& visit);

  // Reads the record at `ref` into `buffer` (at most its 1511 bytes).
  void ReadFileRecord(int32_t ref, RecordBuffer& buffer);
  // Reads the whole record at `ref`, however long.
  bool ReadWholeRecord(int32_t ref, std::string* bytes);

  // Finds the file `name` (cut to 12 characters, any case) in `area`.
  bool FindFile(std::string_view name, uint16_t area, int32_t& ref);

  // Replaces the stored record of `old_name` in `old_area` by `record`,
  // changing the keys that differ. The record's Name is upper-cased in place.
  // True when the stored record was found and the update was carried out
  // (steps that failed are logged); false when the new name is taken in the
  // new area, the old file is not found, the stored record cannot be read,
  // the exclusive lock cannot be had, or the record cannot be written (the
  // keys then still match the record stored). After false EngineError() is
  // not 0: the engine's code of the step that stopped the update (10230
  // when the new name is taken, 10135 when the stored record is refused).
  //
  // On a journalled database the update is one change group (see
  // docs/control-file.md): the record is stored in new slots, all four
  // keys move to its new reference and the old slots are freed; a failure
  // or a crash at any point leaves the record and its keys as they were.
  // The record's reference number therefore changes. On a database that
  // is not journalled the record is rewritten in place under its
  // reference, and only the keys whose strings differ are replaced.
  bool UpdateFileRecord(RecordBuffer& record, std::string_view old_name, uint16_t old_area);

  // Adds a record as the BBS does: the `stored` bytes (310 + ExtDescLength)
  // as a chained record, then its keys 1 to 4, and sets `ref`. On failure
  // whatever was added is taken out again and result() holds the error
  // that stopped it; `*undone` (when given) tells whether taking it out
  // succeeded. On a journalled database it is one change group, so that a
  // crash too leaves the record whole or absent.
  // Inside a batch (below) the record belongs to the batch's group: a
  // failure undoes the whole batch on a journalled database.
  // REQUIRES: the exclusive lock on a shared database.
  bool AddFileRecord(const std::string& stored, int32_t& ref, bool* undone = nullptr);

  // A batch of records added as one change: on a journalled database the
  // records added between BeginBatch and CommitBatch are one change group,
  // whole or absent after a kill or a power cut, and made durable with the
  // syncs one record alone would cost. A failed AddFileRecord in the batch
  // has undone all of it (result() tells; 10180 when the undo failed);
  // AbandonBatch then ends it. On a database without journal these do
  // nothing and each record stands as it is added.
  // REQUIRES: the exclusive lock on a shared database, held until the
  // batch ends; no batch open for BeginBatch.
  bool BeginBatch();
  bool CommitBatch();
  void AbandonBatch();
  // Takes out a record stored as `stored` at `ref`: its keys and its chain
  // (one change group on a journalled database).
  // REQUIRES: the exclusive lock on a shared database.
  bool DeleteFileRecord(const std::string& stored, int32_t ref);
  // Closes the database; a second call does nothing.
  void CloseFileDatabase();

  // Takes the exclusive lock unless this layer holds it already; true when
  // this call took it (even if the engine could not get it).
  bool LockFileDatabase();
  // Releases the exclusive lock (or the read lock) if this layer holds it.
  void UnlockFileDatabase();
  // Takes the read lock, so that no station changes the database while it
  // is read (a no-op on a database that is not shared); true when it is
  // held. Released by UnlockFileDatabase.
  bool LockForReading();

  bool is_open() const { return open_; }
  bool holds_lock() const { return locked_; }
  bool holds_read_lock() const;
  // The exit code the run must end with, once something has ended it.
  std::optional<int> run_end() const;

 private:
  friend class FileDatabaseTestPeer;  // tests/support/file_database_peer.h

  // Repeats `call` (which returns the engine's Status) under the lock-retry
  // rule; the last Status.
  template <typename Call>
  Status Retried(Call call);
  void Log(const std::string& text) {
    if (log_ != nullptr) log_->LogError(text);
  }
  // The step of `key` after `ref`/`key_text`, or after the entry noted when
  // its cursor was forgotten.
  bool StepKey(int key, int32_t& ref, std::string& key_text);
  bool UpdateLocked(RecordBuffer& record, std::string_view old_name, uint16_t old_area);
  // The update of a journalled database: `bytes` replace the record
  // `stored` at `ref` as one change group (see UpdateFileRecord).
  bool ReplaceInGroup(const std::string& bytes, int32_t ref, const FileRecord& stored, const FileRecord& r);
  // The full stored bytes of an update whose record is longer than the
  // buffer; nullopt (logged) when they cannot be had.
  std::optional<std::string> LongRecordBytes(const RecordBuffer& record, int32_t ref);

  // One entry read ahead: the key's entry and the bytes of its record (as
  // many as the read delivered, like a read into the caller's buffer).
  struct AheadEntry {
    int32_t ref = 0;
    std::string key_text;
    uint16_t length = 0;
    RecordBuffer bytes;
  };
  // An entry of a key after which the next step of that key starts,
  // whatever entry the caller passes: the engine's cursor for the key has
  // been forgotten because it stood elsewhere than the ordinary step would
  // have left it.
  struct Refind {
    bool active = false;
    int32_t ref = 0;
    std::string key_text;
  };
  static constexpr int kKeys = 4;

  bool ReadAheadApplies() const;
  // The look at the change table before an entry read ahead is handed on,
  // made only once the freshness interval has passed since the batch was
  // read or since the last look; false when no look is due.
  bool ChangedByOtherStation();
  // Reads up to kReadAhead entries of `key` after `ref`/`key_text` (where
  // the key's next step starts); true when at least one was read.
  bool FillReadAhead(int key, int32_t ref, const std::string& key_text);
  // Forgets the entries read ahead. The engine's cursor for their key then
  // stands past the entry last handed on: it is forgotten, and the key's
  // next step starts after the entry last handed on unless a call places
  // the cursor first (see CursorPlaced).
  void DropReadAhead();
  // After a call meant to place `key`'s cursor (rewind, search, find): if
  // it did, the entry noted for the key's next step is done with.
  void CursorPlaced(int key);
  // Forgets the engine's cursor of `key`; its next step starts after
  // `ref`/`key_text`.
  void ForgetCursorAt(int key, int32_t ref, const std::string& key_text);
  Refind* RefindOf(int key) { return key >= 1 && key <= kKeys ? &refind_[key] : nullptr; }

  Engine& engine_;
  LockRetry& retry_;
  ErrorLog* log_;
  Settings settings_;
  IsamFile* handle_ = nullptr;
  bool open_ = false;         // the open mark
  bool locked_ = false;       // the lock mark
  bool read_locked_ = false;  // LockForReading took the read lock
  bool open_failed_ = false;  // the open failed: the run ends with 0
  int16_t update_error_ = 0;  // the engine error that stopped the last update

  // The read-ahead: entries ahead_[ahead_next_ .. ahead_count_) follow the
  // entry last handed on (ahead_key_, handed_ref_, handed_key_); while any
  // is left, the engine's cursor for that key stands at the last of them
  // (or has been forgotten, see refind_).
  std::vector<AheadEntry> ahead_;
  size_t ahead_next_ = 0;
  size_t ahead_count_ = 0;
  int ahead_key_ = 0;
  int32_t handed_ref_ = 0;
  std::string handed_key_;
  Refind refind_[kKeys + 1];
  // ChangesApplied when the batch was read: an engine call that caught up
  // with another station's change since then ends the batch too.
  uint32_t changes_at_fill_ = 0;
  // When the next look at the change table is due (the retry rule's
  // clock, in microseconds).
  int64_t next_look_us_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_FILE_DATABASE_H_
