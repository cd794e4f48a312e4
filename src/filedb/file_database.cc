#include "filedb/file_database.h"

#include <algorithm>
#include <vector>

#include "pictures/upper_case.h"
#include "platform/dos_path.h"
#include "platform/files.h"

namespace zantoria {
namespace {

constexpr size_t kBaseNameLimit = 192;
constexpr int kNumKeys = 4;
constexpr uint16_t kMaxChainedLength = 0xFFFF;

std::string Num(long long n) { return std::to_string(n); }

FileRecord Decode(const RecordBuffer& buffer) { return DecodeFileRecord(buffer); }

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

FileDatabase::FileDatabase(Engine& engine, LockRetry& retry, ErrorLog& log, Settings settings)
    : engine_(engine), retry_(retry), log_(log), settings_(std::move(settings)) {}

FileDatabase::~FileDatabase() {
  UnlockFileDatabase();
  CloseFileDatabase();
}

std::optional<int> FileDatabase::run_end() const {
  if (log_.failure() != 0) return log_.failure();
  if (open_failed_) return 0;
  return std::nullopt;
}

bool FileDatabase::OpenFileDatabase() {
  const std::string& base = settings_.base_name;
  if (!FileExists(base + ".DAT")) {
    KeySpec keys[kNumKeys];
    for (int k = 0; k < kNumKeys; ++k) {
      keys[k].length = static_cast<uint8_t>(kFileKeys[k].length);
      keys[k].duplicates = kFileKeys[k].duplicates ? 1 : 0;
    }
    engine_.CreateIsamFile(base, kFileDataRecordLength, kNumKeys, keys);
    if (!engine_.EngineOk()) Log("Unable to create file database " + Num(engine_.EngineError()));
    if (log_.failure() != 0) return false;
  }
  const bool journalled = settings_.journal == 2;
  const bool shared = settings_.network_type != 0;
  Retried([&] { engine_.OpenIsamFile(handle_, base, OpenOptions{false, false, journalled, shared}); });
  if (engine_.EngineOk()) {
    open_ = true;
    return log_.failure() == 0;
  }
  handle_ = nullptr;
  open_failed_ = true;
  Log("Unable to open file database " + Num(engine_.EngineError()));
  Log("Unable to open file database " + Num(engine_.EngineDosError()));
  return false;
}

int32_t FileDatabase::CountFiles(int key) {
  DropReadAhead();
  int32_t n = 0;
  Retried([&] { n = engine_.CountKeyEntries(handle_, key); });
  return n;
}

void FileDatabase::RewindKey(int key) {
  DropReadAhead();
  Retried([&] { engine_.ResetKeyCursor(handle_, key); });
  CursorPlaced(key);
}

bool FileDatabase::ReadAheadApplies() const {
  // A lock already held (taken by this layer or by the engine's user) is
  // never released here.
  return open_ && !locked_ && engine_.IsNetworkShared(handle_) && !engine_.HoldsReadLock(handle_) &&
         !engine_.HoldsExclusiveLock(handle_);
}

void FileDatabase::ForgetCursorAt(int key, int32_t ref, const std::string& key_text) {
  Refind* refind = RefindOf(key);
  if (refind == nullptr) return;
  engine_.ForgetKeyCursor(handle_, key);
  *refind = Refind{true, ref, key_text};
}

void FileDatabase::DropReadAhead() {
  if (ahead_next_ < ahead_count_) ForgetCursorAt(ahead_key_, handed_ref_, handed_key_);
  ahead_next_ = ahead_count_ = 0;
}

void FileDatabase::CursorPlaced(int key) {
  // Only a call that got past its start (done, or "not found"/"end") has
  // placed the cursor; otherwise the step still starts after the entry
  // noted.
  Refind* refind = RefindOf(key);
  if (refind != nullptr && (engine_.EngineOk() || engine_.error_class() == ErrorClass::kNotFound)) refind->active = false;
}

bool FileDatabase::FillReadAhead(int key, int32_t ref, const std::string& key_text) {
  Refind* refind = RefindOf(key);
  if (refind == nullptr) return false;
  if (ahead_.empty()) ahead_.resize(kReadAhead);
  engine_.TakeReadLock(handle_);
  // Not had within its wait (another station is changing the database):
  // the ordinary step waits for it under the retry rule.
  if (!engine_.EngineOk() || !engine_.HoldsReadLock(handle_)) return false;
  // What to put back when nothing is kept: the cursor as the ordinary step
  // would find it, and the entry noted for it.
  const Cursor saved_cursor = engine_.SaveKeyCursor(handle_, key);
  const Refind saved_refind = *refind;
  auto put_back = [&] {
    engine_.RestoreKeyCursor(handle_, key, saved_cursor);
    *refind = saved_refind;
  };
  ahead_key_ = key;
  int32_t r = refind->active ? refind->ref : ref;
  std::string k = refind->active ? refind->key_text : key_text;
  size_t count = 0;
  bool stopped = false;
  while (count < kReadAhead) {
    engine_.NextKey(handle_, key, r, k);
    if (!engine_.EngineOk()) {
      stopped = true;
      break;
    }
    AheadEntry& e = ahead_[count];
    e.length = kRecordBufferSize;
    engine_.ReadChainedRecord(handle_, r, e.bytes.data(), e.length);
    if (!engine_.EngineOk()) {
      stopped = true;
      break;
    }
    e.ref = r;
    e.key_text = k;
    ++count;
  }
  // The cursor goes where the ordinary step expects it: after the last
  // entry kept, or where it was when nothing was kept.
  if (!stopped) {
    refind->active = false;
  } else if (count > 0) {
    ForgetCursorAt(key, ahead_[count - 1].ref, ahead_[count - 1].key_text);
  } else {
    put_back();
  }
  engine_.ReleaseLock(handle_);
  if (!engine_.EngineOk()) {
    // The batch goes; the ordinary step meets whatever is wrong.
    count = 0;
    put_back();
  }
  changes_at_fill_ = engine_.ChangesApplied(handle_);
  ahead_next_ = 0;
  ahead_count_ = count;
  return count > 0;
}

bool FileDatabase::NextFileRecord(int key, RecordBuffer& buffer, int32_t& ref, std::string& key_text) {
  const bool ahead = ReadAheadApplies();
  if (ahead_next_ < ahead_count_ &&
      (!ahead || key != ahead_key_ || ref != handed_ref_ || key_text != handed_key_ ||
       engine_.ChangesApplied(handle_) != changes_at_fill_ || engine_.ChangedSinceSynchronised(handle_))) {
    // The caller holds another entry than the one last handed on, or steps
    // another key, or a lock is held now, or another station has changed
    // the database since the batch was read: the batch goes, and the step
    // starts after the entry last handed on, as the database now stands.
    DropReadAhead();
  }
  if (ahead && (ahead_next_ < ahead_count_ || FillReadAhead(key, ref, key_text))) {
    const AheadEntry& e = ahead_[ahead_next_++];
    std::copy_n(e.bytes.begin(), e.length, buffer.begin());
    ref = handed_ref_ = e.ref;
    key_text = handed_key_ = e.key_text;
    return true;
  }
  Refind* refind = RefindOf(key);
  if (refind != nullptr && refind->active) {
    // The cursor was forgotten: the step starts after the entry noted.
    int32_t r = refind->ref;
    std::string k = refind->key_text;
    Retried([&] { engine_.NextKey(handle_, key, r, k); });
    CursorPlaced(key);
    if (!engine_.EngineOk()) return false;
    ref = r;
    key_text = std::move(k);
  } else {
    Retried([&] { engine_.NextKey(handle_, key, ref, key_text); });
    if (!engine_.EngineOk()) return false;
  }
  ReadFileRecord(ref, buffer);
  return true;
}

void FileDatabase::SearchFileKey(int key, std::string& key_text, int32_t& ref) {
  DropReadAhead();
  Retried([&] { engine_.SearchKey(handle_, key, ref, key_text); });
  CursorPlaced(key);
}

void FileDatabase::ReadFileRecord(int32_t ref, RecordBuffer& buffer) {
  // Its catching up with other stations would hide their changes from the
  // look before the next entry read ahead is handed on.
  DropReadAhead();
  Retried([&] {
    uint16_t length = kRecordBufferSize;
    engine_.ReadChainedRecord(handle_, ref, buffer.data(), length);
  });
}

bool FileDatabase::FindFile(std::string_view name, uint16_t area, int32_t& ref) {
  const std::string key = NameKey(name, area);
  DropReadAhead();
  Retried([&] { engine_.FindKey(handle_, 2, ref, key); });
  CursorPlaced(2);
  return engine_.EngineOk();
}

bool FileDatabase::LockFileDatabase() {
  if (locked_) return false;
  // Changes are coming: what was read ahead may not stay true.
  DropReadAhead();
  retry_.set_lock_name("FILE");
  Retried([&] { engine_.TakeExclusiveLock(handle_); });
  locked_ = true;
  return true;
}

void FileDatabase::UnlockFileDatabase() {
  if (!locked_) return;
  Retried([&] { engine_.ReleaseLock(handle_); });
  locked_ = false;
}

bool FileDatabase::UpdateFileRecord(RecordBuffer& record, std::string_view old_name, uint16_t old_area) {
  old_name = old_name.substr(0, 12);
  const bool taken_here = LockFileDatabase();
  bool result = false;
  update_error_ = 0;
  if (taken_here && engine_.IsSharedFile(handle_) && !engine_.HoldsExclusiveLock(handle_)) {
    // Without the exclusive lock every change would fail: change nothing.
    // A lock conflict that gave up has been logged by the retry rule.
    update_error_ = engine_.EngineError();
    if (engine_.error_class() != ErrorClass::kBusy) {
      Log("Unable to lock file " + retry_.lock_name() + Num(engine_.EngineError()));
    }
  } else if (log_.failure() == 0) {
    result = UpdateLocked(record, old_name, old_area);
    if (!result) update_error_ = engine_.EngineError();
  }
  if (taken_here) UnlockFileDatabase();
  if (!result && engine_.EngineOk()) {
    // The caller reports the engine's error: the one that stopped the
    // update, not the lock release's success after it.
    engine_.RestoreFailure(update_error_ != 0 ? update_error_ : isam_error::kBadReference);
  }
  return result && log_.failure() == 0;
}

std::optional<std::string> FileDatabase::LongRecordBytes(const RecordBuffer& record, int32_t ref) {
  const FileRecord r = Decode(record);
  const size_t total = kFixedPartSize + r.ExtDescLength;
  if (total > kMaxChainedLength) {
    Log("Update Error  Size: " + Num(total));
    return std::nullopt;
  }
  // The buffer holds only the first 1511 bytes: the rest comes from the
  // stored record, which must be at least as long.
  std::vector<uint8_t> stored(kMaxChainedLength);
  uint16_t length = 0;
  Retried([&] {
    length = kMaxChainedLength;
    engine_.ReadChainedRecord(handle_, ref, stored.data(), length);
  });
  if (!engine_.EngineOk()) {
    Log("Error loading record ");
    return std::nullopt;
  }
  if (length < total) {
    Log("Update Error  Size: " + Num(total));
    Log("Attach: " + Num(r.ExtDescLength) + ", Old: " + Num(length < kFixedPartSize ? 0 : length - kFixedPartSize));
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
      Log(r.Name + " already exist in area " + Num(r.Area));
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
      engine_.DeleteKey(handle_, k, ref, old_key);
      if (engine_.EngineOk()) {
        deleted[k] = true;
      } else {
        Log("Unable to del key in update file rec: " + Num(k));
      }
    }
  }

