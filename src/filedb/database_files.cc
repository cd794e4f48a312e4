#include "filedb/database_files.h"

#include "filedb/file_record.h"

namespace zantoria {

bool RebuildLock::Take(const std::string& control_path) {
  return exclusion_.Take(control_path, static_cast<int>(kFileKeys.size()));
}

}  // namespace zantoria
