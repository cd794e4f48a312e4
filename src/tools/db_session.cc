#include "tools/db_session.h"

#include <algorithm>
#include <vector>

#include "filedb/file_record.h"
#include "isam/names.h"
#include "platform/dos_path.h"

namespace zantoria {
namespace {

Engine::Options SessionOptions(const DbLocation& where, FileIo* io) {
  Engine::Options o;
  o.io = io;
  o.resolve = where.Resolver();
  return o;
}

constexpr uint8_t kSharedNetwork = 2;  // DOS file sharing

}  // namespace

std::optional<DbLocation> DbLocation::Parse(std::string_view base, std::string* error) {
  DbLocation loc;
  loc.base_ = std::string(base);
  loc.name_ = DosPath::FileNamePart(base);
  loc.dir_ = DosPath::DirectoryPart(base);
  if (loc.dir_.empty() && !base.empty() && (base[0] == '/' || base[0] == '\\')) loc.dir_ = std::string(1, base[0]);
  if (loc.name_.empty()) {
    if (error) *error = std::string(base) + ": names no database (give the name without extension, e.g. ALLFILES)";
    return std::nullopt;
  }
  if (loc.name_.find(';') != std::string::npos || loc.name_.find(' ') != std::string::npos) {
    if (error) *error = std::string(base) + ": a database name holds no blanks or semicolons";
    return std::nullopt;
  }
  if (loc.PathOf(loc.name_).empty()) {
    if (error) *error = std::string(base) + ": the drive is not mapped (set ZANTORIA_DRIVE_<letter>)";
    return std::nullopt;
  }
  return loc;
}

std::string DbLocation::PathOf(std::string_view file_name) const {
  std::string dos = dir_.empty() ? std::string(file_name) : DosPath::AddBackslash(dir_) + std::string(file_name);
  if (dir_ == "/" || dir_ == "\\") dos = "\\" + std::string(file_name);
  auto path = DosPath::Resolve(dos);
  return path ? *path : std::string();
}

DbLocation DbLocation::WithName(std::string name) const {
  DbLocation loc = *this;
  loc.name_ = std::move(name);
  loc.base_ = dir_.empty() ? loc.name_ : DosPath::AddBackslash(dir_) + loc.name_;
  return loc;
}

NameResolver DbLocation::Resolver() const {
  DbLocation copy = *this;
  return [copy](const std::string& name) {
    std::string path = copy.PathOf(name);
    return path.empty() ? std::string("/nonexistent/unmapped-drive/") + name : path;
  };
}

std::string DbLocation::DataPath() const { return PathOf(FormIsamNames(name_).data); }
std::string DbLocation::IndexPath() const { return PathOf(FormIsamNames(name_).index); }
std::string DbLocation::ControlPath() const { return PathOf(FormIsamNames(name_).control); }

bool DbSession::IsLockConflict(int16_t code) {
  namespace e = isam_error;
  return ErrorCategoryOf(code) == 2 && code != e::kPathNotFound && code != e::kReadOnly &&
         code != e::kDriveNotReady;
}

std::string EngineErrorText(int16_t code) {
  namespace e = isam_error;
  switch (code) {
    case e::kFileNotFound: return "no such database";
    case e::kPathNotFound: return "no such directory";
    case e::kOpenFailed: return "not closed properly after a change, or no index file (zantoria-db rebuild repairs it)";
    case e::kShortRead: return "a file is shorter than it should be";
    case e::kShortWrite: return "disk full";
    case e::kLockTimeout:
    case e::kOpenLockFailed:
    case e::kSharedDosFailure:
    case e::kSyncFailed: return "locked by another station";
    case e::kNoStationNumber: return "no free station number";
    case e::kEntryExists: return "the key entry exists already";
    case e::kBadControlFile: return "the control file holds neither a journal nor a change table";
    default: return "engine error";
  }
}

DbSession::DbSession(const DbLocation& where, std::ostream& err, FileIo* io, Clock& clock)
    : where_(where), err_(err), clock_(clock), engine_(SessionOptions(where, io)) {}

DbSession::~DbSession() {
  Unlock();
  if (file_ != nullptr) engine_.CloseIsamFile(file_);
  if (engine_.initialised()) engine_.EngineDone();
}

void DbSession::ReportError(const std::string& what, int16_t code) {
  if (code == 0) code = engine_.EngineError();
  err_ << where_.base() << ": " << what << ": " << EngineErrorText(code) << " (" << code << ")\n";
}

bool DbSession::Open(bool shared, bool journalled) {
  engine_.EngineInit(shared ? kSharedNetwork : 0, 0x40000000, 0);
  if (!engine_.EngineOk() || !engine_.AllocRecordBuffer(512)) {
    ReportError("cannot start the database engine");
    return false;
  }
  Retried([&] { engine_.OpenIsamFile(file_, where_.engine_name(), false, false, journalled, shared); });
  if (!engine_.EngineOk()) {
    file_ = nullptr;
    ReportError("cannot open the database");
    return false;
  }
  return true;
}

bool DbSession::LockExclusive() {
  Retried([&] { engine_.TakeExclusiveLock(file_); });
  if (!engine_.EngineOk()) {
    ReportError("cannot lock the database");
    return false;
  }
  locked_ = true;
  return true;
}

bool DbSession::LockRead() {
  Retried([&] { engine_.TakeReadLock(file_); });
  if (!engine_.EngineOk()) {
    ReportError("cannot lock the database for reading");
    return false;
  }
  locked_ = true;
  return true;
}

bool DbSession::Unlock() {
  if (!locked_ || file_ == nullptr) return true;
  locked_ = false;
  Retried([&] { engine_.ReleaseLock(file_); });
  if (engine_.EngineOk()) return true;
  ReportError("cannot release the lock");
  return false;
}

bool DbSession::Close() {
  Unlock();
  if (file_ == nullptr) return true;
  Retried([&] { engine_.CloseIsamFile(file_); });
  file_ = nullptr;
  if (!engine_.EngineOk()) {
    ReportError("cannot close the database");
    return false;
  }
  return true;
}

bool DbSession::AddFileRecord(const std::string& stored, int32_t* ref) {
  FileRecord r = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
  // On a journalled database the record is one change group: whatever
  // stops it (or a crash) undoes all of it.
  ChangeGroup group(engine_, file_);
  if (!group.ok()) {
    add_error_ = engine_.EngineError();
    return false;
  }
  // The chain is written here slot by slot, in the engine's chained-record
  // format, so that every slot this record takes is known and can be given
  // back if anything fails: continuation slots from the last to the first
  // (each names its successor), then the main slot naming the first.
  const auto s = static_cast<size_t>(file_->desc[0].size);
  const size_t main_room = s - 6, cont_room = s - 7;
  std::vector<int32_t> slots;  // allocated, in order
  std::vector<uint8_t> slot(s);
  auto put_slot = [&](bool continuation, size_t from, size_t count, int32_t next) {
    std::fill(slot.begin(), slot.end(), 0);
    size_t at = 0;
    if (continuation) slot[at++] = 1;
    std::copy_n(stored.data() + from, count, reinterpret_cast<char*>(slot.data()) + at);
    slot[s - 6] = static_cast<uint8_t>(count);
    slot[s - 5] = static_cast<uint8_t>(count >> 8);
    for (int i = 0; i < 4; ++i) slot[s - 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(next) >> (8 * i));
    int32_t got = 0;
    engine_.AddRecord(file_, got, slot.data());
    if (!engine_.EngineOk()) return int32_t{0};
    slots.push_back(got);
    return got;
  };
  bool ok = true;
  int32_t next = 0;
  if (stored.size() > main_room) {
    const size_t tail = stored.size() - main_room;
    const size_t k = (tail + cont_room - 1) / cont_room;
    for (size_t i = k; i-- > 0 && ok;) {
      size_t from = main_room + i * cont_room;
      next = put_slot(true, from, std::min(cont_room, stored.size() - from), next);
      ok = next != 0;
    }
  }
  if (ok) {
    *ref = put_slot(false, 0, std::min(main_room, stored.size()), next);
    ok = *ref != 0;
  }
  int added = 0;
  for (int k = 1; ok && k <= 4; ++k) {
    engine_.AddKey(file_, k, *ref, FileKey(r, k));
    ok = engine_.EngineOk();
    if (ok) added = k;
  }
  if (ok && engine_.InChangeGroup(file_)) ok = group.Commit();
  if (ok) return true;
  // Take out what went in; the first error stays the one reported.
  add_error_ = engine_.EngineError();
  if (engine_.IsJournalled(file_)) {
    // The group's undo takes it all out (a failed operation or commit has
    // undone it already). The result stays the error that stopped it.
    group.Abandon();
    if (engine_.EngineError() == isam_error::kUndoFailed) {
      err_ << where_.base() << ": could not take out a half-added record\n";
    }
    return false;
  }
  bool undone = true;
  for (int k = added; k >= 1; --k) {
    engine_.DeleteKey(file_, k, *ref, FileKey(r, k));
    undone = undone && engine_.EngineOk();
  }
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    engine_.DeleteRecord(file_, *it);
    undone = undone && engine_.EngineOk();
  }
  if (!undone) err_ << where_.base() << ": could not take out a half-added record\n";
  return false;
}

