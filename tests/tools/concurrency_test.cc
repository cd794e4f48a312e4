// Programs sharing one file database that the BBS shares on a network
// (type 2), as BBS nodes do.
//
// Two zantoria runs and zantoria-db imports of new records, all at once,
// journalled and not. Each run must end with exit code 0 and its ASCII list
// must hold every file that existed for the whole of the run exactly once,
// a file imported while it ran at most once, and nothing else; at the end
// the database checks and holds every record exactly once.
//
// The two runs use different list configurations (their own list names; one
// scans area by area, the other GLOBAL), so that every list can be checked
// against the run that wrote it. With one configuration both runs would
// write the same list and the last rename would win: a list read after a
// run had ended might be the other run's, whose start and end are not this
// run's, and "existed throughout" could not be told.
//
// The import goes on in small batches, each a zantoria-db process holding
// the exclusive lock for its batch, with pauses between them, for
// ZANTORIA_CONCURRENCY_SECONDS (a few seconds by default; set it to 120 or
// more for a stress run) while the two runs loop. A batch of 20 records
// holds the lock for milliseconds, which a run's engine waits out itself.
// Twice in that time the test's own station takes the exclusive lock for
// 1.5 s, as a node writing for long would: longer than a run's engine
// waits for a lock, so that the runs meet lock conflicts and wait through
// the lock-retry rule (500 to 999 ms a conflict, up to 50 in a row), far
// from its limit. The test has a deadline of its own.
//
// A run killed while it holds its read lock and station number, or while
// its archiver (a child that outlives it) runs, leaves no lock on the
// control file: the locks are the process's own and end with it, and the
// archiver inherits none of the database's files. The next run does not
// wait for anything.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "support/bbs_programs.h"
#include "support/database_damage.h"
#include "support/db_commands_run.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "tools/db_commands.h"

namespace zantoria::testing {
namespace {

using Clock = SteadyClock;

double ImportSeconds() {
  const char* v = std::getenv("ZANTORIA_CONCURRENCY_SECONDS");
  return v != nullptr && std::atof(v) > 0 ? std::atof(v) : 4.0;
}

// A copy of the demo BBS shared on a network, journalled or not as the
// parameter says, with a database of kOldRecords files in five areas and
// two list configurations: AREAS.CFG writes AREAS.TXT, GLOBAL.CFG
// GLOBAL.TXT.
class SharedDatabaseTest : public ::testing::TestWithParam<bool> {
 protected:
  SharedDatabaseTest()
      : drive_("ZANTORIA_DRIVE_C", dir_.path()),
        clock_("ZANTORIA_CLOCK", std::nullopt),
        comspec_("COMSPEC", std::nullopt) {}

  void SetUp() override {
    ASSERT_FALSE(ZantoriaBinary().empty());
    ASSERT_FALSE(ZantoriaDbBinary().empty());
    std::filesystem::copy(SourceDir() + "/examples/demo-bbs", dir_.path(),
                          std::filesystem::copy_options::recursive);
    // Network type 2 (DOS file sharing), the journal as the parameter says.
    std::string make_wild = *dir_.Read("WC/MakeWild.Dat");
    make_wild[687] = 2;
    make_wild[688] = journalled() ? 2 : 0;
    dir_.Write("WC/MakeWild.Dat", make_wild);
    base_ = dir_.Join("WC/FILEDB/ALLFILES");
    std::string lines;
    for (int i = 0; i < kOldRecords; ++i) {
      lines += RecordLine('O', i);
      old_.insert(RecordName('O', i));
    }
    logs_.Write("old.jsonl", lines);
    DbResult r = Db({"import", base_, logs_.Join("old.jsonl"), "--no-journal"});
    ASSERT_EQ(r.code, 0) << r.err;
    dir_.Write("AREAS.CFG", ListConfig("C:\\AREAS.TXT"));
    dir_.Write("GLOBAL.CFG", ListConfig("C:\\GLOBAL.TXT"));
  }

  bool journalled() const { return GetParam(); }

