// A list run beside a BBS node that uploads: how long the node waits for
// the exclusive lock while the run's area scan reads the shared database
// (network type 2), and how fast the scan is with and without the node.
//
// The bench BBS (bench_bbs.h, 1,000,000 files by default) is built once;
// with ZANTORIA_BENCH_KEEP set it is kept and printed, and --bbs FOLDER
// runs on a kept one (each run with the writer adds its files to it).
// Then, --runs times each:
//   - the area scan alone: the real Run, headless, both lists;
//   - the same scan while a child process, a node with its own engine,
//     every --interval-ms takes the exclusive lock, adds one file record
//     with its four keys and releases the lock, noting how long it waited
//     from the call until it held the lock.
// It prints the scan's files per second (median of the runs), the
// writer's wait (median, 99th percentile, maximum over all its writes),
// the time it held the lock, and the number of writes. After each run
// with the writer the ASCII list is checked: every file that existed
// before the run is listed exactly once, in its area, and a file the node
// added at most once; the bench fails otherwise.
//
// With --type-0 each run also times the scan alone with network type 0
// (the database opened unshared), and prints how many times longer the
// shared scan takes. With --writer-root the node opens the database
// through the folder of the BBS's name in DIR: the same BBS seen through
// another mount of a network file system, as a node on another machine
// sees it.
//
//   build/bench/writer_wait_bench [--files N] [--runs R] [--interval-ms M]
//                                 [--bbs FOLDER] [--writer-root DIR]
//                                 [--type-0]
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_bbs.h"
#include "driver/message_sink.h"
#include "driver/run.h"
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
  int files = 1000000;
  int runs = 3;
  int interval_ms = 50;
  std::string bbs;
  std::string writer_root;  // where the node sees the BBS's folder (another mount)
  bool type_0 = false;      // also the scan alone with network type 0
};

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "writer_wait_bench: %s\n", what.c_str());
  std::exit(1);
}

// "area name" of a file, as the check compares them.
std::string FileId(int area, const std::string& name) { return std::to_string(area) + " " + name; }

// Every file of the database, read through an engine of its own with
// nothing else running.
std::vector<std::string> ExistingFiles() {
  DatabaseEngine database_engine(nullptr, DosNameResolver());
  if (database_engine.StartAlone() != EngineStart::kStarted) Die("the engine did not start");
  Engine& engine = database_engine.engine();
  IsamFile* f = nullptr;
  if (!engine.OpenIsamFile(f, kBase, OpenOptions{true, false, false, false}).ok())
    Die("the database did not open: " + std::to_string(engine.EngineError()));
  std::vector<std::string> out;
  RecordBuffer buffer{};
  int32_t ref = 0;
  std::string key;
  for (;;) {
    if (!engine.NextKey(f, 1, ref, key).ok()) break;
    uint16_t length = kRecordBufferSize;
    if (!engine.ReadChainedRecord(f, ref, buffer.data(), length).ok()) Die("a record could not be read");
    const FileRecord r = DecodeFileRecord(buffer);
    out.push_back(FileId(r.Area, r.Name));
  }
  if (engine.EngineError() != isam_error::kEndOfKey) Die("the key could not be walked");
  (void)engine.CloseIsamFile(f);
  engine.EngineDone();
  std::sort(out.begin(), out.end());
  return out;
}

// The files of the ASCII list: an entry line starts with the file's name
// in column 1; each area starts with its title ("File Area N") between
// rules of '='.
std::vector<std::string> ListedFiles(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("no list " + path);
  std::vector<std::string> out;
  std::string line;
  int area = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ' ' || line[0] == '-') continue;
    if (line[0] == '=') {
      const size_t at = line.find("File Area ");
      if (at != std::string::npos) area = std::atoi(line.c_str() + at + 10);
      continue;
    }
    out.push_back(FileId(area, line.substr(0, line.find(' '))));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every file that existed before the run listed once; a file added during
// the run at most once; nothing else. Returns the problems found.
std::vector<std::string> CheckList(const std::vector<std::string>& before, std::vector<std::string> added,
                                   const std::vector<std::string>& listed) {
  std::vector<std::string> problems;
  std::sort(added.begin(), added.end());
  size_t b = 0;
  for (size_t i = 0; i < listed.size();) {
    size_t j = i;
    while (j < listed.size() && listed[j] == listed[i]) ++j;
    const size_t times = j - i;
    while (b < before.size() && before[b] < listed[i]) problems.push_back("not listed: " + before[b++]);
    const bool existed = b < before.size() && before[b] == listed[i];
    if (existed) ++b;
    if (!existed && !std::binary_search(added.begin(), added.end(), listed[i])) {
      problems.push_back("listed but never in the database: " + listed[i]);
    } else if (times > 1) {
      problems.push_back("listed " + std::to_string(times) + " times: " + listed[i]);
    }
    i = j;
  }
  while (b < before.size()) problems.push_back("not listed: " + before[b++]);
  return problems;
}

