#include "tools/db_session.h"

#include <algorithm>
#include <vector>

#include "filedb/file_record.h"
#include "filedb/database_files.h"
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

std::string DbLocation::DataPath() const { return PathOf(FileDatabaseFileNames(name_).data); }
std::string DbLocation::IndexPath() const { return PathOf(FileDatabaseFileNames(name_).index); }
std::string DbLocation::ControlPath() const { return PathOf(FileDatabaseFileNames(name_).control); }

bool DbSession::IsLockConflict(int16_t code) {
  namespace e = isam_error;
  return ErrorClassOf(code) == ErrorClass::kBusy && code != e::kPathNotFound && code != e::kReadOnly &&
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
  engine_.EngineInit(static_cast<NetworkType>(shared ? kSharedNetwork : 0));
  if (!engine_.EngineOk() || !engine_.AllocRecordBuffer(512)) {
    ReportError("cannot start the database engine");
    return false;
  }
  Retried([&] { engine_.OpenIsamFile(file_, where_.engine_name(), OpenOptions{false, false, journalled, shared}); });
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
  // The engine gives back every slot of a chain it could not finish.
  engine_.AddChainedRecord(file_, stored.data(), static_cast<uint16_t>(stored.size()), *ref);
  bool ok = engine_.EngineOk();
  const bool chain_added = ok;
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
  if (chain_added) {
    engine_.DeleteChainedRecord(file_, *ref);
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
  // On a journalled database one group: all of it or, at any failure,
  // none of it.
  if (engine_.IsJournalled(file_) && !ok) return false;
  engine_.DeleteChainedRecord(file_, ref);
  ok = ok && engine_.EngineOk();
  return engine_.InChangeGroup(file_) ? ok && group.Commit() : ok;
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
