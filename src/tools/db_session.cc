/*
 * Turns the BASE argument into a location and runs one engine session on it. The session keeps a
 * reference to the location that Parse yields, so the location must outlive it. Open starts the
 * engine and fills db_; the lock calls use db_ untested and so need a successful Open, while
 * Unlock and Close do without one. Session failures go to ReportError, which words the engine's
 * last result unless the caller kept an earlier one.
 */
#include "tools/db_session.h"

#include "filedb/database_engine.h"
#include "filedb/database_files.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/files.h"

namespace zantoria {
namespace {

constexpr uint8_t kSharedNetwork = 2;  // DOS file sharing

RetryPolicy ToolRetryPolicy() {
  RetryPolicy policy;
  policy.locks_only = true;
  return policy;
}

}  // namespace

std::optional<DbLocation> DbLocation::Parse(std::string_view base, std::string* error) {
  DbLocation loc;
  loc.base_ = std::string(base);
  loc.name_ = DosPath::FileNamePart(base);
  loc.dir_ = DosPath::DirectoryPart(base);
  // With an empty directory part the leading slash is kept, or "/ALLFILES" would be taken for a
  // name in the current directory.
  if (loc.dir_.empty() && !base.empty() && (base[0] == '/' || base[0] == '\\'))
    loc.dir_ = std::string(1, base[0]);
  if (loc.name_.empty()) {
    if (error)
      *error = std::string(base) + ": names no database (give the name without extension, e.g. ALLFILES)";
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
  // A root gets exactly one backslash, whichever slash it was given with: "/" and "ALLFILES.DIA"
  // give "\ALLFILES.DIA".
  if (dir_ == "/" || dir_ == "\\") dos = "\\" + std::string(file_name);
  auto path = DosPath::Resolve(dos);
  return path ? *path : std::string();
}

DbLocation DbLocation::WithName(std::string name) const {
  DbLocation loc = *this;
  loc.name_ = std::move(name);
  // Joined with the separator BASE was given with, so that a message names
  // "/srv/bbs/db/REBUILD$" or "C:\\DB\\REBUILD$", never a mix.
  const char separator = base_.find('/') != std::string::npos ? '/' : '\\';
  if (dir_.empty()) {
    loc.base_ = loc.name_;
  } else if (dir_.back() == '/' || dir_.back() == '\\' || dir_.back() == ':') {
    // After a bare drive such as "C:" a separator would change the meaning from the drive's
    // current directory to its root.
    loc.base_ = dir_ + loc.name_;
  } else {
    loc.base_ = dir_ + separator + loc.name_;
  }
  return loc;
}

NameResolver DbLocation::Resolver() const {
  // The resolver holds its own copy, so it stays usable after this location is gone.
  DbLocation copy = *this;
  return [copy](const std::string& name) {
    std::string path = copy.PathOf(name);
    // A name that does not resolve becomes a path in a directory that should not exist, so that
    // opening it fails and the engine never gets an empty path.
    return path.empty() ? std::string("/nonexistent/unmapped-drive/") + name : path;
  };
}

std::string DbLocation::DataPath() const { return PathOf(FileDatabaseFileNames(name_).data); }
std::string DbLocation::IndexPath() const { return PathOf(FileDatabaseFileNames(name_).index); }
std::string DbLocation::ControlPath() const { return PathOf(FileDatabaseFileNames(name_).control); }

std::string EngineErrorText(int16_t code) {
  namespace e = db_error;
  switch (code) {
    case e::kFileNotFound:
      return "no such database";
    case e::kPathNotFound:
      return "no such directory";
    case e::kOpenFailed:
      return "not closed properly after a change, or no index file (zantoria-db rebuild repairs it)";
    case e::kShortRead:
      return "a file is shorter than it should be";
    case e::kShortWrite:
      return "disk full";
    case e::kLockTimeout:
    case e::kOpenLockFailed:
    case e::kSharedDosFailure:
    case e::kSyncFailed:
      return "locked by another station";
    case e::kNoStationNumber:
      return "no free station number";
    case e::kLocksDoNotExclude:
      return "byte-range locks on this file system do not keep other processes out; it cannot be shared "
             "safely here (see docs/network.md)";
    case e::kEntryExists:
      return "the key entry exists already";
    case e::kBadControlFile:
      return "the control file holds neither a journal nor a change table";
    case e::kAddRecordUndone:
    case e::kDeleteRecordUndone:
    case e::kAddKeyUndone:
    case e::kDeleteKeyUndone:
      return "a write failed (disk full?); the change was undone";
    case e::kUndoFailed:
      return "a write failed and the change could not be undone";
    default:
      return "engine error";
  }
}

std::string EngineErrorText(const DbResult& result, const DbLocation& where) {
  std::string words;
  // Refused access is tested before the engine code, because the three paths can then be examined
  // for the file at fault.
  if (result.dos_error() == dos::kAccessDenied) {
    words = WhyNoReadWriteAccess({where.DataPath(), where.IndexPath(), where.ControlPath()});
    if (words.empty()) words = "permission denied";
  } else {
    words = EngineErrorText(result.code());
  }
  return words + " (" + std::to_string(result.code()) + ")";
}

// Members are built in their order of declaration, so clock_ and random_ are ready when retry_
// takes them.
DbSession::DbSession(const DbLocation& where, std::ostream& err, FileIo* io, Work work, Clock& clock)
    : where_(where),
      err_(err),
      clock_(clock),
      engine_(io, where.Resolver(),
              work == Work::kBulk ? DatabaseEngine::Work::kBulk : DatabaseEngine::Work::kList),
      retry_(clock_, random_, nullptr, nullptr, ToolRetryPolicy()) {}

DbSession::~DbSession() {
  // The database goes before the engine it works through; left to the member destructors, it would
  // be closed after Stop. A failure here is not reported, so a caller who must know calls Close.
  db_.reset();  // releases its lock and closes it
  engine_.Stop();
}

void DbSession::ReportError(const std::string& what, std::optional<DbResult> result) {
  err_ << where_.base() << ": " << what << ": " << EngineErrorText(result.value_or(engine_.result()), where_)
       << "\n";
}

bool DbSession::Open(bool shared, bool journalled) {
  const uint8_t network = shared ? kSharedNetwork : 0;
  if (engine_.Start(network) != EngineStart::kStarted) {
    ReportError("cannot start the database engine");
    return false;
  }
  FileDatabase::Settings settings;
  settings.base_name = where_.engine_name();
  settings.network_type = network;
  settings.journal = journalled ? 2 : 0;
  // A mistyped name is an error, not a new empty database.
  settings.create_missing = false;
  settings.shared = shared;
  db_.emplace(engine_, retry_, settings);
  if (!db_->OpenFileDatabase()) {
    // Reported before the reset, while the engine still holds the result of the failed open. The
    // engine is stopped only by the destructor.
    ReportError("cannot open the database");
    db_.reset();
    return false;
  }
  return true;
}

bool DbSession::LockExclusive() {
  db_->LockFileDatabase();
  if (!db_->result().ok()) {
    ReportError("cannot lock the database");
    return false;
  }
  return true;
}

bool DbSession::LockRead() {
  if (!db_->LockForReading()) {
    ReportError("cannot lock the database for reading");
    return false;
  }
  return true;
}

bool DbSession::Unlock() {
  // Holding nothing counts as success, so Unlock may be called twice or before Open.
  if (!db_ || (!db_->holds_lock() && !db_->holds_read_lock())) return true;
  db_->UnlockFileDatabase();
  if (db_->result().ok()) return true;
  ReportError("cannot release the lock");
  return false;
}

bool DbSession::Close() {
  Unlock();
  if (!db_) return true;
  db_->CloseFileDatabase();
  // Copied before db_ is destroyed, since the message needs it afterwards and the engine's own
  // result may have changed by then.
  const DbResult closed = db_->result();
  db_.reset();
  if (!closed.ok()) {
    ReportError("cannot close the database", closed);
    return false;
  }
  return true;
}

}  // namespace zantoria