  static constexpr int kOldRecords = 3000;
  // How long the node holds the exclusive lock, and the longest a run's
  // engine waits for its read lock before the lock-retry rule waits.
  static constexpr double kHold = 1.5;
  static constexpr double kLockWait = 0.768;
  static constexpr int kBatch = 20;
  TempDir dir_;   // the BBS: drive C:
  TempDir logs_;  // standard error of every program, the import files
  ScopedEnv drive_, clock_, comspec_;
  std::string base_;
  std::set<std::string> old_;
};

class ConcurrencyTest : public SharedDatabaseTest {};

// A BBS node of the test's own: a station on the database that takes the
// exclusive lock and holds it until told to let go.
class LockingNode {
 public:
  LockingNode(const std::string& base, bool journalled) {
    engine_.EngineInit(NetworkType::kDosSharing);
    if (!engine_.OpenIsamFile(file_, base, OpenOptions{.journalled = journalled, .shared = true}).ok())
      file_ = nullptr;
  }
  ~LockingNode() {
    if (file_ != nullptr) {
      if (locked_) (void)engine_.ReleaseLock(file_);
      EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    }
    engine_.EngineDone();
  }
  LockingNode(const LockingNode&) = delete;
  LockingNode& operator=(const LockingNode&) = delete;

  bool open() const { return file_ != nullptr; }
  bool locked() const { return locked_; }
  // Waits for the lock as the engine does (about 3 s at most); false when
  // another station kept it.
  bool Lock() {
    locked_ = engine_.TakeExclusiveLock(file_).ok();
    return locked_;
  }
  void Unlock() {
    EXPECT_TRUE(engine_.ReleaseLock(file_).ok()) << engine_.EngineError();
    locked_ = false;
  }
  // The records this station sees (key 1's entries): a count it keeps from
  // one operation to the next and catches up on through the change table,
  // as it does every header and index page.
  int32_t Records() { return engine_.CountKeyEntries(file_, 1); }

 private:
  Engine engine_;
  IsamFile* file_ = nullptr;
  bool locked_ = false;
};

// One of the two looping runs.
struct Runner {
  std::string name;
  std::vector<std::string> args;
  std::string list;
  std::unique_ptr<Program> run;
  int runs = 0;
  int overlapped = 0;  // runs during which an import batch held or took the lock
  int waited = 0;      // runs that took longer than the engine's wait for a lock
  int saw = 0;         // runs whose list holds a file imported while they ran
  double longest = 0;
};

TEST_P(ConcurrencyTest, RunsAndAnImportShareTheDatabase) {
  const double span = ImportSeconds();
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span * 3 + 120));
  std::mt19937 rng(journalled() ? 7 : 8);

  Runner runners[] = {
      {"area scan", {ZantoriaBinary(), "AREAS.CFG"}, "AREAS.TXT", nullptr},
      {"global scan", {ZantoriaBinary(), "GLOBAL.CFG", "GLOBAL"}, "GLOBAL.TXT", nullptr},
  };
  // How long a run takes alone: the pauses between import batches are up
  // to as long, so that batches land at every point of a run.
  double run_seconds = 0;
  for (Runner& r : runners) {
    Program alone(dir_.path(), r.args, logs_.Join("alone.err"));
    while (!alone.Ended()) usleep(1000);
    ASSERT_EQ(alone.ExitCode(), 0) << r.name << ": " << alone.Errors();
    run_seconds = std::max(run_seconds, Seconds(alone.ended() - alone.started()));
  }

  // The node's two long holds of the exclusive lock, with time between
  // them for runs that wait for neither.
  LockingNode node(base_, journalled());
  ASSERT_TRUE(node.open());
  ASSERT_EQ(node.Records(), static_cast<int32_t>(old_.size()));
  std::vector<double> holds = {span * 0.2, span * 0.2 + kHold * 2};
  Clock::time_point held_since;
  int held = 0;

  std::vector<ImportBatch> batches;
  std::unique_ptr<Program> import;
  int next_new = 0;
  const auto import_start = Clock::now();
  auto next_batch_at = import_start;
  bool importing = true;

  // Checks the list of a run that has ended.
  auto check_run = [&](Runner& r) {
    Program& p = *r.run;
    SCOPED_TRACE(r.name + " run " + std::to_string(r.runs));
    const double took = Seconds(p.ended() - p.started());
    r.longest = std::max(r.longest, took);
    r.waited += took > kLockWait ? 1 : 0;
    ++r.runs;
    ASSERT_EQ(p.ExitCode(), 0) << p.Errors();
    bool overlapped = false, saw = false;
    ExpectListOfRun(ListedNames(dir_.Read(r.list).value_or("")), old_, batches, p.started(), p.ended(),
                    &overlapped, &saw);
    r.overlapped += overlapped ? 1 : 0;
    r.saw += saw ? 1 : 0;
  };

