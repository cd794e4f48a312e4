// Walking a key of an open engine file from its first entry to its last.
#ifndef ZANTORIA_TESTS_SUPPORT_KEY_WALK_H_
#define ZANTORIA_TESTS_SUPPORT_KEY_WALK_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "isam/engine.h"

namespace zantoria::testing {

// Every entry of key `key` in order (key string and reference number), by
// NextKey from a reset cursor. The walk must end at the key's end: any
// other error fails the test.
inline std::vector<std::pair<std::string, int32_t>> WalkKey(Engine& engine, IsamFile* file, int key) {
  std::vector<std::pair<std::string, int32_t>> entries;
  EXPECT_TRUE(engine.ResetKeyCursor(file, key).ok()) << engine.EngineError();
  int32_t ref = 0;
  std::string s;
  for (;;) {
    if (!engine.NextKey(file, key, ref, s).ok()) break;
    entries.emplace_back(s, ref);
  }
  EXPECT_EQ(engine.EngineError(), isam_error::kEndOfKey) << "walking key " << key;
  return entries;
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_KEY_WALK_H_
