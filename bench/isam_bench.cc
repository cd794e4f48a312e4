// Engine benchmarks: inserting 100,000 keys into an empty key, walking them
// in order, looking each one up, and reading 100,000 chained records of
// 310 bytes (a file record of the BBS database).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "isam/engine.h"

namespace zantoria {
namespace {

// Times the isam engine through its own calls, with each benchmark using its own Engine and the
// files living in one temporary folder. KeyOf and Order give filling and lookup the same keys in
// the same shuffled sequence. The insert benchmark makes a new file in every iteration, while the
// read benchmarks share data built once in a function-local static, since the library may call a
// benchmark function several times. The engine that fills such a file closes it before another
// opens it.
constexpr int kEntries = 100000;

// Zero padding to eight digits gives every index below kEntries a key of 14 characters and makes
// text order equal number order: 42 becomes F00000042X.ZIP.
std::string KeyOf(int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "F%08dX.ZIP", i);
  return buf;
}

// A folder for the benchmark files, removed at exit.
const std::string& Folder() {
  static std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zantoria-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so made points into a local string
    // and must be copied before the lambda returns.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    // The path outlives the static string, which is destroyed before the
    // handler runs.
    static const std::string* const doomed = new std::string(made);
    std::atexit([] { std::filesystem::remove_all(*doomed); });
    return std::string(made);
  }();
  return dir;
}

// The insertion order: a fixed shuffle of 0..kEntries-1.
const std::vector<int>& Order() {
  static std::vector<int> order = [] {
    std::vector<int> v(kEntries);
    for (int i = 0; i < kEntries; ++i) v[i] = i;
    // The constant seed repeats the same order from run to run, so timings of two runs compare
    // like with like.
    std::mt19937 rng(42);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }();
  return order;
}

void CreateKeyFile(Engine& e, const std::string& base) {
  KeySpec keys[1] = {KeySpec{15, 0}};
  (void)e.CreateIsamFile(base, 291, 1, keys);
}

void BM_AddKey(benchmark::State& state) {
  for (auto _ : state) {
    // Creating, opening and closing the file are kept out of the measured time.
    state.PauseTiming();
    Engine e;
    e.EngineInit(NetworkType::kNone);
    std::string base = Folder() + "/ADD";
    CreateKeyFile(e, base);
    IsamFile* f = nullptr;
    (void)e.OpenIsamFile(f, base, OpenOptions{false, false, false, false});
    state.ResumeTiming();
    // The reference stored with a key is its index plus one, so references run from 1 to 100,000.
    for (int i : Order()) (void)e.AddKey(f, 1, i + 1, KeyOf(i));
    state.PauseTiming();
    if (!e.EngineOk()) state.SkipWithError("AddKey failed");
    (void)e.CloseIsamFile(f);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_AddKey)->Unit(benchmark::kMillisecond);

// A file holding the 100,000 entries, made once.
std::string FilledKeyFile() {
  // The first caller pays for the filling, before its timed loop starts; later calls only return
  // the path.
  static std::string base = [] {
    std::string b = Folder() + "/FULL";
    Engine e;
    e.EngineInit(NetworkType::kNone);
    CreateKeyFile(e, b);
    IsamFile* f = nullptr;
    (void)e.OpenIsamFile(f, b, OpenOptions{false, false, false, false});
    for (int i : Order()) (void)e.AddKey(f, 1, i + 1, KeyOf(i));
    (void)e.CloseIsamFile(f);
    return b;
  }();
  return base;
}

void BM_NextKeyWalk(benchmark::State& state) {
  std::string base = FilledKeyFile();
  Engine e;
  e.EngineInit(NetworkType::kNone);
  IsamFile* f = nullptr;
  (void)e.OpenIsamFile(f, base, OpenOptions{true, false, false, false});
  std::string key;
  key.reserve(40);
  for (auto _ : state) {
    (void)e.ResetKeyCursor(f, 1);
    int32_t ref = 0;
    int n = 0;
    for (;;) {
      // The end of the keys and a failure both leave the loop here; the count below tells a full
      // walk from one cut short.
      if (!e.NextKey(f, 1, ref, key).ok()) break;
      ++n;
    }
    if (n != kEntries) state.SkipWithError("walk incomplete");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  (void)e.CloseIsamFile(f);
}
BENCHMARK(BM_NextKeyWalk)->Unit(benchmark::kMillisecond);

void BM_FindKey(benchmark::State& state) {
  std::string base = FilledKeyFile();
  Engine e;
  e.EngineInit(NetworkType::kNone);
  IsamFile* f = nullptr;
  (void)e.OpenIsamFile(f, base, OpenOptions{true, false, false, false});
  std::vector<std::string> keys;
  // The key texts are built beforehand so that formatting them is not timed with the lookups.
  for (int i : Order()) keys.push_back(KeyOf(i));
  for (auto _ : state) {
    int32_t ref = 0;
    for (const std::string& k : keys) (void)e.FindKey(f, 1, ref, k);
    if (!e.EngineOk()) state.SkipWithError("FindKey failed");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  (void)e.CloseIsamFile(f);
}
BENCHMARK(BM_FindKey)->Unit(benchmark::kMillisecond);

void BM_ReadChainedRecord(benchmark::State& state) {
  static std::string base = [] {
    std::string b = Folder() + "/RECS";
    Engine e;
    e.EngineInit(NetworkType::kNone);
    (void)e.CreateIsamFile(b, 291, 0, {});
    IsamFile* f = nullptr;
    (void)e.OpenIsamFile(f, b, OpenOptions{false, false, false, false});
    // A record of 310 bytes does not fit in one slot of 291, so it takes a main slot and one
    // continuation.
    std::string rec(310, 'r'), slot(291, '\0');
    for (int i = 0; i < kEntries; ++i) {
      int32_t ref = 0;
      (void)e.AddRecord(f, ref, slot.data());
      (void)e.WriteChainedRecord(f, ref, rec.data(), 310);
    }
    (void)e.CloseIsamFile(f);
    return b;
  }();
  Engine e;
  e.EngineInit(NetworkType::kNone);
  e.AllocRecordBuffer(512);
  IsamFile* f = nullptr;
  (void)e.OpenIsamFile(f, base, OpenOptions{true, false, false, false});
  std::string buf(1511, '\0');
  for (auto _ : state) {
    // Main slots are 1, 3, 5, ...: each record's continuation follows it.
    for (int i = 0; i < kEntries; ++i) {
      // The call replaces len with the length it read, so the buffer's full size has to be set
      // again for each record; for i = 2 the reference is 5.
      uint16_t len = 1511;
      (void)e.ReadChainedRecord(f, 2 * i + 1, buf.data(), len);
      if (len != 310) {
        state.SkipWithError("short record");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  (void)e.CloseIsamFile(f);
}
BENCHMARK(BM_ReadChainedRecord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zantoria

BENCHMARK_MAIN();
