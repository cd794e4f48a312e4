// The engine against SQLite on the same data, in one process.
//
// The files of the bench BBS (bench::BenchRecord, 1,000,000 by default) are
// loaded into an ALLFILES database through the engine (the bulk tool's
// engine options) and into an SQLite table with the record's fields as
// columns, a unique index on (area, name) as key 1 and an index on (area,
// upload date, upload time) as key 3; SQLite otherwise at its defaults,
// with the WAL journal and synchronous=NORMAL. Then, --runs times each:
//   - the walk of key 1 in order, reading and decoding every record;
//   - 100,000 lookups of a random file by (area, name), reading it;
//   - 100,000 new files added with all their keys (the engine's bulk
//     configuration without journal; SQLite in one transaction).
// The engine is measured as the list run starts it (8 index pages, 4 MiB
// data cache) and as the bulk tool does (a 40 MiB heap of index pages,
// 8 MiB data cache), on a file opened for this station alone.
//
// It prints operations per second (median of the runs and the fastest
// run) and the ratios engine/SQLite beside the goals; details of each run
// (user and system time, read and write system calls) go to standard
// error. The walks must see every record once, in key order, with the
// fields stored; a sample of the records is compared field by field on
// both sides. Exit code 1 when any of that fails, 0 otherwise (whether or
// not the goals are met).
//
//   build/bench/sqlite_bench [--files N] [--runs R]
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench_bbs.h"
#include "filedb/database_engine.h"
#include "filedb/file_database.h"
#include "filedb/file_record.h"
#include "isam/engine.h"

namespace zantoria {
namespace {

constexpr int kLookups = 100000;
constexpr int kInserts = 100000;
constexpr int kLoadChunk = 10000;
constexpr int kSamples = 1000;

struct Options {
  int files = 1000000;
  int runs = 3;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "sqlite_bench: %s\n", what.c_str());
  std::exit(1);
}

// --- Measuring ---------------------------------------------------------------

// The process's clocks and system calls at one moment.
struct Usage {
  double wall = 0, user = 0, system = 0;
  uint64_t reads = 0, writes = 0;  // read and write system calls
};

Usage Now() {
  Usage u;
  u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  u.user = static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_utime.tv_usec) * 1e-6;
  u.system = static_cast<double>(r.ru_stime.tv_sec) + static_cast<double>(r.ru_stime.tv_usec) * 1e-6;
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "syscr:") u.reads = value;
    if (name == "syscw:") u.writes = value;
  }
  return u;
}

// The runs of one measurement: operations per second of each.
class Figure {
 public:
  // Notes a run of `ops` operations that began at `start`; its details go
  // to standard error.
  void Add(const char* what, int run, int64_t ops, const Usage& start) {
    const Usage end = Now();
    const double seconds = end.wall - start.wall;
    const double n = static_cast<double>(ops);
    per_second_.push_back(n / seconds);
    std::fprintf(
        stderr,
        "run %d, %-28s %8" PRId64 " in %6.3f s: user %.2f s, system %.2f s, %.2f reads and %.2f writes each\n",
        run, what, ops, seconds, end.user - start.user, end.system - start.system,
        static_cast<double>(end.reads - start.reads) / n, static_cast<double>(end.writes - start.writes) / n);
  }
  bool empty() const { return per_second_.empty(); }
  double Median() const {
    std::vector<double> v = per_second_;
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const size_t middle = v.size() / 2;
    return v.size() % 2 == 1 ? v[middle] : (v[middle - 1] + v[middle]) / 2;
  }
  double Best() const {
    return per_second_.empty() ? 0 : *std::max_element(per_second_.begin(), per_second_.end());
  }

 private:
  std::vector<double> per_second_;
};