  engine_.WriteChainedRecord(handle_, ref, bytes.data(), static_cast<uint16_t>(bytes.size()));
  if (!engine_.EngineOk()) {
    const int16_t write_error = engine_.EngineError();
    Log("Update Error  Size: " + Num(total));
    Log("Attach: " + Num(r.ExtDescLength) + ", Old: " + Num(s.ExtDescLength));
    Log("Unable to update file record");
    // The record was not replaced: the keys taken out are put back as the
    // record now stored gives them, so that keys and record still agree.
    RecordBuffer now_buffer;
    now_buffer.fill(0);
    ReadFileRecord(ref, now_buffer);
    const FileRecord now = engine_.EngineOk() ? Decode(now_buffer) : s;
    for (int k = 1; k <= kNumKeys; ++k) {
      if (!deleted[k]) continue;
      engine_.AddKey(handle_, k, ref, FileKey(now, k));
      if (!engine_.EngineOk()) Log("Unable to add file key: " + Num(k));
    }
    engine_.RestoreFailure(write_error);
    return false;
  }

  for (int k = 1; k <= kNumKeys; ++k) {
    const std::string new_key = FileKey(r, k);
    if (!new_key.empty() && new_key != FileKey(s, k)) {
      engine_.AddKey(handle_, k, ref, new_key);
      if (!engine_.EngineOk()) Log("Unable to add file key: " + Num(k));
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
  engine_.AddRecord(handle_, new_ref, empty.data());
  if (engine_.EngineOk()) {
    engine_.WriteChainedRecord(handle_, new_ref, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  if (!engine_.EngineOk()) {
    Log("Update Error  Size: " + Num(static_cast<long long>(bytes.size())));
    Log("Attach: " + Num(r.ExtDescLength) + ", Old: " + Num(stored.ExtDescLength));
    Log("Unable to update file record");
    return false;
  }
  for (int k = 1; k <= kNumKeys; ++k) {
    const std::string old_key = FileKey(stored, k);
    if (!old_key.empty()) {
      engine_.DeleteKey(handle_, k, ref, old_key);
      if (!engine_.EngineOk()) {
        Log("Unable to del key in update file rec: " + Num(k));
        return false;
      }
    }
    const std::string new_key = FileKey(r, k);
    if (!new_key.empty()) {
      engine_.AddKey(handle_, k, new_ref, new_key);
      if (!engine_.EngineOk()) {
        Log("Unable to add file key: " + Num(k));
        return false;
      }
    }
  }
  engine_.DeleteChainedRecord(handle_, ref);
  if (!engine_.EngineOk() || !group.Commit()) {
    Log("Unable to update file record");
    return false;
  }
  return true;
}

void FileDatabase::CloseFileDatabase() {
  // The cursors go with the file.
  ahead_next_ = ahead_count_ = 0;
  for (Refind& refind : refind_) refind.active = false;
  if (!open_) return;
  open_ = false;
  Retried([&] { engine_.CloseIsamFile(handle_); });
  if (!engine_.EngineOk()) Log("Error closing database" + Num(engine_.EngineError()));
  handle_ = nullptr;
}

}  // namespace zantoria
