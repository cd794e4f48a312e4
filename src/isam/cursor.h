// A saved position of one key's cursor (Engine::SaveKeyCursor): the path
// from the B-tree's root to the current entry. Callers only keep it and
// hand it back; the engine reads it.
#ifndef ZANTORIA_ISAM_CURSOR_H_
#define ZANTORIA_ISAM_CURSOR_H_

#include <cstdint>

namespace zantoria {

// The deepest B-tree the engine walks (docs/index-file.md).
constexpr int kMaxTreeDepth = 8;

struct Cursor {
  struct Level {
    int32_t page = 0;
    uint8_t index = 0;  // 0 = before entry 1
  };
  int depth = 0;                  // valid levels; 0 = before the first entry
  Level path[kMaxTreeDepth + 1];  // path[1..depth]
  bool valid = false;             // false: NextKey re-finds the caller's entry
  // For a saved copy: the file's changes_applied when it was saved.
  uint32_t saved_at = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_CURSOR_H_