  for (;;) {
    ASSERT_LT(Clock::now(), deadline) << "the runs and the import did not end in time";
    const auto now = Clock::now();
    if (node.locked() && Seconds(now - held_since) >= kHold) {
      node.Unlock();
      ++held;
    } else if (!node.locked() && !holds.empty() && Seconds(now - import_start) >= holds.front()) {
      if (node.Lock()) {
        held_since = Clock::now();
        holds.erase(holds.begin());
      }
    }
    // The import: the next batch once the pause after the last has passed.
    if (import && import->Ended()) {
      ImportBatch& b = batches.back();
      b.ended = import->ended();
      b.done = true;
      ASSERT_EQ(import->ExitCode(), 0) << "import batch " << batches.size() << ": " << import->Errors();
      import.reset();
      // A station that stays open sees what another process added.
      if (!node.locked()) {
        EXPECT_EQ(node.Records(), static_cast<int32_t>(old_.size() + batches.size() * kBatch))
            << "after import batch " << batches.size() << ": the node did not catch up";
      }
      next_batch_at = now + std::chrono::microseconds(std::uniform_int_distribution<int64_t>(
                                0, static_cast<int64_t>(run_seconds * 1e6))(rng));
      importing = Seconds(now - import_start) < span || batches.size() < 10 || !holds.empty();
    }
    if (!import && importing && now >= next_batch_at) {
      ImportBatch b;
      std::string lines;
      for (int i = 0; i < kBatch; ++i, ++next_new) {
        lines += RecordLine('N', next_new);
        b.names.push_back(RecordName('N', next_new));
      }
      const std::string file = logs_.Join("batch" + std::to_string(batches.size()) + ".jsonl");
      logs_.Write("batch" + std::to_string(batches.size()) + ".jsonl", lines);
      std::vector<std::string> args = {ZantoriaDbBinary(), "import", base_, file};
      if (!journalled()) args.push_back("--no-journal");
      import = std::make_unique<Program>(dir_.path(), args, logs_.Join("import.err"));
      b.started = import->started();
      batches.push_back(std::move(b));
    }
    // The runs: each starts again as soon as it ends, while the import goes
    // on.
    bool running = false;
    for (Runner& r : runners) {
      if (r.run && r.run->Ended()) {
        check_run(r);
        if (::testing::Test::HasFatalFailure()) return;
        r.run.reset();
      }
      if (!r.run && (importing || import || node.locked())) {
        r.run = std::make_unique<Program>(dir_.path(), r.args, logs_.Join(r.list + ".err"));
      }
      running = running || r.run != nullptr;
    }
    if (!running && !importing && !import && !node.locked()) break;
    usleep(500);
  }