// 1234567.8 as "1,234,568".
std::string Thousands(double value) {
  std::string digits = std::to_string(static_cast<int64_t>(value + 0.5));
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// --- What the databases give back --------------------------------------------

// A sum over the fields of a record, cheap enough for every record of a
// walk: a record missing, twice, or with a field read wrongly changes it.
uint64_t Fingerprint(const FileRecord& r) {
  const uint64_t name_end = r.Name.empty() ? 0 : static_cast<uint8_t>(r.Name.back());
  return static_cast<uint64_t>(static_cast<uint32_t>(r.Size)) * 3 + uint64_t{r.UploadDate} * 5 +
         static_cast<uint64_t>(static_cast<uint32_t>(r.UploadTime)) * 7 + uint64_t{r.Downloads} * 11 +
         uint64_t{r.Area} * 13 + r.Description.size() * 17 + r.ExtDesc.size() * 19 + r.Name.size() * 23 +
         name_end * 29 + uint64_t{r.LastDownloadDate} * 31 + uint64_t{r.Flags} * 37;
}

bool SameFields(const FileRecord& a, const FileRecord& b) {
  return a.Status == b.Status && a.Size == b.Size && a.Name == b.Name && a.Password == b.Password &&
         a.UploadDate == b.UploadDate && a.UploadTime == b.UploadTime &&
         a.LastDownloadDate == b.LastDownloadDate && a.Key4Text == b.Key4Text && a.Key4Number == b.Key4Number &&
         a.Description == b.Description && a.ExtDescLength == b.ExtDescLength && a.Flags == b.Flags &&
         a.Downloads == b.Downloads && a.Area == b.Area && a.ExtDesc == b.ExtDesc;
}

// What a walk saw: how many records, the sum of their fingerprints, and
// whether they came in the order of key 1 (area, then name).
struct Tally {
  int64_t records = 0;
  uint64_t sum = 0;
  bool ordered = true;
  uint16_t last_area = 0;
  std::string last_name;

  void Add(const FileRecord& r) {
    if (records > 0 && (r.Area < last_area || (r.Area == last_area && r.Name <= last_name))) ordered = false;
    last_area = r.Area;
    last_name = r.Name;
    ++records;
    sum += Fingerprint(r);
  }
};

// The file a lookup asks for.
struct Probe {
  uint16_t area = 0;
  std::string name;
};

// --- The engine --------------------------------------------------------------

// The engine in one of its two configurations with the database open for
// this station alone; the engine closes the file when it goes.
class EngineFiles {
 public:
  EngineFiles(const std::string& base, bool bulk, bool create = false)
      : database_engine_(nullptr, NameResolver(),
                         bulk ? DatabaseEngine::Work::kBulk : DatabaseEngine::Work::kList),
        engine_(database_engine_.engine()) {
    if (database_engine_.StartAlone() != EngineStart::kStarted) {
      Die("engine: no start: error " + std::to_string(engine_.EngineError()));
    }
    if (create && !CreateFileDatabase(database_engine_, base).ok()) Check("create the database");
    (void)engine_.OpenIsamFile(f_, base, OpenOptions{});
    Check("open the database");
  }

  void Check(const char* what) const {
    if (!engine_.EngineOk())
      Die(std::string("engine: ") + what + ": error " + std::to_string(engine_.EngineError()));
  }

  // Adds the record with its four keys, as the BBS does.
  void Add(const FileRecord& r) {
    const std::string bytes = EncodeFileRecord(r);
    int32_t ref = 0;
    (void)engine_.AddChainedRecord(f_, bytes.data(), static_cast<uint16_t>(bytes.size()), ref);
    for (int k = 1; k <= 4; ++k) (void)engine_.AddKey(f_, k, ref, FileKey(r, k));
    Check("add a record");
  }

  // Walks key 1 from its first entry, reading and decoding every record.
  Tally Walk() {
    Tally tally;
    FileRecord r;
    RecordBuffer buffer;
    int32_t ref = 0;
    std::string key;
    (void)engine_.ResetKeyCursor(f_, 1);
    for (;;) {
      if (!engine_.NextKey(f_, 1, ref, key).ok()) break;
      Read(ref, buffer, r);
      tally.Add(r);
    }
    if (engine_.EngineError() != isam_error::kEndOfKey) Check("walk key 1");
    return tally;
  }

  // Finds the file by key 1 (area, name) and reads it into `r`; false when
  // there is no such file.
  bool Find(const Probe& p, FileRecord& r) {
    probe_.Area = p.area;
    probe_.Name = p.name;
    int32_t ref = 0;
    if (!engine_.FindKey(f_, 1, ref, FileKey(probe_, FileKeyId::kAreaName)).ok()) return false;
    RecordBuffer buffer;
    Read(ref, buffer, r);
    return true;
  }

  int32_t Count(int key) { return engine_.CountKeyEntries(f_, key); }
  // Closes the file: every page and header written back.
  void Close() {
    (void)engine_.CloseIsamFile(f_);
    Check("close the database");
  }
  int pages() const { return engine_.page_stack_size(); }
  uint64_t page_reads() const { return engine_.page_reads(); }

 private:
  void Read(int32_t ref, RecordBuffer& buffer, FileRecord& r) {
    uint16_t length = kRecordBufferSize;
    (void)engine_.ReadChainedRecord(f_, ref, buffer.data(), length);
    Check("read a record");
    DecodeFileRecordInto(std::span<const uint8_t>(buffer.data(), length), r);
  }

  DatabaseEngine database_engine_;
  Engine& engine_;
  IsamFile* f_ = nullptr;
  FileRecord probe_;
};

// --- SQLite ------------------------------------------------------------------

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// The columns in the order the statements bind and read them.
const char kColumns[] =
    "area, name, size, upload_date, upload_time, last_download_date, downloads, flags, status, password, "
    "key4_text, key4_number, description, ext_desc";

// The file table of SQLite, its indexes and prepared statements.
class SqliteFiles {
 public:
  explicit SqliteFiles(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) Check(rc, "open");
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(
        std::string("CREATE TABLE files(area INTEGER, name TEXT, size INTEGER, upload_date INTEGER, "
                    "upload_time INTEGER, last_download_date INTEGER, downloads INTEGER, flags INTEGER, "
                    "status INTEGER, password TEXT, key4_text TEXT, key4_number INTEGER, description TEXT, "
                    "ext_desc TEXT)"));
    Exec("CREATE UNIQUE INDEX files_key1 ON files(area, name)");
    Exec("CREATE INDEX files_key3 ON files(area, upload_date, upload_time)");
    insert_ = Prepare(std::string("INSERT INTO files(") + kColumns + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const std::string walk = std::string("SELECT ") + kColumns + " FROM files ORDER BY area, name";
    const std::string find = std::string("SELECT ") + kColumns + " FROM files WHERE area=?1 AND name=?2";
    RequireKey1(walk);
    RequireKey1(find);
    walk_ = Prepare(walk);
    find_ = Prepare(find);
  }

  void Exec(const std::string& sql) {
    Check(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), sql);
  }

  void Insert(const FileRecord& r) {
    sqlite3_stmt* s = insert_.get();
    sqlite3_bind_int(s, 1, r.Area);
    BindText(s, 2, r.Name);
    sqlite3_bind_int(s, 3, r.Size);
    sqlite3_bind_int(s, 4, r.UploadDate);
    sqlite3_bind_int(s, 5, r.UploadTime);
    sqlite3_bind_int(s, 6, r.LastDownloadDate);
    sqlite3_bind_int(s, 7, r.Downloads);
    sqlite3_bind_int(s, 8, r.Flags);
    sqlite3_bind_int(s, 9, r.Status);
    BindText(s, 10, r.Password);
    BindText(s, 11, r.Key4Text);
    sqlite3_bind_int(s, 12, r.Key4Number);
    BindText(s, 13, r.Description);
    BindText(s, 14, r.ExtDesc);
    Check(sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_.get()), "insert");
    sqlite3_reset(s);
  }

  // The walk in key-1 order (through the index files_key1).
  Tally Walk() {
    Tally tally;
    FileRecord r;
    sqlite3_stmt* s = walk_.get();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      Columns(s, r);
      tally.Add(r);
    }
    Check(rc == SQLITE_DONE ? SQLITE_OK : rc, "walk");
    sqlite3_reset(s);
    return tally;
  }

  bool Find(const Probe& p, FileRecord& r) {
    sqlite3_stmt* s = find_.get();
    sqlite3_bind_int(s, 1, p.area);
    BindText(s, 2, p.name);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) Columns(s, r);
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Check(rc, "find");
    return rc == SQLITE_ROW;
  }

  int64_t Count() {
    Statement s = Prepare("SELECT count(*) FROM files");
    if (sqlite3_step(s.get()) != SQLITE_ROW) Check(sqlite3_errcode(db_.get()), "count");
    return sqlite3_column_int64(s.get(), 0);
  }

 private:
  void Check(int rc, const std::string& what) const {
    if (rc != SQLITE_OK) Die("SQLite: " + what + ": " + sqlite3_errmsg(db_.get()));
  }

  Statement Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &s, nullptr), sql);
    return Statement(s);
  }

  // The plan of `sql` must use the index of key 1 and sort nothing.
  void RequireKey1(const std::string& sql) {
    Statement plan = Prepare("EXPLAIN QUERY PLAN " + sql);
    std::string detail;
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
      detail += reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
      detail += "; ";
    }
    if (detail.find("files_key1") == std::string::npos || detail.find("TEMP B-TREE") != std::string::npos) {
      Die("SQLite plans \"" + sql + "\" as " + detail);
    }
  }

  static void BindText(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }

  static void Columns(sqlite3_stmt* s, FileRecord& r) {
    auto text = [s](int i, std::string& out) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      out.assign(p == nullptr ? "" : p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
    };
    r.Area = static_cast<uint16_t>(sqlite3_column_int(s, 0));
    text(1, r.Name);
    r.Size = sqlite3_column_int(s, 2);
    r.UploadDate = static_cast<uint16_t>(sqlite3_column_int(s, 3));
    r.UploadTime = sqlite3_column_int(s, 4);
    r.LastDownloadDate = static_cast<uint16_t>(sqlite3_column_int(s, 5));
    r.Downloads = static_cast<uint16_t>(sqlite3_column_int(s, 6));
    r.Flags = static_cast<uint16_t>(sqlite3_column_int(s, 7));
    r.Status = sqlite3_column_int(s, 8);
    text(9, r.Password);
    text(10, r.Key4Text);
    r.Key4Number = sqlite3_column_int(s, 11);
    text(12, r.Description);
    text(13, r.ExtDesc);
    r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
  }

  std::unique_ptr<sqlite3, DbClose> db_;
  Statement insert_, walk_, find_;
};

