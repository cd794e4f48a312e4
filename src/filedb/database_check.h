// The check of the BBS file database ALLFILES, shared by `zantoria-db check`
// and `zantoria --check`.
//
// It looks at the files as they are on disk: the data file's header, free
// list and record chains (filedb/data_scan.h), every B-tree rule of the
// index (isam/checker.h), that the index holds the four file keys, the text
// length bytes of each record, and then, through the open database, that
// each key holds exactly one entry per readable record, with the key string
// built from that record, and nothing else. docs/zantoria-db.md lists what
// is reported.
//
// The caller opens the database (holding the read lock on a shared file,
// so that no station changes it while it is looked at) and closes it
// afterwards; the check itself changes nothing.
#ifndef ZANTORIA_FILEDB_DATABASE_CHECK_H_
#define ZANTORIA_FILEDB_DATABASE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filedb/file_database.h"

namespace zantoria {

struct DatabaseCheckInput {
  std::string data_path;   // Linux path of ALLFILES.DAT
  std::string index_path;  // Linux path of ALLFILES.IX
  // The open database, or null when it could not be opened; `open_error`
  // then is the problem line that says why (the key comparison needs the
  // open database).
  FileDatabase* db = nullptr;
  std::string open_error;
  // Called, when set, for each key entry walked: the entries of the four
  // keys walked so far, of the four keys' entries expected in all.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

struct DatabaseCheckResult {
  // One line per problem (code-page-437 text); empty: the database is sound.
  std::vector<std::string> problems;
  // The number of records that could be read from the data file.
  size_t records = 0;
  // The main slots of the records whose chain is not whole.
  std::vector<int32_t> unreadable_records;
  bool ok() const { return problems.empty(); }
};

// Checks the database. A missing data file is one problem ("no data file
// <path>"), and nothing else is looked at.
// REQUIRES: `input.db`, when not null, is open and holds the read lock when
// the database is shared.
DatabaseCheckResult CheckDatabase(const DatabaseCheckInput& input);

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DATABASE_CHECK_H_