  // Every record once, and a sound database.
  DbResult check = Db({"check", base_});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  DbResult dump = Db({"dump", base_});
  ASSERT_EQ(dump.code, 0) << dump.err;
  std::map<std::string, int> dumped;
  std::istringstream lines(dump.out);
  static const std::regex name(R"re("Name":"([^"]*)")re");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, name)) << line;
    dumped[m[1]] += 1;
  }
  std::set<std::string> all = old_;
  for (const ImportBatch& b : batches) all.insert(b.names.begin(), b.names.end());
  EXPECT_EQ(dumped.size(), all.size());
  for (const std::string& n : all) EXPECT_EQ(dumped[n], 1) << n;

  EXPECT_EQ(held, 2);
  for (const Runner& r : runners) {
    EXPECT_GE(r.runs, 2) << r.name;
    EXPECT_GT(r.overlapped, 0) << r.name << ": no run overlapped an import batch";
    EXPECT_GT(r.waited, 0) << r.name << ": no run met the node's long lock";
    std::printf(
        "%s: %d runs, %d during an import batch, %d listing files imported meanwhile, %d waited for a lock, "
        "longest %.3f s (alone %.3f s)\n",
        r.name.c_str(), r.runs, r.overlapped, r.saw, r.waited, r.longest, run_seconds);
  }
  std::printf("import: %zu batches of %d records in %.1f s\n", batches.size(), kBatch,
              Seconds(batches.back().ended - import_start));
}

// --- A killed run -------------------------------------------------------------

// The processes the program started, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  const std::string list =
      ReadFileBytes("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children").value_or("");
  std::vector<pid_t> children;
  std::istringstream in(list);
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

class KilledRunTest : public SharedDatabaseTest {
 protected:
  // The control file's locks (docs/control-file.md): the slots of the
  // stations, whose locks are the read locks and together the exclusive
  // lock, and the station numbers.
  bool ReadLockHeld() const { return StationSlotsLocked(control()); }
  bool StationNumberHeld() const { return testing::StationNumberHeld(control()); }
  bool AnyLockHeld() const { return Locked(control(), 0, 0); }
  std::string control() const { return dir_.Join("WC/FILEDB/ALLFILES.DIA"); }
};

TEST_P(KilledRunTest, LeavesNoLockThatBlocksTheNextRun) {
  // The archiver of the second case: a shell that sleeps, started by the
  // run once the list is complete, with the database still open.
  std::string config = ListConfig("C:\\AREAS.TXT");
  config.replace(config.find("NONE"), 4, "sleep 5 ||");
  dir_.Write("SLOW.CFG", config);
  // How long a run takes alone, and that it holds nothing afterwards.
  Program alone(dir_.path(), {ZantoriaBinary(), "AREAS.CFG"}, logs_.Join("alone.err"));
  while (!alone.Ended()) usleep(1000);
  ASSERT_EQ(alone.ExitCode(), 0) << alone.Errors();
  const double run_seconds = Seconds(alone.ended() - alone.started());
  ASSERT_FALSE(AnyLockHeld());

  std::mt19937 rng(GetParam() ? 9 : 10);
  enum class When { kReadLock, kArchiver };
  for (When when : {When::kReadLock, When::kArchiver}) {
    SCOPED_TRACE(when == When::kReadLock ? "killed holding its read lock" : "killed while its archiver runs");
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      const std::string cfg = when == When::kReadLock ? "AREAS.CFG" : "SLOW.CFG";
      Program run(dir_.path(), {ZantoriaBinary(), cfg}, logs_.Join("killed.err"));
      const pid_t pid = run.pid();
      std::vector<pid_t> archivers;
      while (!caught && !run.Ended()) {
        usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(rng));
        if (when == When::kArchiver) {
          // Once the archiver runs the shell (before that, the new process
          // is a copy of the run, which still has every file open).
          archivers = ChildrenOf(pid);
          if (archivers.empty()) continue;
          const std::string cmdline = "/proc/" + std::to_string(archivers[0]) + "/cmdline";
          if (!ReadFileBytes(cmdline).value_or("").starts_with("/bin/sh")) continue;
          ASSERT_TRUE(StationNumberHeld()) << "the run has closed the database before archiving";
          kill(pid, SIGKILL);  // the run alone: its archiver goes on
          caught = true;
          break;
        }
        // Stopped, the run is looked at: killed when it holds its read lock
        // (and so its station number), else let go on.
        if (kill(pid, SIGSTOP) != 0) break;
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) break;
        if (ReadLockHeld() && StationNumberHeld()) {
          kill(pid, SIGKILL);
          caught = true;
        } else {
          kill(pid, SIGCONT);
        }
      }
      if (!caught) continue;
      while (!run.Ended()) usleep(1000);
      EXPECT_EQ(run.ExitCode(), 128 + SIGKILL);
      // Nothing of the killed run holds a lock, though its archiver may
      // still run.
      EXPECT_FALSE(AnyLockHeld()) << "a lock outlived the killed run";
      // The next run finishes without waiting for a lock. A lock left
      // behind would never be let go: the run would wait through 50
      // retries (half a minute at least) and end with 3.
      Program next(dir_.path(), {ZantoriaBinary(), "AREAS.CFG"}, logs_.Join("next.err"));
      while (!next.Ended()) usleep(1000);
      EXPECT_EQ(next.ExitCode(), 0) << next.Errors();
      const double took = Seconds(next.ended() - next.started());
      EXPECT_LT(took, run_seconds * 3 + 1.0) << "the next run waited (alone " << run_seconds << " s)";
      EXPECT_FALSE(AnyLockHeld());
      const std::map<std::string, int> listed = ListedNames(dir_.Read("AREAS.TXT").value_or(""));
      EXPECT_EQ(listed.size(), old_.size());
      for (pid_t archiver : archivers) kill(-archiver, SIGKILL);  // a session and group of its own
      std::printf("%s: the next run took %.3f s (alone %.3f s)\n",
                  when == When::kReadLock ? "killed holding its read lock" : "killed while archiving", took,
                  run_seconds);
    }
    EXPECT_TRUE(caught) << "no run was caught at that moment";
  }
  DbResult check = Db({"check", base_});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}

// --- Network type 0 ---------------------------------------------------------

