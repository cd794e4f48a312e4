// Reaches inside a FileDatabase for the tests that store, take out or walk
// records behind its back, through the engine, as a BBS node would.
#ifndef ZANTORIA_TESTS_SUPPORT_FILE_DATABASE_PEER_H_
#define ZANTORIA_TESTS_SUPPORT_FILE_DATABASE_PEER_H_

#include "filedb/file_database.h"

namespace zantoria {

class FileDatabaseTestPeer {
 public:
  // The engine's handle of the open database (null while it is closed).
  static IsamFile* handle(FileDatabase& db) { return db.handle_; }
};

}  // namespace zantoria

#endif  // ZANTORIA_TESTS_SUPPORT_FILE_DATABASE_PEER_H_
