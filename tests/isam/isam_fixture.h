// Shared set-up of the engine tests: an initialised engine over a fault-
// injecting file layer in a temporary folder, and readers of raw file bytes.
#ifndef ZANTORIA_TESTS_ISAM_ISAM_FIXTURE_H_
#define ZANTORIA_TESTS_ISAM_ISAM_FIXTURE_H_

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "isam/engine_impl.h"
#include "isam/page.h"
#include "support/fault_file_io.h"
#include "support/key_walk.h"
#include "support/temp_dir.h"

namespace zantoria::testing {

// The key table of the BBS file database: lengths 15, 15, 12, 30.
inline std::array<KeySpec, 10> BbsKeys() {
  return {KeySpec{15, 0}, KeySpec{15, 0}, KeySpec{12, 1}, KeySpec{30, 1}};
}

inline int32_t I32At(const std::string& bytes, size_t offset) {
  return GetI32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}
inline uint16_t U16At(const std::string& bytes, size_t offset) {
  return GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

class IsamTest : public ::testing::Test {
 protected:
  IsamTest() : engine_(MakeOptions()) { engine_.EngineInit(NetworkType::kNone); }
  ~IsamTest() override {
    if (file_ != nullptr) (void)engine_.CloseIsamFile(file_);
  }

  Engine::Options MakeOptions() {
    Engine::Options o;
    o.io = &io_;
    return o;
  }

  std::string Base(const std::string& name = "TEST") const { return dir_.Join(name); }
  std::string Bytes(const std::string& file) const { return ReadFileBytes(dir_.Join(file)).value_or(""); }

  // Creates and opens a file with one key of `length`.
  void CreateOneKey(int length, bool duplicates, bool journalled = false, int32_t record_length = 40) {
    KeySpec keys[1] = {KeySpec{static_cast<uint8_t>(length), static_cast<uint8_t>(duplicates)}};
    ASSERT_TRUE(engine_.CreateIsamFile(Base(), record_length, 1, keys).ok()) << engine_.EngineError();
    Open(journalled);
  }
  void Open(bool journalled = false) {
    ASSERT_TRUE(engine_.OpenIsamFile(file_, Base(), OpenOptions{false, false, journalled, false}).ok())
        << engine_.EngineError();
  }
  void Reopen(bool journalled = false) {
    ASSERT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    Open(journalled);
  }

  // The key string of entry number `i` in the tests' usual numbering.
  static std::string Key(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%06d", i);
    return buf;
  }

  void Add(int key, int32_t ref, const std::string& s) {
    ASSERT_TRUE(engine_.AddKey(file_, key, ref, s).ok()) << engine_.EngineError() << " adding " << s;
  }
  void Del(int key, int32_t ref, const std::string& s) {
    ASSERT_TRUE(engine_.DeleteKey(file_, key, ref, s).ok()) << engine_.EngineError() << " deleting " << s;
  }

  // Every entry of a key in order, by NextKey from the start.
  std::vector<std::pair<std::string, int32_t>> Walk(int key) { return WalkKey(engine_, file_, key); }

  // A page of key `k` as written on disk (file closed or flushed).
  Page DiskPage(int k, int32_t page) {
    std::string ix = Bytes("TEST.IX");
    KeyDescriptor d = file_->desc[k];
    Page p;
    size_t off = static_cast<size_t>(page) * file_->row_size + d.key_offset;
    EXPECT_LE(off + d.size, ix.size());
    if (off + d.size <= ix.size()) {
      UnpackPage(reinterpret_cast<const uint8_t*>(ix.data()) + off, d.key_length, &p);
    }
    return p;
  }

  TempDir dir_;
  FaultFileIo io_;
  Engine engine_;
  IsamFile* file_ = nullptr;
};

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_ISAM_ISAM_FIXTURE_H_
