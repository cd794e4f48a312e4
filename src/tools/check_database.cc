/*
 * Gathers the paths, an open session or the text of its failure, and a progress callback into one
 * input for the database check.
 */
#include "tools/check_database.h"

#include <sstream>

#include "filedb/database_check.h"
#include "platform/files.h"

namespace zantoria {

std::vector<std::string> CheckFileDatabase(const DbLocation& where, bool shared, size_t* records,
                                           ProgressLine* progress, FileIo* io) {
  DatabaseCheckInput input;
  input.data_path = where.DataPath();
  input.index_path = where.IndexPath();
  // With no data file the check runs on the two paths alone; no session is opened and records is
  // left untouched.
  if (!PathExists(input.data_path)) return CheckDatabase(input).problems;
  // Hold the read lock while looking, when the database opens.
  std::ostringstream open_errors;
  DbSession session(where, open_errors, io);
  if (session.Open(shared) && (!shared || session.LockRead())) {
    input.db = &session.db();
  } else {
    input.open_error = open_errors.str();
    if (!input.open_error.empty() && input.open_error.back() == '\n') input.open_error.pop_back();
  }
  if (progress != nullptr) {
    input.progress = [progress](uint64_t done, uint64_t total) {
      progress->set_total(total);
      progress->Update(done);
    };
  }
  DatabaseCheckResult result = CheckDatabase(input);
  if (progress != nullptr) progress->Wipe();
  if (records) *records = result.records;
  // The input points at the session's database, so the lock and the files are let go only after
  // the check returns.
  session.Unlock();
  session.Close();
  return result.problems;
}

}  // namespace zantoria
