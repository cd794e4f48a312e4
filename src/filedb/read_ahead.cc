// The read-ahead of FileDatabase::NextFileRecord on a database shared on a
// network: batches of entries and their records read under one read lock
// (see NextFileRecord in filedb/file_database.h), and the bookkeeping that
// keeps the engine's cursor where the ordinary step would leave it.
#include <algorithm>

#include "filedb/file_database.h"
#include "isam/engine.h"

namespace zantoria {

bool FileDatabase::ReadAheadApplies() const {
  // A lock already held (taken by this layer or by the engine's user) is
  // never released here.
  return open_ && !locked_ && engine_.IsNetworkShared(handle_) && !engine_.HoldsReadLock(handle_) &&
         !engine_.HoldsExclusiveLock(handle_);
}

void FileDatabase::ForgetCursorAt(int key, int32_t ref, const std::string& key_text) {
  Refind* refind = RefindOf(key);
  if (refind == nullptr) return;
  (void)engine_.ForgetKeyCursor(handle_, key);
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
  if (refind != nullptr && (engine_.EngineOk() || result().not_found())) refind->active = false;
}

bool FileDatabase::FillReadAhead(int key, int32_t ref, const std::string& key_text) {
  Refind* refind = RefindOf(key);
  if (refind == nullptr) return false;
  if (ahead_.empty()) ahead_.resize(kReadAhead);
  const Status locked = engine_.TakeReadLock(handle_);
  // Not had within its wait (another station is changing the database):
  // the ordinary step waits for it under the retry rule.
  if (!locked.ok() || !engine_.HoldsReadLock(handle_)) return false;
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
  // The batch ends after kReadAhead entries, or once the lock has been
  // held for kReadAheadHoldUs (a slow disk, a busy machine): a node
  // waiting to change the database waits for one batch at most.
  Clock& clock = retry_.clock();
  const int64_t hold_until = clock.MonotonicUs() + kReadAheadHoldUs;
  while (count < kReadAhead && (count == 0 || clock.MonotonicUs() < hold_until)) {
    if (!engine_.NextKey(handle_, key, r, k).ok()) {
      stopped = true;
      break;
    }
    AheadEntry& e = ahead_[count];
    e.length = kRecordBufferSize;
    if (!engine_.ReadChainedRecord(handle_, r, e.bytes.data(), e.length).ok()) {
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
  if (!engine_.ReleaseLock(handle_).ok()) {
    // The batch goes; the ordinary step meets whatever is wrong.
    count = 0;
    put_back();
  }
  changes_at_fill_ = engine_.ChangesApplied(handle_);
  // The batch is the database as it stood a moment ago: the first look at
  // the change table is due a freshness interval from now.
  next_look_us_ = clock.MonotonicUs() + kFreshnessUs;
  ahead_next_ = 0;
  ahead_count_ = count;
  return count > 0;
}

bool FileDatabase::ChangedByOtherStation() {
  const int64_t now = retry_.clock().MonotonicUs();
  if (now < next_look_us_) return false;
  next_look_us_ = now + kFreshnessUs;
  return engine_.ChangedSinceSynchronised(handle_);
}

bool FileDatabase::NextFileRecord(FileKeyId key_id, RecordBuffer& buffer, int32_t& ref, std::string& key_text) {
  const int key = static_cast<int>(key_id);
  const bool ahead = ReadAheadApplies();
  if (ahead_next_ < ahead_count_ &&
      (!ahead || key != ahead_key_ || ref != handed_ref_ || key_text != handed_key_ ||
       engine_.ChangesApplied(handle_) != changes_at_fill_ || ChangedByOtherStation())) {
    // The caller holds another entry than the one last handed on, or steps
    // another key, or a lock is held now, or another station has changed
    // the database since the batch was read (looked at once the batch is
    // older than the freshness interval): the batch goes, and the step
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
  if (!StepKey(key, ref, key_text)) return false;
  ReadFileRecord(ref, buffer);
  return true;
}

}  // namespace zantoria
