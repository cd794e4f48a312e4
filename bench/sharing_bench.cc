// The cost of sharing: one NextKey step plus the chained read of its
// record (310 bytes, as a BBS file record), on a file of 10,000 entries.
//   mode 0: not shared (no locks at all);
//   mode 1: shared on a network, each operation under its own temporary
//           read lock (lock the own slot, synchronise, unlock);
//   mode 2: shared, the station holding the read lock throughout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "isam/engine.h"

namespace zantoria {
namespace {

constexpr int kEntries = 10000;
constexpr int kRecordBytes = 310;

const std::string& Base() {
  static std::string base = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zantoria-share-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    std::string dir = made;
    // The path outlives the static string, which is destroyed before the
    // handler runs.
    static const std::string* const doomed = new std::string(made);
    std::atexit([] { std::filesystem::remove_all(*doomed); });
    std::string b = dir + "/ALLFILES";
    Engine e;
    e.EngineInit(NetworkType::kNone);
    KeySpec keys[1] = {KeySpec{15, 0}};
    (void)e.CreateIsamFile(b, 291, 1, keys);
    IsamFile* f = nullptr;
    (void)e.OpenIsamFile(f, b, OpenOptions{false, false, false, false});
    std::string rec(291, '\0');
    std::string data(kRecordBytes, 'd');
    for (int i = 0; i < kEntries; ++i) {
      int32_t ref = 0;
      (void)e.AddRecord(f, ref, rec.data());
      (void)e.WriteChainedRecord(f, ref, data.data(), kRecordBytes);
      char key[24];
      std::snprintf(key, sizeof key, "F%08d.ZIP", i);
      (void)e.AddKey(f, 1, ref, key);
    }
    (void)e.CloseIsamFile(f);
    return b;
  }();
  return base;
}

void BM_NextKeyAndChainedRead(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  Engine e;
  e.EngineInit(static_cast<NetworkType>(mode == 0 ? 0 : 2));
  IsamFile* f = nullptr;
  if (!e.OpenIsamFile(f, Base(), OpenOptions{false, false, false, mode != 0}).ok()) {
    state.SkipWithError("open failed");
    return;
  }
  if (mode == 2) (void)e.TakeReadLock(f);
  int32_t ref = 0;
  std::string key;
  char buf[512];
  for (auto _ : state) {
    if (!e.NextKey(f, 1, ref, key).ok()) {
      (void)e.NextKey(f, 1, ref, key);  // past the end: starts again
    }
    uint16_t length = sizeof buf;
    (void)e.ReadChainedRecord(f, ref, buf, length);
    if (!e.EngineOk() || length != kRecordBytes) {
      state.SkipWithError("read failed");
      break;
    }
  }
  if (mode == 2) (void)e.ReleaseLock(f);
  (void)e.CloseIsamFile(f);
}
BENCHMARK(BM_NextKeyAndChainedRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zantoria

BENCHMARK_MAIN();
