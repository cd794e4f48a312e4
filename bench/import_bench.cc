// import_bench: times `zantoria-db import` as a sysop runs it, from outside.
//
// Writes the files of the bench BBS (bench::BenchRecord: 200 areas, a third
// with an extended description) as JSON Lines, then imports them into a new
// database with the zantoria-db program, without the journal and with it,
// and reports for each run the wall-clock time, records per second, CPU
// time and the peak memory (maximum resident set) of the zantoria-db
// process. After the last run of each kind `zantoria-db check` must find
// nothing wrong.
//
//   import_bench [--records 100000,1000000] [--runs 3] [--journal-runs 1]
//                [--zantoria-db PATH] [--folder DIR]
//
// The records are written once per count into a temporary folder (or DIR);
// they, the database and the temporary folder are removed at the end
// unless ZANTORIA_BENCH_KEEP is set.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_bbs.h"
#include "tools/record_json.h"

namespace zantoria::bench {
namespace {

struct Options {
  std::vector<int> counts = {100000, 1000000};
  int runs = 3;
  int journal_runs = 1;
  std::string program = ZANTORIA_DB_PATH;
  std::string folder;
};

struct Measure {
  double wall_s = 0;
  double cpu_s = 0;
  double peak_mb = 0;
  int exit_code = -1;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: import_bench [--records N[,N...]] [--runs N] [--journal-runs N] [--zantoria-db PATH] "
               "[--folder DIR]\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) Usage();
    const std::string v = argv[++i];
    if (a == "--records") {
      o.counts.clear();
      for (size_t at = 0; at <= v.size();) {
        size_t comma = v.find(',', at);
        if (comma == std::string::npos) comma = v.size();
        o.counts.push_back(std::atoi(v.substr(at, comma - at).c_str()));
        if (o.counts.back() <= 0) Usage();
        at = comma + 1;
      }
    } else if (a == "--runs") {
      o.runs = std::atoi(v.c_str());
    } else if (a == "--journal-runs") {
      o.journal_runs = std::atoi(v.c_str());
    } else if (a == "--zantoria-db") {
      o.program = v;
    } else if (a == "--folder") {
      o.folder = v;
    } else {
      Usage();
    }
  }
  return o;
}

// Runs `args` with standard output to /dev/null and measures it.
Measure Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);  // else the child's freopen writes what is buffered once more
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    std::exit(1);
  }
  Measure m;
  m.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
  m.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

// Writes `count` records of the bench BBS to `path`; the number of bytes.
uint64_t WriteRecords(const std::string& path, int count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937 random(kBenchSeed);
  uint64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const std::string line = FileRecordToJsonLine(BenchRecord(random, i)) + "\n";
    out << line;
    bytes += line.size();
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return bytes;
}

void RemoveDatabase(const std::string& base) {
  for (const char* ext : {".DAT", ".IX", ".DIA"}) std::filesystem::remove(base + ext);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The runs of one kind on one record count; false when one failed.
bool Measure(const Options& o, const std::string& folder, const std::string& input, int count, bool journalled,
             int runs) {
  if (runs <= 0) return true;
  const std::string base = folder + "/ALLFILES";
  std::vector<double> walls, peaks;
  const char* kind = journalled ? "journalled" : "--no-journal";
  for (int r = 1; r <= runs; ++r) {
    RemoveDatabase(base);
    std::vector<std::string> args = {o.program, "import", base, input};
    if (!journalled) args.push_back("--no-journal");
    const struct Measure m = Run(args);
    if (m.exit_code != 0) {
      std::fprintf(stderr, "zantoria-db import ended with %d\n", m.exit_code);
      return false;
    }
    std::printf("import %9d records %-12s run %d: %7.2f s  %8.0f records/s  cpu %6.2f s  peak %6.1f MB\n", count,
                kind, r, m.wall_s, count / m.wall_s, m.cpu_s, m.peak_mb);
    std::fflush(stdout);
    walls.push_back(m.wall_s);
    peaks.push_back(m.peak_mb);
  }
  const double median = Median(walls);
  const double best = *std::min_element(walls.begin(), walls.end());
  std::printf(
      "import %9d records %-12s median %.2f s (%.0f records/s), min %.2f s (%.0f records/s), "
      "peak memory %.1f MB\n",
      count, kind, median, count / median, best, count / best, *std::max_element(peaks.begin(), peaks.end()));
  const struct Measure check = Run({o.program, "check", base});
  if (check.exit_code != 0) {
    std::fprintf(stderr, "zantoria-db check found problems after the import (%d)\n", check.exit_code);
    return false;
  }
  return true;
}

int Main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  const std::string folder = o.folder.empty() ? TemporaryFolder("zantoria-import-bench") : o.folder;
  const bool keep = std::getenv("ZANTORIA_BENCH_KEEP") != nullptr;
  bool ok = true;
  for (const int count : o.counts) {
    const std::string input = folder + "/records-" + std::to_string(count) + ".jsonl";
    const uint64_t bytes = WriteRecords(input, count);
    std::printf("%d records of the bench BBS: %.1f MB of JSON Lines\n", count, static_cast<double>(bytes) / 1e6);
    ok = ok && Measure(o, folder, input, count, /*journalled=*/false, o.runs);
    ok = ok && Measure(o, folder, input, count, /*journalled=*/true, o.journal_runs);
    if (!keep) std::filesystem::remove(input);
  }
  if (!keep) RemoveDatabase(folder + "/ALLFILES");
  if (keep) std::fprintf(stderr, "kept %s\n", folder.c_str());
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zantoria::bench

int main(int argc, char** argv) { return zantoria::bench::Main(argc, argv); }
