// The checker of zantoria-db: opens the database and runs filedb's
// database check on it (filedb/database_check.h), for `check` and for
// `rebuild`'s look at the copy it built.
#ifndef ZANTORIA_TOOLS_CHECK_DATABASE_H_
#define ZANTORIA_TOOLS_CHECK_DATABASE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tools/db_session.h"
#include "tools/progress_line.h"

namespace zantoria {

// Every problem of the database at `where`: the structure of its data and
// index files, records that cannot be read, and key entries that do not
// match the stored records. `shared`: open it as a station that shares it
// (holding the read lock while it looks). `records` receives the number of
// readable records. `progress`, when given, counts the key entries
// compared. The engine opens the files through `io` (the real file layer
// when null).
std::vector<std::string> CheckFileDatabase(const DbLocation& where, bool shared, size_t* records = nullptr,
                                           ProgressLine* progress = nullptr, FileIo* io = nullptr);

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_CHECK_DATABASE_H_