int Rounds() {
  const char* v = std::getenv("ZANTORIA_CONCURRENCY_ROUNDS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 20;
}

// Network type 0 means that no other BBS node uses the database, not that
// no other process does: on Linux a timer's run, a manual run and
// zantoria-db meet on the same files. The demo BBS as it is (network type
// 0, freshening the archived list's record at the end of every run): two
// runs started at once, round after round, and an import of new records
// during a run, never damage the database and all end with 0.
class NetworkTypeZeroTest : public ::testing::Test {
 protected:
  NetworkTypeZeroTest()
      : drive_("ZANTORIA_DRIVE_C", dir_.path()),
        clock_("ZANTORIA_CLOCK", std::nullopt),
        comspec_("COMSPEC", std::nullopt) {}

  void SetUp() override {
    ASSERT_FALSE(ZantoriaBinary().empty());
    ASSERT_FALSE(ZantoriaDbBinary().empty());
    std::filesystem::copy(SourceDir() + "/examples/demo-bbs", dir_.path(),
                          std::filesystem::copy_options::recursive);
    ASSERT_EQ(dir_.Read("WC/MakeWild.Dat")->at(687), 0) << "the demo BBS has network type 0";
    base_ = dir_.Join("WC/FILEDB/ALLFILES");
    DbResult r = Db({"import", base_, dir_.Join("allfiles.jsonl")});
    ASSERT_EQ(r.code, 0) << r.err;
  }

  // Names and counts of every record, from zantoria-db dump.
  std::map<std::string, int> Dumped() {
    DbResult dump = Db({"dump", base_});
    EXPECT_EQ(dump.code, 0) << dump.err;
    std::map<std::string, int> names;
    std::istringstream lines(dump.out);
    static const std::regex name(R"re("Name":"([^"]*)")re");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, name)) names[m[1]] += 1;
    }
    return names;
  }

  void ExpectWhole(const std::string& when) {
    DbResult check = Db({"check", base_});
    EXPECT_EQ(check.code, 0) << when << ": " << check.out << check.err;
  }

  TempDir dir_;   // the demo BBS: drive C:
  TempDir logs_;  // standard error of every program, the import files
  ScopedEnv drive_, clock_, comspec_;
  std::string base_;
};

TEST_F(NetworkTypeZeroTest, TwoRunsAtOnceNeverDamageTheDatabase) {
  const std::map<std::string, int> before = Dumped();
  const int rounds = Rounds();
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program a(dir_.path(), {ZantoriaBinary(), "Files.cfg"}, logs_.Join("a.err"));
    Program b(dir_.path(), {ZantoriaBinary(), "Files.cfg"}, logs_.Join("b.err"));
    while (!a.Ended() || !b.Ended()) usleep(1000);
    ASSERT_EQ(a.ExitCode(), 0) << a.Errors();
    ASSERT_EQ(b.ExitCode(), 0) << b.Errors();
    ExpectWhole("after round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(Dumped(), before);
  std::printf("network type 0: %d rounds of two runs at once, database whole after each\n", rounds);
}

TEST_F(NetworkTypeZeroTest, AnImportDuringARunNeverDamagesTheDatabase) {
  std::map<std::string, int> expected = Dumped();
  std::mt19937 rng(11);
  const int rounds = std::max(5, Rounds() / 4);
  int next_new = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string lines;
    for (int i = 0; i < 20; ++i, ++next_new) {
      lines += RecordLine('N', next_new);
      expected[RecordName('N', next_new)] = 1;
    }
    logs_.Write("batch.jsonl", lines);
    Program run(dir_.path(), {ZantoriaBinary(), "Files.cfg"}, logs_.Join("run.err"));
    usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(rng));
    Program import(dir_.path(), {ZantoriaDbBinary(), "import", base_, logs_.Join("batch.jsonl")},
                   logs_.Join("import.err"));
    while (!run.Ended() || !import.Ended()) usleep(1000);
    ASSERT_EQ(run.ExitCode(), 0) << run.Errors();
    ASSERT_EQ(import.ExitCode(), 0) << import.Errors();
    ExpectWhole("after round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(Dumped(), expected);
}

INSTANTIATE_TEST_SUITE_P(Journal, ConcurrencyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Journalled" : "NotJournalled";
                         });
INSTANTIATE_TEST_SUITE_P(Journal, KilledRunTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Journalled" : "NotJournalled";
                         });

}  // namespace
}  // namespace zantoria::testing
