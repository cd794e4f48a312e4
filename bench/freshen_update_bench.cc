// freshen_update_bench: the database update a freshening run makes, timed
// alone. A freshening run finds the archived list's record by name in its
// area, reads it, and writes it back with the archive's size and the time
// of day (one change group of the journal, under the exclusive lock); this
// program makes that update --updates times on the bench BBS's database
// (bench_bbs.h), each on another record, and prints how long one update
// took: the median, the 90th percentile and the maximum.
//
// The database is opened as a run opens it: network type 0 or 2 (shared),
// journalled unless --no-journal. With TMPDIR on a network file system's
// mount the bench BBS is made there (scripts/gluster-test.sh --bench does
// so on a GlusterFS mount); --bbs FOLDER uses a kept one.
//
//   build/bench/freshen_update_bench [--files N] [--updates U]
//                                    [--network-type 0|2] [--no-journal]
//                                    [--bbs FOLDER]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_bbs.h"
#include "filedb/database_engine.h"
#include "filedb/file_database.h"
#include "filedb/file_record.h"
#include "filedb/lock_retry.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zantoria {
namespace {

const char kBase[] = "C:\\WC\\FILEDB\\ALLFILES";

struct Options {
  int files = 20000;
  int updates = 50;
  int network_type = 2;
  bool journal = true;
  std::string bbs;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "freshen_update_bench: %s\n", what.c_str());
  std::exit(1);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--files") {
      o.files = std::atoi(value().c_str());
    } else if (a == "--updates") {
      o.updates = std::atoi(value().c_str());
    } else if (a == "--network-type") {
      o.network_type = std::atoi(value().c_str());
    } else if (a == "--no-journal") {
      o.journal = false;
    } else if (a == "--bbs") {
      o.bbs = value();
    } else {
      Die("usage: freshen_update_bench [--files N] [--updates U] [--network-type 0|2] [--no-journal] "
          "[--bbs FOLDER]");
    }
  }
  if (o.files <= 0 || o.updates <= 0) Die("the numbers must be positive");
  if (o.network_type != 0 && o.network_type != 2) Die("--network-type is 0 or 2");
  return o;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string folder =
      options.bbs.empty() ? bench::MakeBbs(options.files, "zantoria-freshen-bench") : options.bbs;
  ::setenv("ZANTORIA_DRIVE_C", folder.c_str(), 1);

  // The names of the bench BBS's files, drawn as it drew them.
  std::mt19937 random(bench::kBenchSeed);
  std::vector<FileRecord> files;
  files.reserve(static_cast<size_t>(options.files));
  for (int i = 0; i < options.files; ++i) files.push_back(bench::BenchRecord(random, i));

  DatabaseEngine engine(nullptr, DosNameResolver());
  const EngineStart start = options.network_type == 2 ? engine.Start(2) : engine.StartAlone();
  if (start != EngineStart::kStarted) Die("the engine did not start");
  SystemClock clock;
  Random jitter(1);
  LockRetry retry(clock, jitter);
  FileDatabase db(engine, retry,
                  FileDatabase::Settings{kBase, static_cast<uint8_t>(options.network_type),
                                         static_cast<uint8_t>(options.journal ? 2 : 0), false, false, false});
  const auto opening = std::chrono::steady_clock::now();
  if (!db.OpenFileDatabase()) Die("the database did not open");
  const double open_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();

  std::vector<double> took;
  for (int u = 0; u < options.updates; ++u) {
    const FileRecord& file = files[static_cast<size_t>(u) * files.size() / static_cast<size_t>(options.updates)];
    const auto start = std::chrono::steady_clock::now();
    int32_t ref = 0;
    if (!db.FindFile(file.Name, file.Area, ref)) Die("not found: " + file.Name);
    RecordBuffer buffer{};
    db.ReadFileRecord(ref, buffer);
    if (!db.result().ok()) Die("not read: " + file.Name);
    FileRecord record = DecodeFileRecord(buffer);
    record.Size += 1;
    const std::array<uint8_t, kFixedPartSize> fixed = EncodeFixedPart(record);
    std::copy(fixed.begin(), fixed.end(), buffer.begin());
    if (!db.UpdateFileRecord(buffer, file.Name, file.Area) || db.result().code() != 0) {
      Die("the update of " + file.Name + " failed: " + std::to_string(db.result().code()));
    }
    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  db.CloseFileDatabase();
  engine.Stop();

  std::printf("freshening update, %d files, network type %d, %s, folder %s\n", options.files,
              options.network_type, options.journal ? "journalled" : "no journal", folder.c_str());
  std::printf(
      "  open %.1f ms; update (find, read, write back) over %d records: median %.2f ms, p90 %.2f ms, "
      "max %.2f ms\n",
      open_ms, options.updates, Percentile(took, 0.5), Percentile(took, 0.9),
      *std::max_element(took.begin(), took.end()));
  return 0;
}

}  // namespace
}  // namespace zantoria

int main(int argc, char** argv) { return zantoria::Main(argc, argv); }
