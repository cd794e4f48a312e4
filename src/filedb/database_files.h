// The files of the BBS file database on disk, for the programs that look
// at them or replace them as files: their names, and the lock that keeps
// every station out while zantoria-db rebuild puts new ones in place.
#ifndef ZANTORIA_FILEDB_DATABASE_FILES_H_
#define ZANTORIA_FILEDB_DATABASE_FILES_H_

#include <memory>
#include <string>
#include <string_view>

namespace zantoria {

class StationExclusion;

// The DOS names of the data, index and control files of the database
// `base` (a DOS name without extension): ALLFILES.DAT, .IX and .DIA, as the
// engine forms them.
struct DatabaseFileNames {
  std::string data;
  std::string index;
  std::string control;
};
DatabaseFileNames FileDatabaseFileNames(std::string_view base);

// What a shared open would find about the byte-range locks on the database
// file at Linux path `path`: whether they keep other processes out, and if
// not, why (the engine's CheckSharingLocks; nothing is written).
struct DatabaseLockCheck {
  bool exclude = false;
  bool tested = false;  // false: the file could not be opened or locked
  std::string why;      // when !exclude: what was found, or why it could not be tested
};
DatabaseLockCheck CheckDatabaseLocks(const std::string& path);

// Keeps every BBS node out of the database while its files are replaced.
class RebuildLock {
 public:
  RebuildLock();
  // Releases the lock.
  ~RebuildLock();
  RebuildLock(const RebuildLock&) = delete;
  RebuildLock& operator=(const RebuildLock&) = delete;

  // True when no station has the database whose control file is at the
  // Linux path `control_path` open (or there is no control file) and the
  // lock was had; it is held until this object goes.
  bool Take(const std::string& control_path);

 private:
  std::unique_ptr<StationExclusion> exclusion_;
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DATABASE_FILES_H_
