// Where a file database lives and an engine session on it, for zantoria-db.
//
// The BASE argument names the database without extension, the DOS way
// ("C:\WC\FILES\ALLFILES", with drive letters mapped as everywhere in the
// system) or the Linux way ("/srv/bbs/files/ALLFILES"). The engine is handed
// only the file-name part; a resolver puts the directory in front, so a long
// Linux directory never meets the engine's 64-character name limit.
//
// The session opens the database (filedb's FileDatabase) shared, as a BBS
// node on DOS file sharing does, and repeats calls that meet another node's
// lock under the lock-retry rule: at most 50 times, 500 to 999 ms apart.
// Other passing conditions (a missing folder, a drive that is not ready)
// are reported at once.
#ifndef ZANTORIA_TOOLS_DB_SESSION_H_
#define ZANTORIA_TOOLS_DB_SESSION_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "filedb/file_database.h"
#include "filedb/lock_retry.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zantoria {

class DbLocation {
 public:
  // nullopt (and a message) when `base` names no file.
  static std::optional<DbLocation> Parse(std::string_view base, std::string* error);

  // The name the engine is given (file-name part of BASE).
  const std::string& engine_name() const { return name_; }
  // BASE as given, for messages.
  const std::string& base() const { return base_; }
  NameResolver Resolver() const;

  // Linux paths of the three files.
  std::string DataPath() const;
  std::string IndexPath() const;
  std::string ControlPath() const;
  // The Linux path of the file `file_name` in the database's directory.
  std::string PathOf(std::string_view file_name) const;
  // Another database in the same directory.
  DbLocation WithName(std::string name) const;

 private:
  std::string base_;
  std::string dir_;  // directory part (DOS or Linux), may be empty
  std::string name_;
};

// A short text for an engine error code, for messages.
std::string EngineErrorText(int16_t code);

// The cause of `result` at the database `where` in words, then its engine
// error code in parentheses: "permission denied: /srv/bbs/ALLFILES.DIA
// (10355)" where the system refused access to a file, else
// EngineErrorText's words.
std::string EngineErrorText(const DbResult& result, const DbLocation& where);

class DbSession {
 public:
  // What the session is for: kLook (dump, check) starts the engine with
  // the 8 page buffers a BBS node has; kBulk (import, rebuild) with as
  // many as the bulk heap (kBulkHeapBytes) holds and a larger data cache, so that
  // the index pages of a large database mostly stay in memory.
  enum class Work { kLook, kBulk };

  // `io`: the engine's file layer (nullptr: the real one).
  DbSession(const DbLocation& where, std::ostream& err, FileIo* io = nullptr, Work work = Work::kLook,
            Clock& clock = DefaultClock());
  // Releases any lock, closes the file and stops the engine.
  ~DbSession();
  DbSession(const DbSession&) = delete;
  DbSession& operator=(const DbSession&) = delete;

  // Starts the engine and opens the database, shared with other stations
  // unless `shared` is false, journalled when `journalled` is true. False
  // (with a message on `err`) when it cannot be opened.
  bool Open(bool shared = true, bool journalled = false);

  // Takes the exclusive lock (false with a message when it cannot be had).
  bool LockExclusive();
  bool LockRead();
  // Releases the lock (writing back the changes made under it).
  bool Unlock();
  // Closes the database; false (with a message) when that fails.
  bool Close();

  // Reports the engine's last error (or `result` when given) after `what`.
  void ReportError(const std::string& what, std::optional<DbResult> result = std::nullopt);

  // The open database. REQUIRES: Open() succeeded.
  FileDatabase& db() { return *db_; }

 private:
  const DbLocation& where_;
  std::ostream& err_;
  Clock& clock_;
  Random random_;
  DatabaseEngine engine_;
  LockRetry retry_;
  std::optional<FileDatabase> db_;
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_DB_SESSION_H_
