/*
 * Puts the engine's file naming, lock test and station exclusion behind types of the file database
 * layer, so that callers need no engine headers.
 */
#include "filedb/database_files.h"

#include "filedb/file_record.h"
#include "isam/engine.h"
#include "isam/names.h"
#include "isam/station_exclusion.h"

namespace zantoria {

DatabaseFileNames FileDatabaseFileNames(std::string_view base) {
  IsamNames names = FormIsamNames(base);
  return DatabaseFileNames{std::move(names.data), std::move(names.index), std::move(names.control)};
}

DatabaseLockCheck CheckDatabaseLocks(const std::string& path) {
  SharingLockCheck check = CheckSharingLocks(path);
  return DatabaseLockCheck{check.exclude, check.tested, std::move(check.why)};
}

RebuildLock::RebuildLock() : exclusion_(std::make_unique<StationExclusion>()) {}
// Defined here because unique_ptr can delete a StationExclusion only where that type is complete.
RebuildLock::~RebuildLock() = default;

bool RebuildLock::Take(const std::string& control_path) {
  // The exclusion is told how many keys the database has.
  return exclusion_->Take(control_path, static_cast<int>(kFileKeys.size()));
}

}  // namespace zantoria
