// Where a file database lives and an engine session on it, for zantoria-db.
//
// The BASE argument names the database without extension, the DOS way
// ("C:\WC\FILES\ALLFILES", with drive letters mapped as everywhere in the
// system) or the Linux way ("/srv/bbs/files/ALLFILES"). The engine is handed
// only the file-name part; a resolver puts the directory in front, so a long
// Linux directory never meets the engine's 64-character name limit.
//
// The session opens the database shared, as a BBS node on DOS file sharing
// does, and repeats calls that meet another node's lock: at most 50 times,
// 500 to 999 ms apart.
#ifndef ZANTORIA_TOOLS_DB_SESSION_H_
#define ZANTORIA_TOOLS_DB_SESSION_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "isam/engine.h"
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
  std::string dir_;   // directory part (DOS or Linux), may be empty
  std::string name_;
};

// A short text for an engine error code, for messages.
std::string EngineErrorText(int16_t code);

class DbSession {
 public:
  // `io`: the engine's file layer (nullptr: the real one).
  DbSession(const DbLocation& where, std::ostream& err, FileIo* io = nullptr, Clock& clock = DefaultClock());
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

  // Repeats `call` while it meets another station's lock, up to 50 times.
  // (Of the passing conditions only the locks are waited for here: a
  // missing folder or a drive that is not ready is reported at once.)
  template <typename Call>
  void Retried(Call call) {
    for (int retry = 0;; ++retry) {
      call();
      if (engine_.EngineOk() || !IsLockConflict(engine_.EngineError()) || retry == 50) return;
      clock_.SleepMs(500 + random_.Below(500));
    }
  }
  static bool IsLockConflict(int16_t code);

  // Adds a record as the BBS does: a chained record of 310 + ExtDescLength
  // bytes in a new slot, then its keys 1 to 4. On failure whatever was added
  // is taken out again, and add_error() holds the error that stopped it.
  // On a journalled database it is one change group, so that a crash too
  // leaves the record whole or absent.
  // REQUIRES: the exclusive lock on a shared file.
  bool AddFileRecord(const std::string& stored, int32_t* ref);
  int16_t add_error() const { return add_error_; }

  // Takes out a record added by AddFileRecord: its keys and its chain (one
  // change group on a journalled database).
  bool DeleteFileRecord(const std::string& stored, int32_t ref);

  // Reads a whole stored record (not cut to a buffer).
  bool ReadWholeRecord(int32_t ref, std::string* bytes);

  // Reports an engine error (the last one when `code` is 0) after `what`.
  void ReportError(const std::string& what, int16_t code = 0);

  Engine& engine() { return engine_; }
  IsamFile* file() { return file_; }

 private:
  const DbLocation& where_;
  std::ostream& err_;
  Clock& clock_;
  Random random_;
  Engine engine_;
  IsamFile* file_ = nullptr;
  bool locked_ = false;
  int16_t add_error_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_DB_SESSION_H_