// --- The program -------------------------------------------------------------

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--files" || a == "--runs") && i + 1 < argc) {
      (a == "--files" ? o.files : o.runs) = std::atoi(argv[++i]);
    } else {
      Die("usage: sqlite_bench [--files N] [--runs R]");
    }
  }
  if (o.files <= 0 || o.runs <= 0) Die("the numbers must be positive");
  return o;
}

uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// A record kept to be compared field by field with what both sides read.
struct Sample {
  FileRecord record;
  Probe probe;
};

// Draws the files and loads them into both databases, a chunk at a time
// so that only the databases' work is timed. Keeps every file's probe,
// a sample of whole records and the sum of all fingerprints; `random` is
// left where the next file would be drawn.
void Load(int files, std::mt19937& random, EngineFiles& engine, SqliteFiles& sqlite, std::vector<Probe>& probes,
          std::vector<Sample>& samples, uint64_t& sum) {
  double engine_seconds = 0, sqlite_seconds = 0;
  const int every = std::max(1, files / kSamples);
  std::vector<FileRecord> chunk;
  sqlite.Exec("BEGIN");
  for (int first = 0; first < files; first += kLoadChunk) {
    chunk.clear();
    for (int i = first; i < std::min(files, first + kLoadChunk); ++i) {
      chunk.push_back(bench::BenchRecord(random, i));
      const FileRecord& r = chunk.back();
      probes.push_back({r.Area, r.Name});
      sum += Fingerprint(r);
      if (i % every == 0) samples.push_back({r, probes.back()});
    }
    double start = Now().wall;
    for (const FileRecord& r : chunk) engine.Add(r);
    engine_seconds += Now().wall - start;
    start = Now().wall;
    for (const FileRecord& r : chunk) sqlite.Insert(r);
    if (first + kLoadChunk >= files) {
      // The WAL copied into the database and emptied: what every later
      // read would otherwise look through.
      sqlite.Exec("COMMIT");
      sqlite.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    sqlite_seconds += Now().wall - start;
  }
  const double start = Now().wall;
  engine.Close();
  engine_seconds += Now().wall - start;
  std::printf("load of %d files: engine (bulk tool) %.1f s, %s files/s; SQLite %.1f s, %s files/s\n", files,
              engine_seconds, Thousands(files / engine_seconds).c_str(), sqlite_seconds,
              Thousands(files / sqlite_seconds).c_str());
  std::fflush(stdout);
}

// Both sides read back every sample as it was stored; the number of
// problems found.
int CheckSamples(const std::string& base, SqliteFiles& sqlite, const std::vector<Sample>& samples) {
  EngineFiles engine(base, false);
  int problems = 0;
  FileRecord r;
  for (const Sample& s : samples) {
    if (!engine.Find(s.probe, r) || !SameFields(r, s.record)) {
      std::fprintf(stderr, "engine: area %d %s not read back as stored\n", s.probe.area, s.probe.name.c_str());
      ++problems;
    }
    if (!sqlite.Find(s.probe, r) || !SameFields(r, s.record)) {
      std::fprintf(stderr, "SQLite: area %d %s not read back as stored\n", s.probe.area, s.probe.name.c_str());
      ++problems;
    }
  }
  return problems;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string folder = bench::TemporaryFolder("zantoria-sqlite-bench");
  if (std::getenv("ZANTORIA_BENCH_KEEP") != nullptr)
    std::fprintf(stderr, "databases kept in %s\n", folder.c_str());
  const std::string base = folder + "/ALLFILES";
  const std::string sqlite_path = folder + "/files.sqlite";
  SqliteFiles sqlite(sqlite_path);
  std::mt19937 random(bench::kBenchSeed);
  std::vector<Probe> probes;
  std::vector<Sample> samples;
  uint64_t sum = 0;
  {
    EngineFiles engine(base, true, true);
    Load(options.files, random, engine, sqlite, probes, samples, sum);
  }
  std::fprintf(stderr, "engine files: %.0f MB data, %.0f MB index; SQLite: %.0f MB database, %.0f MB WAL\n",
               static_cast<double>(FileBytes(base + ".DAT")) / 1e6,
               static_cast<double>(FileBytes(base + ".IX")) / 1e6,
               static_cast<double>(FileBytes(sqlite_path)) / 1e6,
               static_cast<double>(FileBytes(sqlite_path + "-wal")) / 1e6);

  std::vector<int> order(kLookups);
  std::mt19937 pick(bench::kBenchSeed + 1);
  for (int& i : order) i = static_cast<int>(pick() % static_cast<unsigned>(options.files));

  int problems = 0;
  auto check_walk = [&](const char* who, const Tally& t) {
    if (t.records != options.files || t.sum != sum || !t.ordered) {
      std::fprintf(stderr, "%s: the walk saw %" PRId64 " of %d records, %s key order, %s the fields stored\n",
                   who, t.records, options.files, t.ordered ? "in" : "out of",
                   t.sum == sum ? "with" : "not with");
      ++problems;
    }
  };
  // Looks up every probe of `order` with `find`; a file not found or not
  // the one asked for is a problem.
  auto lookups = [&](const char* who, auto find) {
    FileRecord r;
    int wrong = 0;
    for (int i : order) {
      const Probe& p = probes[static_cast<size_t>(i)];
      if (!find(p, r) || r.Area != p.area || r.Name != p.name) ++wrong;
    }
    if (wrong > 0) {
      std::fprintf(stderr, "%s: %d lookups did not find their file\n", who, wrong);
      ++problems;
    }
  };

  const char* const kConfigs[] = {"engine (list run)", "engine (bulk tool)"};
  Figure walk[3], lookup[3], insert[3];  // list run, bulk tool, SQLite
  for (int run = 1; run <= options.runs; ++run) {
    for (int c = 0; c < 2; ++c) {
      EngineFiles engine(base, c == 1);
      const uint64_t page_reads = engine.page_reads();
      Usage start = Now();
      const Tally t = engine.Walk();
      walk[c].Add((std::string("walk, ") + kConfigs[c]).c_str(), run, t.records, start);
      std::fprintf(stderr, "       %d index pages, %" PRIu64 " index page reads\n", engine.pages(),
                   engine.page_reads() - page_reads);
      check_walk(kConfigs[c], t);
      start = Now();
      lookups(kConfigs[c], [&](const Probe& p, FileRecord& r) { return engine.Find(p, r); });
      lookup[c].Add((std::string("lookups, ") + kConfigs[c]).c_str(), run, kLookups, start);
    }
    Usage start = Now();
    const Tally t = sqlite.Walk();
    walk[2].Add("walk, SQLite", run, t.records, start);
    check_walk("SQLite", t);
    start = Now();
    lookups("SQLite", [&](const Probe& p, FileRecord& r) { return sqlite.Find(p, r); });
    lookup[2].Add("lookups, SQLite", run, kLookups, start);
  }

  // New files, drawn on from where the load stopped: distinct from every
  // file stored, the same for both sides.
  int next = options.files;
  const int inserted_every = std::max(1, kInserts / 100);
  for (int run = 1; run <= options.runs; ++run) {
    std::vector<FileRecord> added;
    for (int i = 0; i < kInserts; ++i) added.push_back(bench::BenchRecord(random, next++));
    {
      EngineFiles engine(base, true);
      const Usage start = Now();
      for (const FileRecord& r : added) engine.Add(r);
      engine.Close();
      insert[1].Add("inserts, engine (bulk tool)", run, kInserts, start);
    }
    const Usage start = Now();
    sqlite.Exec("BEGIN");
    for (const FileRecord& r : added) sqlite.Insert(r);
    sqlite.Exec("COMMIT");
    insert[2].Add("inserts, SQLite", run, kInserts, start);
    for (int i = 0; i < kInserts; i += inserted_every)
      samples.push_back({added[i], {added[i].Area, added[i].Name}});
  }

  const int64_t total = static_cast<int64_t>(options.files) + int64_t{kInserts} * options.runs;
  {
    EngineFiles engine(base, false);
    for (int k = 1; k <= 4; ++k) {
      if (engine.Count(k) != total) {
        std::fprintf(stderr, "engine: key %d has %d entries, not %" PRId64 "\n", k, engine.Count(k), total);
        ++problems;
      }
    }
  }
  if (sqlite.Count() != total) {
    std::fprintf(stderr, "SQLite: %" PRId64 " rows, not %" PRId64 "\n", sqlite.Count(), total);
    ++problems;
  }
  problems += CheckSamples(base, sqlite, samples);

  std::printf("operations per second, median of %d runs (fastest run)\n", options.runs);
  std::printf("%-20s %-22s %-22s %-22s %-13s %-13s %s\n", "", "engine (list run)", "engine (bulk tool)", "SQLite",
              "list/SQLite", "bulk/SQLite", "goal");
  auto row = [](const char* what, const Figure* f, double goal) {
    auto cell = [](const Figure& x) {
      return x.empty() ? std::string("-") : Thousands(x.Median()) + " (" + Thousands(x.Best()) + ")";
    };
    auto ratio = [&](const Figure& x) {
      if (x.empty()) return std::string("-");
      char text[32];
      const double r = x.Median() / f[2].Median();
      std::snprintf(text, sizeof text, "%.2f %s", r, r >= goal ? "met" : "not met");
      return std::string(text);
    };
    std::printf("%-20s %-22s %-22s %-22s %-13s %-13s >= %.0fx\n", what, cell(f[0]).c_str(), cell(f[1]).c_str(),
                cell(f[2]).c_str(), ratio(f[0]).c_str(), ratio(f[1]).c_str(), goal);
  };
  row("walk of key 1", walk, 5);
  row("lookup (area, name)", lookup, 3);
  row("insert, four keys", insert, 1);
  std::printf("%-20s %s\n", "checks", problems == 0 ? "every walk, count and sample as stored" : "FAILED");
  return problems == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zantoria

int main(int argc, char** argv) { return zantoria::Main(argc, argv); }