// One write of the node.
struct Write {
  double wait_ms = 0;  // from the lock call until the lock was held
  double hold_ms = 0;  // from then until the lock was released
  bool added = false;
  std::string id;  // FileId of the file added
};

// The node, in the child process: waits for 'g' on `command`, then writes
// every `interval_ms` until 's' comes, then sends its writes on `report`,
// one line each: wait, hold, added (0/1), area, name.
[[noreturn]] void WriterMain(int command, int report, int interval_ms, int first_number,
                             const std::string& writer_bbs) {
  if (!writer_bbs.empty()) ::setenv("ZANTORIA_DRIVE_C", writer_bbs.c_str(), 1);
  DatabaseEngine engine(nullptr, DosNameResolver());
  if (engine.Start(2) != EngineStart::kStarted) Die("writer: no engine");
  SystemClock clock;
  Random random(static_cast<uint32_t>(first_number) + 1);
  LockRetry retry(clock, random);
  FileDatabase db(engine, retry, FileDatabase::Settings{kBase, 2, 0, false, false, false});
  if (!db.OpenFileDatabase()) Die("writer: the database did not open");
  char c = 0;
  if (::write(report, "r", 1) != 1 || ::read(command, &c, 1) != 1 || c != 'g') Die("writer: no start");
  std::mt19937 pick(static_cast<unsigned>(first_number));
  std::vector<Write> writes;
  auto next = std::chrono::steady_clock::now();
  for (int n = first_number;; ++n) {
    std::this_thread::sleep_until(next);
    next += std::chrono::milliseconds(interval_ms);
    pollfd p{command, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) break;
    FileRecord r;
    r.Area = static_cast<uint16_t>(1 + pick() % bench::kAreas);
    char name[16];
    std::snprintf(name, sizeof name, "U%07d.ZIP", n);
    r.Name = name;
    r.Size = 12345;
    r.UploadDate = 12000;
    r.UploadTime = 3600;
    r.Description = "uploaded while the list run scans";
    const std::string bytes = EncodeFileRecord(r);
    Write w;
    w.id = FileId(r.Area, r.Name);
    const double t0 = Seconds();
    db.LockFileDatabase();
    const double t1 = Seconds();
    if (db.holds_lock() && db.result().ok()) {
      int32_t ref = 0;
      w.added = db.AddFileRecord(bytes, ref);
    }
    db.UnlockFileDatabase();
    w.wait_ms = (t1 - t0) * 1e3;
    w.hold_ms = (Seconds() - t1) * 1e3;
    writes.push_back(w);
  }
  db.CloseFileDatabase();
  std::string text;
  for (const Write& w : writes) {
    char line[128];
    std::snprintf(line, sizeof line, "%.4f %.4f %d %s\n", w.wait_ms, w.hold_ms, w.added ? 1 : 0, w.id.c_str());
    text += line;
  }
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(report, text.data() + done, text.size() - done);
    if (n <= 0) Die("writer: report");
    done += static_cast<size_t>(n);
  }
  ::_exit(0);
}

struct RunResult {
  double seconds = 0;
  int32_t listed = 0;
};

RunResult ScanOnce() {
  RecordingSink sink;
  Run run({"Files.cfg"}, sink, DefaultClock(), true);
  const double start = Seconds();
  const int code = run.Start();
  const double seconds = Seconds() - start;
  if (code != 0 || run.state().database_error != 0) {
    Die("the run failed: exit " + std::to_string(code) + ", database error " +
        std::to_string(run.state().database_error));
  }
  return {seconds, run.state().listed_file_count};
}

