// A structural check of an ISAM file as it is on disk: the data header and
// its free list, and for every key the header, the free list of pages and
// every B-tree rule (entry order, 31 to 62 entries in every page but the
// root, all leaves at one depth, entry and page counts, no page reached
// twice). It reads the files only; the file must be closed (or all its
// changes written) for the result to mean anything.
#ifndef ZANTORIA_ISAM_CHECKER_H_
#define ZANTORIA_ISAM_CHECKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace zantoria {

struct IsamCheckResult {
  struct KeyInfo {
    int key_length = 0;
    bool duplicates = false;
    int32_t entries = 0;  // entries found in the tree
    int32_t pages = 0;    // pages in the tree
    int32_t free_pages = 0;
    int depth = 0;  // levels from root to leaf (0: empty)
  };
  std::vector<std::string> problems;  // one line per problem; empty: sound
  int32_t record_length = 0;
  int32_t slots_in_use = 0;
  int32_t free_slots = 0;
  std::vector<KeyInfo> keys;
  bool ok() const { return problems.empty(); }
};

// Checks the data file at `data_path` and (when the file has keys) the
// index file at `index_path`, both Linux paths.
IsamCheckResult CheckIsamFile(FileIo& io, const std::string& data_path, const std::string& index_path);

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_CHECKER_H_