bool DbSession::DeleteFileRecord(const std::string& stored, int32_t ref) {
  FileRecord r = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
  ChangeGroup group(engine_, file_);
  if (!group.ok()) return false;
  bool ok = true;
  for (int k = 4; k >= 1; --k) {
    engine_.DeleteKey(file_, k, ref, FileKey(r, k));
    ok = ok && engine_.EngineOk();
  }
  if (engine_.IsJournalled(file_)) {
    // One group: all of it or, at any failure, none of it.
    if (ok) engine_.DeleteChainedRecord(file_, ref);
    return ok && engine_.EngineOk() && group.Commit();
  }
  // The chain: read each slot's successor before freeing it.
  const auto s = static_cast<size_t>(file_->desc[0].size);
  std::vector<uint8_t> slot(s);
  for (int32_t at = ref, n = 0; at != 0 && n < 0x10000; ++n) {
    engine_.ReadRecord(file_, at, slot.data());
    if (!engine_.EngineOk()) return false;
    int32_t next = static_cast<int32_t>(slot[s - 4] | (slot[s - 3] << 8) | (slot[s - 2] << 16) |
                                        (static_cast<uint32_t>(slot[s - 1]) << 24));
    engine_.DeleteRecord(file_, at);
    ok = ok && engine_.EngineOk();
    at = next;
  }
  return ok;
}

bool DbSession::ReadWholeRecord(int32_t ref, std::string* bytes) {
  std::vector<uint8_t> buf(0xFFFF);
  uint16_t length = 0;
  Retried([&] {
    length = 0xFFFF;
    engine_.ReadChainedRecord(file_, ref, buf.data(), length);
  });
  if (!engine_.EngineOk()) return false;
  bytes->assign(reinterpret_cast<const char*>(buf.data()), length);
  return true;
}

}  // namespace zantoria
