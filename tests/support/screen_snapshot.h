// Every cell of a screen, row by row: what a test keeps to see later that a
// window or a message put back exactly what it covered.
#ifndef ZANTORIA_TESTS_SUPPORT_SCREEN_SNAPSHOT_H_
#define ZANTORIA_TESTS_SUPPORT_SCREEN_SNAPSHOT_H_

#include <vector>

#include "console/screen.h"

namespace zantoria::testing {

inline std::vector<Cell> Snapshot(const Screen& screen) {
  std::vector<Cell> all;
  all.reserve(static_cast<size_t>(kScreenRows) * kScreenColumns);
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::vector<Cell> cells = screen.SaveCells(row, 1, kScreenColumns);
    all.insert(all.end(), cells.begin(), cells.end());
  }
  return all;
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_SCREEN_SNAPSHOT_H_
