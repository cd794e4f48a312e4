// The area scan of a whole run, headless: 100,000 files in 200 areas (a
// third of them with extended descriptions), both lists written, nothing
// archived. Reports files per second and the peak memory, once with the
// database opened alone (network type 0) and once shared (2); and the same
// unshared run on 1,000,000 files in the same 200 areas, whose time should
// be ten times the 100,000-file run's and whose memory the same.
//
// Each database is built once per process, through the engine, in a child
// process: the bench process never holds the build's memory, so its peak
// RSS (the peak_rss_MB counter) is that of the runs. The 1,000,000-file
// database takes a minute or two to build; its build time is printed.
//
// With ZANTORIA_BENCH_KEEP set the generated BBS folders are kept and
// printed, so that the zantoria program can be measured on them as well:
//   cd <folder> && ZANTORIA_DRIVE_C=$PWD /usr/bin/time -v zantoria Files.cfg
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_bbs.h"
#include "driver/message_sink.h"
#include "driver/run.h"
#include "platform/clock.h"

namespace zantoria {
namespace {

constexpr int kSmallBbs = 100000;
constexpr int kLargeBbs = 1000000;

const std::string& Folder(int files) {
  if (files == kLargeBbs) {
    static const std::string large = bench::MakeBbs(kLargeBbs, "zantoria-scan-bench");
    return large;
  }
  static const std::string small = bench::MakeBbs(kSmallBbs, "zantoria-scan-bench");
  return small;
}

// Arguments: the network type, the entry style (0 long, 1 two-line) and
// the number of files.
void BM_AreaScan(benchmark::State& state) {
  const int files = static_cast<int>(state.range(2));
  const std::string& folder = Folder(files);
  ::setenv("ZANTORIA_DRIVE_C", folder.c_str(), 1);
  bench::WriteMakeWild(folder, static_cast<int>(state.range(0)));
  bench::WriteListConfig(folder, state.range(1) == 0 ? "L" : "2");
  std::filesystem::current_path(folder);
  int32_t listed = 0;
  for (auto _ : state) {
    RecordingSink sink;
    Run run({"Files.cfg"}, sink, DefaultClock(), true);
    if (run.Start() != 0 || run.state().database_error != 0) {
      state.SkipWithError("the run failed");
      return;
    }
    listed = run.state().listed_file_count;
  }
  state.SetItemsProcessed(state.iterations() * int64_t{files});
  state.counters["listed"] = listed;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_AreaScan)
    ->Args({0, 0, kSmallBbs})
    ->Args({2, 0, kSmallBbs})
    ->Args({0, 1, kSmallBbs})
    ->Args({2, 1, kSmallBbs})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
// The same unshared runs on ten times the files.
BENCHMARK(BM_AreaScan)
    ->Args({0, 0, kLargeBbs})
    ->Args({0, 1, kLargeBbs})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(10.0);

}  // namespace
}  // namespace zantoria

BENCHMARK_MAIN();
