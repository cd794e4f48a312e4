#include "filedb/file_database.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "filedb/database_files.h"
#include "isam/engine.h"
#include "pictures/upper_case.h"
#include "platform/dos_path.h"
#include "platform/files.h"

namespace zantoria {
namespace {

constexpr size_t kBaseNameLimit = 192;
constexpr int kNumKeys = 4;
constexpr uint16_t kMaxChainedLength = 0xFFFF;

FileRecord Decode(const RecordBuffer& buffer) { return DecodeFileRecord(buffer); }

FileRecord Decode(const std::string& bytes) {
  return DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

int Key(FileKeyId key) { return static_cast<int>(key); }

DbResult CreateIn(Engine& engine, std::string_view base) {
  KeySpec keys[kNumKeys];
  for (int k = 0; k < kNumKeys; ++k) {
    keys[k].length = static_cast<uint8_t>(kFileKeys[k].length);
    keys[k].duplicates = kFileKeys[k].duplicates ? 1 : 0;
  }
  return engine.CreateIsamFile(base, kFileDataRecordLength, kNumKeys, keys);
}

}  // namespace

std::string FileDatabaseBaseName(std::string_view directory) {
  std::string base = DosPath::AddBackslash(directory) + "ALLFILES";
  if (base.size() > kBaseNameLimit) base.resize(kBaseNameLimit);
  return base;
}

NameResolver DosNameResolver() {
  return [](const std::string& dos_name) -> std::string {
    auto path = DosPath::Resolve(dos_name);
    // An unmapped drive holds nothing: a path that cannot exist.
    return path ? *path : std::string("/nonexistent/unmapped-drive/") + DosPath::FileNamePart(dos_name);
  };
}

DbResult CreateFileDatabase(DatabaseEngine& engine, std::string_view base) {
  return CreateIn(engine.engine(), base);
}

FileDatabase::FileDatabase(DatabaseEngine& engine, LockRetry& retry, ErrorLog& log, Settings settings)
    : engine_(engine.engine()), retry_(retry), log_(&log), settings_(std::move(settings)) {}

FileDatabase::FileDatabase(DatabaseEngine& engine, LockRetry& retry, Settings settings)
    : engine_(engine.engine()), retry_(retry), log_(nullptr), settings_(std::move(settings)) {}

DbResult FileDatabase::result() const { return ResultOf(engine_); }

template <typename Call>
Status FileDatabase::Retried(Call call) {
  Status status;
  do {
    status = call();
  } while (!retry_.RetryDone(status.ok(), status.code(), status.dos_error()));
  return status;
}

bool FileDatabase::holds_read_lock() const { return open_ && engine_.HoldsReadLock(handle_); }

FileDatabase::~FileDatabase() {
  UnlockFileDatabase();
  CloseFileDatabase();
}

std::optional<int> FileDatabase::run_end() const {
  if (log_ != nullptr && log_->failure() != 0) return log_->failure();
  if (open_failed_) return 0;
  return std::nullopt;
}

bool FileDatabase::OpenFileDatabase() {
  const std::string& base = settings_.base_name;
  if (settings_.create_missing && !FileExists(FileDatabaseFileNames(base).data)) {
    if (!CreateIn(engine_, base).ok()) {
      Log("Unable to create file database " + std::to_string(engine_.EngineError()));
    }
    if (run_end()) return false;
  }
  OpenOptions options;
  options.read_only = settings_.read_only;
  options.no_locking = settings_.no_locking;
  options.journalled = settings_.journal == 2;
  options.shared = settings_.shared;
  if (Retried([&] { return engine_.OpenIsamFile(handle_, base, options); }).ok()) {
    open_ = true;
    return !run_end();
  }
  handle_ = nullptr;
  open_failed_ = true;
  Log("Unable to open file database " + std::to_string(engine_.EngineError()));
  Log("Unable to open file database " + std::to_string(engine_.EngineDosError()));
  return false;
}

int32_t FileDatabase::CountFiles(FileKeyId key) {
  DropReadAhead();
  int32_t n = 0;
  // The count is 0 when it fails; the failure stays in result().
  (void)Retried([&] {
    n = engine_.CountKeyEntries(handle_, Key(key));
    return engine_.Last();
  });
  return n;
}

void FileDatabase::RewindKey(FileKeyId key) {
  DropReadAhead();
  (void)Retried([&] { return engine_.ResetKeyCursor(handle_, Key(key)); });  // reported by result()
  CursorPlaced(Key(key));
}

bool FileDatabase::StepKey(int key, int32_t& ref, std::string& key_text) {
  Refind* refind = RefindOf(key);
  if (refind != nullptr && refind->active) {
    // The cursor was forgotten: the step starts after the entry noted.
    int32_t r = refind->ref;
    std::string k = refind->key_text;
    const Status stepped = Retried([&] { return engine_.NextKey(handle_, key, r, k); });
    CursorPlaced(key);
    if (!stepped.ok()) return false;
    ref = r;
    key_text = std::move(k);
    return true;
  }
  return Retried([&] { return engine_.NextKey(handle_, key, ref, key_text); }).ok();
}

bool FileDatabase::NextKeyEntry(FileKeyId key, int32_t& ref, std::string& key_text) {
  DropReadAhead();
  return StepKey(Key(key), ref, key_text);
}

void FileDatabase::SearchFileKey(FileKeyId key, std::string& key_text, int32_t& ref) {
  DropReadAhead();
  (void)Retried([&] { return engine_.SearchKey(handle_, Key(key), ref, key_text); });  // reported by result()
  CursorPlaced(Key(key));
}

bool FileDatabase::ScanKeyRange(FileKeyId key, std::string from, std::string_view to,
                                const std::function<bool(int32_t ref)>& visit) {
  int32_t ref = 0;
  std::string key_text = std::move(from);
  SearchFileKey(key, key_text, ref);
  while (engine_.EngineOk()) {
    if (key_text.compare(to) > 0) return true;
    if (!visit(ref)) return true;
    if (!NextKeyEntry(key, ref, key_text)) return false;
  }
  return false;
}

void FileDatabase::ReadFileRecord(int32_t ref, RecordBuffer& buffer) {
  // Its catching up with other stations would hide their changes from the
  // look before the next entry read ahead is handed on.
  DropReadAhead();
  (void)Retried([&] {  // reported by result()
    uint16_t length = kRecordBufferSize;
    return engine_.ReadChainedRecord(handle_, ref, buffer.data(), length);
  });
}

bool FileDatabase::ReadWholeRecord(int32_t ref, std::string* bytes) {
  DropReadAhead();
  std::vector<uint8_t> buf(kMaxChainedLength);
  uint16_t length = 0;
  const Status read = Retried([&] {
    length = kMaxChainedLength;
    return engine_.ReadChainedRecord(handle_, ref, buf.data(), length);
  });
  if (!read.ok()) return false;
  bytes->assign(reinterpret_cast<const char*>(buf.data()), length);
  return true;
}

bool FileDatabase::FindFile(std::string_view name, uint16_t area, int32_t& ref) {
  const std::string key = NameKey(name, area);
  DropReadAhead();
  const Status found = Retried([&] { return engine_.FindKey(handle_, Key(FileKeyId::kNameArea), ref, key); });
  CursorPlaced(Key(FileKeyId::kNameArea));
  return found.ok();
}

bool FileDatabase::LockFileDatabase() {
  if (locked_) return false;
  // Changes are coming: what was read ahead may not stay true.
  DropReadAhead();
  retry_.set_lock_name("FILE");
  (void)Retried([&] { return engine_.TakeExclusiveLock(handle_); });  // reported by result()
  locked_ = true;
  return true;
}

void FileDatabase::UnlockFileDatabase() {
  if (!locked_ && !read_locked_) return;
  (void)Retried([&] { return engine_.ReleaseLock(handle_); });  // reported by result()
  locked_ = false;
  read_locked_ = false;
}

bool FileDatabase::LockForReading() {
  DropReadAhead();
  read_locked_ = Retried([&] { return engine_.TakeReadLock(handle_); }).ok();
  return read_locked_;
}

bool FileDatabase::UpdateFileRecord(RecordBuffer& record, std::string_view old_name, uint16_t old_area) {
  old_name = old_name.substr(0, 12);
  const bool taken_here = LockFileDatabase();
  bool updated = false;
  update_error_ = 0;
  if (taken_here && engine_.IsSharedFile(handle_) && !engine_.HoldsExclusiveLock(handle_)) {
    // Without the exclusive lock every change would fail: change nothing.
    // A lock conflict that gave up has been logged by the retry rule.
    update_error_ = engine_.EngineError();
    if (!result().busy()) {
      Log("Unable to lock file " + retry_.lock_name() + std::to_string(engine_.EngineError()));
    }
  } else if (!run_end()) {
    updated = UpdateLocked(record, old_name, old_area);
    if (!updated) update_error_ = engine_.EngineError();
  }
  if (taken_here) UnlockFileDatabase();
  if (!updated && engine_.EngineOk()) {
    // The caller reports the engine's error: the one that stopped the
    // update, not the lock release's success after it.
    engine_.RestoreFailure(update_error_ != 0 ? update_error_ : isam_error::kBadReference);
  }
  return updated && !run_end();
}

std::optional<std::string> FileDatabase::LongRecordBytes(const RecordBuffer& record, int32_t ref) {
  const FileRecord r = Decode(record);
  const size_t total = kFixedPartSize + r.ExtDescLength;
  if (total > kMaxChainedLength) {
    Log("Update Error  Size: " + std::to_string(total));
    return std::nullopt;
  }
  // The buffer holds only the first 1511 bytes: the rest comes from the
  // stored record, which must be at least as long.
  std::vector<uint8_t> stored(kMaxChainedLength);
  uint16_t length = 0;
  const Status read = Retried([&] {
    length = kMaxChainedLength;
    return engine_.ReadChainedRecord(handle_, ref, stored.data(), length);
  });
  if (!read.ok()) {
    Log("Error loading record ");
    return std::nullopt;
  }
  if (length < total) {
    Log("Update Error  Size: " + std::to_string(total));
    Log("Attach: " + std::to_string(r.ExtDescLength) +
        ", Old: " + std::to_string(length < kFixedPartSize ? 0 : length - kFixedPartSize));
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(record.data()), record.size());
  bytes.append(reinterpret_cast<const char*>(stored.data()) + kRecordBufferSize, total - kRecordBufferSize);
  return bytes;
}

bool FileDatabase::UpdateLocked(RecordBuffer& record, std::string_view old_name, uint16_t old_area) {
  FileRecord r = Decode(record);

  // A name (or area) that another file of the new area already has.
  if (UpperCase(old_name) != UpperCase(r.Name) || old_area != r.Area) {
    int32_t other = 0;
    if (FindFile(r.Name, r.Area, other)) {
      Log(r.Name + " already exist in area " + std::to_string(r.Area));
      engine_.RestoreFailure(isam_error::kEntryExists);
      return false;
    }
  }

  int32_t ref = 0;
  if (!FindFile(old_name, old_area, ref)) return false;

  RecordBuffer stored_buffer;
  stored_buffer.fill(0);
  ReadFileRecord(ref, stored_buffer);
  const FileRecord s = Decode(stored_buffer);
  // The keys below are compared with the stored copy: never go on without it.
  if (!engine_.EngineOk() || r.Status != 0 || s.Status != 0) {
    Log("Error loading record ");
    if (engine_.EngineOk()) engine_.RestoreFailure(isam_error::kBadReference);
    return false;
  }

  // The name is stored in upper case.
  const size_t name_len = std::min<size_t>(record[record_layout::kName], record_layout::kNameCapacity);
  for (size_t i = 0; i < name_len; ++i) {
    uint8_t& b = record[record_layout::kName + 1 + i];
    b = UpperCaseByte(b);
  }
  r = Decode(record);

  // The bytes to store: exactly 310 + ExtDescLength of them.
  const size_t total = kFixedPartSize + r.ExtDescLength;
  std::string bytes;
  if (total <= kRecordBufferSize) {
    bytes.assign(reinterpret_cast<const char*>(record.data()), total);
  } else {
    auto whole = LongRecordBytes(record, ref);
    if (!whole) {
      Log("Unable to update file record");
      if (engine_.EngineOk()) engine_.RestoreFailure(isam_error::kBadReference);
      return false;
    }
    bytes = std::move(*whole);
  }
  if (engine_.IsJournalled(handle_)) return ReplaceInGroup(bytes, ref, s, r);

  bool deleted[kNumKeys + 1] = {};
  for (int k = 1; k <= kNumKeys; ++k) {
    const std::string old_key = FileKey(s, k);
    if (!old_key.empty() && old_key != FileKey(r, k)) {
      if (engine_.DeleteKey(handle_, k, ref, old_key).ok()) {
        deleted[k] = true;
      } else {
        Log("Unable to del key in update file rec: " + std::to_string(k));
      }
    }
  }

  if (!engine_.WriteChainedRecord(handle_, ref, bytes.data(), static_cast<uint16_t>(bytes.size())).ok()) {
    const int16_t write_error = engine_.EngineError();
    Log("Update Error  Size: " + std::to_string(total));
    Log("Attach: " + std::to_string(r.ExtDescLength) + ", Old: " + std::to_string(s.ExtDescLength));
    Log("Unable to update file record");
    // The record was not replaced: the keys taken out are put back as the
    // record now stored gives them, so that keys and record still agree.
    RecordBuffer now_buffer;
    now_buffer.fill(0);
    ReadFileRecord(ref, now_buffer);
    const FileRecord now = engine_.EngineOk() ? Decode(now_buffer) : s;
    for (int k = 1; k <= kNumKeys; ++k) {
      if (!deleted[k]) continue;
      if (!engine_.AddKey(handle_, k, ref, FileKey(now, k)).ok())
        Log("Unable to add file key: " + std::to_string(k));
    }
    engine_.RestoreFailure(write_error);
    return false;
  }

  for (int k = 1; k <= kNumKeys; ++k) {
    const std::string new_key = FileKey(r, k);
    if (!new_key.empty() && new_key != FileKey(s, k)) {
      if (!engine_.AddKey(handle_, k, ref, new_key).ok()) Log("Unable to add file key: " + std::to_string(k));
    }
  }
  return true;
}

bool FileDatabase::ReplaceInGroup(const std::string& bytes, int32_t ref, const FileRecord& stored,
                                  const FileRecord& r) {
  // Rewriting the record's slots in place could not be undone through the
  // journal: the new record goes into new slots, every key moves to it,
  // and the old slots are freed, all in one change group. Whatever stops
  // it undoes the whole group: the record and its keys stay as they were.
  ChangeGroup group(engine_, handle_);
  if (!group.ok()) {
    Log("Unable to update file record");
    return false;
  }
  std::vector<uint8_t> empty(kFileDataRecordLength, 0);
  int32_t new_ref = 0;
  Status written = engine_.AddRecord(handle_, new_ref, empty.data());
  if (written.ok()) {
    written = engine_.WriteChainedRecord(handle_, new_ref, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  if (!written.ok()) {
    Log("Update Error  Size: " + std::to_string(static_cast<long long>(bytes.size())));
    Log("Attach: " + std::to_string(r.ExtDescLength) + ", Old: " + std::to_string(stored.ExtDescLength));
    Log("Unable to update file record");
    return false;
  }
  for (int k = 1; k <= kNumKeys; ++k) {
    const std::string old_key = FileKey(stored, k);
    if (!old_key.empty()) {
      if (!engine_.DeleteKey(handle_, k, ref, old_key).ok()) {
        Log("Unable to del key in update file rec: " + std::to_string(k));
        return false;
      }
    }
    const std::string new_key = FileKey(r, k);
    if (!new_key.empty()) {
      if (!engine_.AddKey(handle_, k, new_ref, new_key).ok()) {
        Log("Unable to add file key: " + std::to_string(k));
        return false;
      }
    }
  }
  if (!engine_.DeleteChainedRecord(handle_, ref).ok() || !group.Commit()) {
    Log("Unable to update file record");
    return false;
  }
  return true;
}

bool FileDatabase::BeginBatch() { return engine_.BeginChangeGroup(handle_).ok(); }

bool FileDatabase::CommitBatch() { return engine_.EndChangeGroup(handle_).ok(); }

void FileDatabase::AbandonBatch() {
  // An undo that fails stays in result().
  if (engine_.InChangeGroup(handle_)) (void)engine_.AbandonChangeGroup(handle_);
}

bool FileDatabase::AddFileRecord(const std::string& stored, int32_t& ref, bool* undone) {
  if (undone != nullptr) *undone = true;
  DropReadAhead();
  const FileRecord r = Decode(stored);
  // On a journalled database the record is one change group (or part of
  // the open batch's): whatever stops it (or a crash) undoes all of it.
  const bool in_batch = engine_.InChangeGroup(handle_);
  std::optional<ChangeGroup> group;
  if (!in_batch) {
    group.emplace(engine_, handle_);
    if (!group->ok()) return false;
  }
  // The engine gives back every slot of a chain it could not finish.
  int32_t added_ref = 0;
  bool ok =
      engine_.AddChainedRecord(handle_, stored.data(), static_cast<uint16_t>(stored.size()), added_ref).ok();
  const bool chain_added = ok;
  int added = 0;
  for (int k = 1; ok && k <= kNumKeys; ++k) {
    ok = engine_.AddKey(handle_, k, added_ref, FileKey(r, k)).ok();
    if (ok) added = k;
  }
  if (ok && group && engine_.InChangeGroup(handle_)) ok = group->Commit();
  if (ok) {
    ref = added_ref;
    return true;
  }
  // Take out what went in; the first error stays the one reported.
  const int16_t error = engine_.EngineError();
  bool taken_out = true;
  if (engine_.IsJournalled(handle_)) {
    // The group's undo takes it all out (a failed operation or commit has
    // undone it already; in a batch, the batch's group with it).
    if (group) group->Abandon();
    taken_out = engine_.EngineError() != isam_error::kUndoFailed;
  } else {
    for (int k = added; k >= 1; --k) {
      const bool deleted = engine_.DeleteKey(handle_, k, added_ref, FileKey(r, k)).ok();
      taken_out = taken_out && deleted;
    }
    if (chain_added) {
      const bool freed = engine_.DeleteChainedRecord(handle_, added_ref).ok();
      taken_out = taken_out && freed;
    }
  }
  if (undone != nullptr) *undone = taken_out;
  engine_.RestoreFailure(error);
  return false;
}

bool FileDatabase::DeleteFileRecord(const std::string& stored, int32_t ref) {
  DropReadAhead();
  const FileRecord r = Decode(stored);
  ChangeGroup group(engine_, handle_);
  if (!group.ok()) return false;
  bool ok = true;
  for (int k = kNumKeys; k >= 1; --k) {
    const bool deleted = engine_.DeleteKey(handle_, k, ref, FileKey(r, k)).ok();
    ok = ok && deleted;
  }
  // On a journalled database one group: all of it or, at any failure,
  // none of it.
  if (engine_.IsJournalled(handle_) && !ok) return false;
  const bool freed = engine_.DeleteChainedRecord(handle_, ref).ok();
  ok = ok && freed;
  return engine_.InChangeGroup(handle_) ? ok && group.Commit() : ok;
}

void FileDatabase::CloseFileDatabase() {
  // The cursors go with the file.
  ahead_next_ = ahead_count_ = 0;
  for (Refind& refind : refind_) refind.active = false;
  if (!open_) return;
  open_ = false;
  locked_ = read_locked_ = false;
  const Status closed = Retried([&] { return engine_.CloseIsamFile(handle_); });
  if (!closed.ok()) Log("Error closing database" + std::to_string(closed.code()));
  handle_ = nullptr;
}

}  // namespace zantoria