// A scan with the node writing beside it; the node's writes are appended
// to `writes`.
RunResult ScanWithWriter(const Options& options, const std::string& folder, int first_number,
                         std::vector<Write>* writes) {
  int command[2], report[2];
  if (::pipe(command) != 0 || ::pipe(report) != 0) Die("pipe");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    ::close(command[1]);
    ::close(report[0]);
    const std::string writer_bbs =
        options.writer_root.empty()
            ? std::string()
            : options.writer_root + "/" + std::filesystem::path(folder).filename().string();
    WriterMain(command[0], report[1], options.interval_ms, first_number, writer_bbs);
  }
  ::close(command[0]);
  ::close(report[1]);
  char c = 0;
  if (::read(report[0], &c, 1) != 1 || c != 'r') Die("the writer did not start");
  if (::write(command[1], "g", 1) != 1) Die("go");
  const RunResult result = ScanOnce();
  if (::write(command[1], "s", 1) != 1) Die("stop");
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Die("the writer failed");
  ::close(command[1]);
  ::close(report[0]);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    Write w;
    int added = 0, area = 0;
    char name[32] = {};
    if (std::sscanf(line.c_str(), "%lf %lf %d %d %31s", &w.wait_ms, &w.hold_ms, &added, &area, name) != 5) {
      Die("bad report line: " + line);
    }
    w.added = added != 0;
    w.id = FileId(area, name);
    writes->push_back(w);
  }
  return result;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size()) + 0.999999);
  i = std::clamp<size_t>(i, 1, v.size());
  return v[i - 1];
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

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
    } else if (a == "--runs") {
      o.runs = std::atoi(value().c_str());
    } else if (a == "--interval-ms") {
      o.interval_ms = std::atoi(value().c_str());
    } else if (a == "--bbs") {
      o.bbs = value();
    } else if (a == "--writer-root") {
      o.writer_root = value();
    } else if (a == "--type-0") {
      o.type_0 = true;
    } else {
      Die("usage: writer_wait_bench [--files N] [--runs R] [--interval-ms M] [--bbs FOLDER] "
          "[--writer-root DIR] [--type-0]");
    }
  }
  if (o.files <= 0 || o.runs <= 0 || o.interval_ms <= 0) Die("the numbers must be positive");
  return o;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string folder =
      options.bbs.empty() ? bench::MakeBbs(options.files, "zantoria-writer-bench") : options.bbs;
  ::setenv("ZANTORIA_DRIVE_C", folder.c_str(), 1);
  bench::WriteMakeWild(folder, 2);
  bench::WriteListConfig(folder, "L");
  std::filesystem::current_path(folder);

  std::vector<double> alone, alone_type_0, shared;
  std::vector<Write> writes;
  int32_t files = 0;
  bool exact = true;
  int number =
      static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count() / 1000000 % 1000) * 10000;
  for (int run = 0; run < options.runs; ++run) {
    if (options.type_0) {
      bench::WriteMakeWild(folder, 0);
      const RunResult a0 = ScanOnce();
      bench::WriteMakeWild(folder, 2);
      alone_type_0.push_back(a0.listed / a0.seconds);
      std::fprintf(stderr, "run %d alone, network type 0: %d files in %.3f s\n", run + 1, a0.listed, a0.seconds);
    }
    const RunResult a = ScanOnce();
    alone.push_back(a.listed / a.seconds);
    files = a.listed;
    std::fprintf(stderr, "run %d alone: %d files in %.3f s\n", run + 1, a.listed, a.seconds);

    const std::vector<std::string> before = ExistingFiles();
    std::vector<Write> these;
    const RunResult s = ScanWithWriter(options, folder, number, &these);
    number += static_cast<int>(these.size()) + 1;
    shared.push_back(s.listed / s.seconds);
    std::vector<std::string> added;
    for (const Write& w : these) {
      if (w.added) added.push_back(w.id);
    }
    const std::vector<std::string> problems = CheckList(before, added, ListedFiles(folder + "/FILES.TXT"));
    std::fprintf(stderr, "run %d with the writer: %d files in %.3f s, %zu writes, list %s\n", run + 1, s.listed,
                 s.seconds, these.size(), problems.empty() ? "exact" : "NOT EXACT");
    for (size_t i = 0; i < problems.size() && i < 20; ++i) std::fprintf(stderr, "  %s\n", problems[i].c_str());
    if (!problems.empty()) exact = false;
    writes.insert(writes.end(), these.begin(), these.end());
  }

  std::vector<double> waits, holds;
  int failed = 0;
  for (const Write& w : writes) {
    waits.push_back(w.wait_ms);
    holds.push_back(w.hold_ms);
    if (!w.added) ++failed;
  }
  std::printf("files                  %d (network type 2, long entries, both lists)\n", files);
  if (options.type_0) {
    std::printf("scan alone, type 0     %.0f files/s (median of %d)\n", Median(alone_type_0), options.runs);
  }
  std::printf("scan alone             %.0f files/s (median of %d)\n", Median(alone), options.runs);
  if (options.type_0) {
    std::printf("type 2 time / type 0   %.2f\n", Median(alone_type_0) / Median(alone));
  }
  std::printf("scan with the writer   %.0f files/s (median of %d)\n", Median(shared), options.runs);
  std::printf("writes                 %zu, one every %d ms (%d failed)\n", writes.size(), options.interval_ms,
              failed);
  std::printf("writer's wait          median %.2f ms, p99 %.2f ms, max %.2f ms\n", Median(waits),
              Percentile(waits, 0.99), Percentile(waits, 1.0));
  std::printf("lock held per write    median %.2f ms, max %.2f ms\n", Median(holds), Percentile(holds, 1.0));
  std::printf("lists                  %s\n", exact ? "exact" : "NOT EXACT");
  return exact && failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zantoria

int main(int argc, char** argv) { return zantoria::Main(argc, argv); }
