// The files of the BBS file database on disk, for the programs that look
// at them or replace them as files: their names, and the lock that keeps
// every station out while zantoria-db rebuild puts new ones in place.
#ifndef ZANTORIA_FILEDB_DATABASE_FILES_H_
#define ZANTORIA_FILEDB_DATABASE_FILES_H_

#include <string>
#include <string_view>

#include "isam/names.h"
#include "isam/station_exclusion.h"

namespace zantoria {

// The DOS names of the data, index and control files of the database
// `base` (a DOS name without extension): ALLFILES.DAT, .IX and .DIA.
using DatabaseFileNames = IsamNames;
inline DatabaseFileNames FileDatabaseFileNames(std::string_view base) { return FormIsamNames(base); }

// Keeps every BBS node out of the database while its files are replaced.
class RebuildLock {
 public:
  RebuildLock() = default;
  RebuildLock(const RebuildLock&) = delete;
  RebuildLock& operator=(const RebuildLock&) = delete;

  // True when no station has the database whose control file is at the
  // Linux path `control_path` open (or there is no control file) and the
  // lock was had; it is held until this object goes.
  bool Take(const std::string& control_path);

 private:
  StationExclusion exclusion_;
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DATABASE_FILES_H_
