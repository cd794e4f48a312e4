// Stations on two machines: the BBS folder on a GlusterFS volume mounted
// twice on this machine, mount A standing for station A's machine and
// mount B for station B's. Every path a station uses goes through its own
// mount, so what one station writes reaches the other only through the
// volume's server, as between two machines.
//
// scripts/gluster-test.sh makes the volume and the mounts and runs these
// tests with ZANTORIA_GLUSTER_A and ZANTORIA_GLUSTER_B (the two mount
// points), ZANTORIA_GLUSTER_VOLUME (what is mounted, "host:/volume") and
// ZANTORIA_GLUSTER_MOUNT_OPTIONS (how) set; without them every test is
// skipped. ZANTORIA_GLUSTER_SECONDS sets how long the shared runs go on (a
// short run by default), ZANTORIA_CRASH_KILLS how many client crashes of
// each kind are made.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "filedb/file_record.h"
#include "isam/engine.h"
#include "support/bbs_programs.h"
#include "support/database_damage.h"
#include "support/db_commands_run.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "tools/db_session.h"

namespace zantoria::testing {
namespace {

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

double SharedSeconds() {
  const double v = std::atof(Env("ZANTORIA_GLUSTER_SECONDS").c_str());
  return v > 0 ? v : 12.0;
}

int Crashes() {
  const int v = std::atoi(Env("ZANTORIA_CRASH_KILLS").c_str());
  return v > 0 ? v : 3;
}

// The control file's exclusive lock covers the change slots of the 250
// stations (docs/control-file.md).
bool ExclusiveLockHeld(const std::string& control) { return StationSlotsLocked(control); }

// The GlusterFS client process that serves `mount_point` (0 when none).
pid_t ClientOf(const std::string& mount_point) {
  pid_t found = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string cmdline = ReadFileBytes("/proc/" + std::string(e->d_name) + "/cmdline").value_or("");
    if (cmdline.find("glusterfs") == std::string::npos) continue;
    // The mount point is the client's last argument.
    std::string last;
    for (size_t start = 0; start < cmdline.size();) {
      size_t end = cmdline.find('\0', start);
      if (end == std::string::npos) end = cmdline.size();
      if (end > start) last = cmdline.substr(start, end - start);
      start = end + 1;
    }
    if (last == mount_point) found = pid;
  }
  closedir(proc);
  return found;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// One BBS folder on the volume, seen by two stations through their mounts:
// the demo BBS with network type 2 (DOS file sharing) and the journal as
// each test asks, its database holding the demo's files and kOldRecords
// more, and two list configurations besides the demo's own Files.cfg
// (which archives and freshens): AREAS.CFG writes AREAS.TXT area by area,
// GLOBAL.CFG GLOBAL.TXT.
class GlusterTest : public ::testing::Test {
 protected:
  static constexpr int kOldRecords = 1000;

  void SetUp() override {
    mount_[0] = Env("ZANTORIA_GLUSTER_A");
    mount_[1] = Env("ZANTORIA_GLUSTER_B");
    if (mount_[0].empty() || mount_[1].empty()) {
      GTEST_SKIP() << "no GlusterFS mounts: run by scripts/gluster-test.sh";
    }
    ASSERT_FALSE(ZantoriaBinary().empty());
    ASSERT_FALSE(ZantoriaDbBinary().empty());
    static int counter = 0;
    folder_ = "bbs-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  }

  void TearDown() override {
    if (!folder_.empty() && !mount_[0].empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(Root(0), ignored);
    }
  }

  // Lays the BBS out through mount A.
  void MakeBbs(bool journalled) {
    std::filesystem::copy(SourceDir() + "/examples/demo-bbs", Root(0), std::filesystem::copy_options::recursive);
    const std::string make_wild_path = Root(0) + "/WC/MakeWild.Dat";
    std::string make_wild = ReadFileBytes(make_wild_path).value();
    make_wild[687] = 2;
    make_wild[688] = journalled ? 2 : 0;
    WriteFileBytes(make_wild_path, make_wild);
    std::string lines = ReadFileBytes(Root(0) + "/allfiles.jsonl").value();
    for (int i = 0; i < kOldRecords; ++i) lines += RecordLine('O', i);
    WriteFileBytes(logs_.Join("old.jsonl"), lines);
    DbResult r = Db({"import", Base(0), logs_.Join("old.jsonl"), "--no-journal"});
    ASSERT_EQ(r.code, 0) << r.err;
    WriteFileBytes(Root(0) + "/AREAS.CFG", ListConfig("C:\\AREAS.TXT"));
    WriteFileBytes(Root(0) + "/GLOBAL.CFG", ListConfig("C:\\GLOBAL.TXT"));
    old_ = Dumped(0);
    ASSERT_EQ(old_.size(), static_cast<size_t>(kOldRecords) + 40);
  }

  // The BBS folder, the database and the control file as station s
  // (0: A, 1: B) sees them.
  std::string Root(int s) const { return mount_[s] + "/" + folder_; }
  std::string Base(int s) const { return Root(s) + "/WC/FILEDB/ALLFILES"; }
  std::string Control(int s) const { return Base(s) + ".DIA"; }
  std::vector<std::string> EnvOf(int s) const { return {"ZANTORIA_DRIVE_C=" + Root(s), "ZANTORIA_CLOCK="}; }

  // A program of station s, in the BBS folder.
  std::unique_ptr<Program> Start(int s, const std::vector<std::string>& args, const std::string& errors) {
    return std::make_unique<Program>(Root(s), args, logs_.Join(errors), EnvOf(s));
  }

  std::map<std::string, int> Dumped(int s) {
    DbResult dump = Db({"dump", Base(s)});
    EXPECT_EQ(dump.code, 0) << dump.err;
    return DumpedNames(dump.out);
  }

  void ExpectWhole(int s, const std::string& when) {
    DbResult check = Db({"check", Base(s)});
    EXPECT_EQ(check.code, 0) << when << ": " << check.out << check.err;
  }

  std::string mount_[2];
  std::string folder_;
  TempDir logs_;  // standard error of every program, the import files
  std::map<std::string, int> old_;
};

// The whole design rests on this: a lock taken through one mount is seen,
// and refused, through the other mount and through the same one; a
// blocking request waits for it; the engine's stations keep each other out
// across the mounts.
TEST_F(GlusterTest, LocksTakenThroughOneMountKeepEveryOtherOpenOut) {
  const std::string name = "/" + folder_ + ".LCK";
  WriteFileBytes(mount_[0] + name, std::string(64, '\0'));
  struct Fd {
    explicit Fd(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Fd() {
      if (fd >= 0) close(fd);
    }
    int fd;
  };
  Fd holder(mount_[0] + name), same_mount(mount_[0] + name), other_mount(mount_[1] + name);
  ASSERT_GE(holder.fd, 0);
  ASSERT_GE(same_mount.fd, 0);
  ASSERT_GE(other_mount.fd, 0);
  auto request = [](int fd, int cmd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 10;
    fl.l_len = 1;
    const int r = fcntl(fd, cmd, &fl);
    return std::make_pair(r == 0 ? 0 : errno, fl.l_type);
  };
  ASSERT_EQ(request(holder.fd, F_OFD_SETLK, F_WRLCK).first, 0);
  for (int fd : {same_mount.fd, other_mount.fd}) {
    SCOPED_TRACE(fd == same_mount.fd ? "through the same mount" : "through the other mount");
    EXPECT_EQ(request(fd, F_OFD_SETLK, F_WRLCK).first, EAGAIN);
    EXPECT_EQ(request(fd, F_OFD_SETLK, F_RDLCK).first, EAGAIN);
    const auto [err, type] = request(fd, F_OFD_GETLK, F_WRLCK);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(type, F_WRLCK) << "the lock test does not see the lock";
  }
  // A blocking request through the other mount waits until the lock goes.
  std::atomic<bool> got{false};
  const auto asked = SteadyClock::now();
  std::thread waiter([&] { got = request(other_mount.fd, F_OFD_SETLKW, F_WRLCK).first == 0; });
  usleep(300000);
  EXPECT_FALSE(got) << "the blocking request did not wait";
  ASSERT_EQ(request(holder.fd, F_OFD_SETLK, F_UNLCK).first, 0);
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_GE(Seconds(SteadyClock::now() - asked), 0.3);
  ASSERT_EQ(request(other_mount.fd, F_OFD_SETLK, F_UNLCK).first, 0);

  // Process-associated locks of two processes do the same.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 20;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(holder.fd, F_SETLK, &fl), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open((mount_[1] + name).c_str(), O_RDWR);
    struct flock mine = fl;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &mine) != 0 && (errno == EAGAIN || errno == EACCES) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got a POSIX lock through B";
  std::filesystem::remove(mount_[0] + name);

  // The engine's stations: one holding the exclusive lock through A keeps
  // the other, through B, out; and the engine finds that the locks exclude.
  MakeBbs(false);
  // The engine forms names of at most 64 characters: it is given the file
  // name, and each station's folder is put in front.
  auto station = [&](int s) {
    Engine::Options options;
    const std::string folder = Root(s) + "/WC/FILEDB/";
    options.resolve = [folder](const std::string& name) { return folder + name; };
    return options;
  };
  Engine a(station(0)), b(station(1));
  a.EngineInit(NetworkType::kDosSharing);
  b.EngineInit(NetworkType::kDosSharing);
  IsamFile* fa = nullptr;
  IsamFile* fb = nullptr;
  ASSERT_TRUE(a.OpenIsamFile(fa, "ALLFILES", OpenOptions{.shared = true}).ok()) << a.EngineError();
  ASSERT_TRUE(b.OpenIsamFile(fb, "ALLFILES", OpenOptions{.shared = true}).ok()) << b.EngineError();
  ASSERT_TRUE(a.TakeExclusiveLock(fa).ok()) << a.EngineError();
  EXPECT_EQ(b.TakeExclusiveLock(fb).code(), isam_error::kLockTimeout);
  EXPECT_TRUE(a.ReleaseLock(fa).ok()) << a.EngineError();
  EXPECT_TRUE(b.TakeExclusiveLock(fb).ok()) << b.EngineError();
  EXPECT_TRUE(b.ReleaseLock(fb).ok()) << b.EngineError();
  EXPECT_TRUE(a.CloseIsamFile(fa).ok()) << a.EngineError();
  EXPECT_TRUE(b.CloseIsamFile(fb).ok()) << b.EngineError();
  EXPECT_TRUE(CheckSharingLocks(Control(1)).exclude) << CheckSharingLocks(Control(1)).why;
}

// A station that keeps the database open through mount A (as a BBS node
// does) sees, at its next operation, the archive's record that a run
// through mount B has freshened; so do the next dump and the next list run
// through mount A. Both with the journal (the record moves) and without
// (it is rewritten in place).
TEST_F(GlusterTest, AChangeThroughOneMountIsSeenByTheNextOperationThroughTheOther) {
  for (bool journalled : {false, true}) {
    SCOPED_TRACE(journalled ? "journalled" : "not journalled");
    if (journalled) {
      TearDown();
      static int round = 0;
      folder_ += "-" + std::to_string(++round);
    }
    MakeBbs(journalled);
    if (HasFatalFailure()) return;
    std::ostringstream err;
    auto where = DbLocation::Parse(Base(0), nullptr);
    ASSERT_TRUE(where);
    DbSession node(*where, err);
    ASSERT_TRUE(node.Open(/*shared=*/true, journalled)) << err.str();
    auto read_archive_record = [&]() -> std::optional<FileRecord> {
      int32_t ref = 0;
      if (!node.db().FindFile("WCFILES.ZIP", 3, ref)) return std::nullopt;
      RecordBuffer buffer;
      node.db().ReadFileRecord(ref, buffer);
      if (!node.db().result().ok()) return std::nullopt;
      return DecodeFileRecord(buffer);
    };
    const std::optional<FileRecord> before = read_archive_record();
    ASSERT_TRUE(before);

    auto run = Start(1, {ZantoriaBinary(), "Files.cfg"}, "freshen.err");
    run->Wait();
    ASSERT_EQ(run->ExitCode(), 0) << run->Errors();
    const int64_t archive_size =
        static_cast<int64_t>(std::filesystem::file_size(Root(1) + "/WC/FILES/AREA3/WCFILES.ZIP"));
    ASSERT_NE(archive_size, before->Size) << "the test needs a size that changes";

    const std::optional<FileRecord> after = read_archive_record();
    ASSERT_TRUE(after) << "the kept-open station cannot read the record";
    EXPECT_EQ(after->Size, archive_size) << "the kept-open station read a stale record";
    EXPECT_EQ(Dumped(0), Dumped(1));
    DbResult dump = Db({"dump", Base(0)});
    EXPECT_NE(dump.out.find("\"Size\":" + std::to_string(archive_size)), std::string::npos) << dump.out;

    auto list = Start(0, {ZantoriaBinary(), "GLOBAL.CFG", "GLOBAL"}, "list.err");
    list->Wait();
    ASSERT_EQ(list->ExitCode(), 0) << list->Errors();
    EXPECT_EQ(ListedNames(ReadFileBytes(Root(0) + "/GLOBAL.TXT").value_or("")).count("WCFILES.ZIP"), 1u);
    node.Close();
    ExpectWhole(1, "after the freshening");
  }
}

// An import through mount A holds the exclusive lock while a list run
// through mount A starts: the run waits, then lists all of the imported
// records or none of them.
TEST_F(GlusterTest, ARunWaitsForAnImportThroughTheSameMount) {
  MakeBbs(true);
  if (HasFatalFailure()) return;
  constexpr int kImported = 300;
  std::string lines;
  std::set<std::string> imported;
  for (int i = 0; i < kImported; ++i) {
    lines += RecordLine('N', i);
    imported.insert(RecordName('N', i));
  }
  WriteFileBytes(logs_.Join("new.jsonl"), lines);
  auto import = Start(0, {ZantoriaDbBinary(), "import", Base(0), logs_.Join("new.jsonl")}, "import.err");
  const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
  while (!ExclusiveLockHeld(Control(0)) && !import->Ended() && SteadyClock::now() < deadline) usleep(500);
  ASSERT_FALSE(import->Ended()) << "the import ended before the run could start: " << import->Errors();
  auto run = Start(0, {ZantoriaBinary(), "AREAS.CFG"}, "run.err");
  run->Wait();
  import->Wait();
  ASSERT_EQ(import->ExitCode(), 0) << import->Errors();
  ASSERT_EQ(run->ExitCode(), 0) << run->Errors();
  const std::map<std::string, int> listed = ListedNames(ReadFileBytes(Root(0) + "/AREAS.TXT").value_or(""));
  int imported_listed = 0;
  for (const auto& [name, count] : listed) {
    EXPECT_EQ(count, 1) << name;
    if (imported.count(name)) ++imported_listed;
  }
  EXPECT_TRUE(imported_listed == 0 || imported_listed == kImported) << imported_listed << " of " << kImported;
  std::printf("the run through the same mount listed %d of the %d imported records\n", imported_listed,
              kImported);
  ExpectWhole(1, "after the import");
}

// Two list runs (area by area through A, GLOBAL through B), journalled
// imports through each mount in turn and the demo's freshening run through
// each mount in turn, for ZANTORIA_GLUSTER_SECONDS: every run ends with 0,
// every list holds each file that existed for the whole of its run exactly
// once (and a file imported meanwhile at most once), and at the end the
// database checks and holds every record once.
TEST_F(GlusterTest, RunsImportsAndFresheningOnBothMountsShareTheDatabase) {
  MakeBbs(true);
  if (HasFatalFailure()) return;
  const double span = SharedSeconds();
  const auto start = SteadyClock::now();
  const auto deadline =
      start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(span * 4 + 300));
  std::mt19937 rng(20);
  struct Runner {
    std::string name;
    int station;
    std::vector<std::string> args;
    std::string list;  // "": not checked (the freshening run's list)
    std::unique_ptr<Program> run;
    int runs = 0;
    int overlapped = 0;
    std::set<std::string> alone;  // what a run lists with nothing else going on
  };
  Runner runners[] = {
      {"area scan through A", 0, {ZantoriaBinary(), "AREAS.CFG"}, "AREAS.TXT", nullptr, 0, 0, {}},
      {"global scan through B", 1, {ZantoriaBinary(), "GLOBAL.CFG", "GLOBAL"}, "GLOBAL.TXT", nullptr, 0, 0, {}},
      {"freshening run", 0, {ZantoriaBinary(), "Files.cfg"}, "", nullptr, 0, 0, {}},
  };
  // The demo's files include some that the lists leave out (offline, bad
  // or passworded files): what a run lists alone is the base.
  for (Runner& r : runners) {
    if (r.list.empty()) continue;
    auto alone = Start(r.station, r.args, "alone.err");
    alone->Wait();
    ASSERT_EQ(alone->ExitCode(), 0) << r.name << ": " << alone->Errors();
    for (const auto& [n, count] : ListedNames(ReadFileBytes(Root(r.station) + "/" + r.list).value_or(""))) {
      r.alone.insert(n);
    }
    ASSERT_GE(r.alone.size(), static_cast<size_t>(kOldRecords)) << r.name;
  }
  std::vector<ImportBatch> batches;
  std::unique_ptr<Program> import;
  int next_new = 0;
  bool importing = true;
  auto check_run = [&](Runner& r) {
    Program& p = *r.run;
    SCOPED_TRACE(r.name + " run " + std::to_string(r.runs));
    ++r.runs;
    ASSERT_EQ(p.ExitCode(), 0) << p.Errors();
    if (r.list.empty()) return;
    bool overlapped = false;
    ExpectListOfRun(ListedNames(ReadFileBytes(Root(r.station) + "/" + r.list).value_or("")), r.alone, batches,
                    p.started(), p.ended(), &overlapped);
    r.overlapped += overlapped ? 1 : 0;
  };
  for (;;) {
    ASSERT_LT(SteadyClock::now(), deadline) << "the runs and the imports did not end in time";
    if (import && import->Ended()) {
      ImportBatch& b = batches.back();
      b.ended = import->ended();
      b.done = true;
      ASSERT_EQ(import->ExitCode(), 0) << "import batch " << batches.size() << ": " << import->Errors();
      import.reset();
      importing = Seconds(SteadyClock::now() - start) < span;
    }
    if (!import && importing) {
      ImportBatch b;
      std::string lines;
      for (int i = 0; i < 20; ++i, ++next_new) {
        lines += RecordLine('N', next_new);
        b.names.push_back(RecordName('N', next_new));
      }
      const std::string file = logs_.Join("batch" + std::to_string(batches.size()) + ".jsonl");
      WriteFileBytes(file, lines);
      const int s = static_cast<int>(batches.size() % 2);
      usleep(std::uniform_int_distribution<useconds_t>(0, 200000)(rng));
      import = Start(s, {ZantoriaDbBinary(), "import", Base(s), file}, "import.err");
      b.started = import->started();
      batches.push_back(std::move(b));
    }
    bool running = false;
    for (Runner& r : runners) {
      if (r.run && r.run->Ended()) {
        check_run(r);
        if (HasFatalFailure()) return;
        r.run.reset();
        // The freshening run changes mounts from run to run.
        if (r.list.empty()) r.station = 1 - r.station;
      }
      if (!r.run && (importing || import)) r.run = Start(r.station, r.args, "run" + r.name.substr(0, 4) + ".err");
      running = running || r.run != nullptr;
    }
    if (!running && !importing && !import) break;
    usleep(1000);
  }
  ExpectWhole(0, "at the end");
  std::map<std::string, int> all = old_;
  for (const ImportBatch& b : batches)
    for (const std::string& n : b.names) all[n] = 1;
  EXPECT_EQ(Dumped(1), all);
  size_t entries = 0;
  for (const Runner& r : runners) {
    EXPECT_GE(r.runs, 2) << r.name;
    if (!r.list.empty()) {
      EXPECT_GT(r.overlapped, 0) << r.name << ": no run overlapped an import batch";
      entries += static_cast<size_t>(r.runs) * r.alone.size();
    }
    std::printf("%s: %d runs, %d during an import batch\n", r.name.c_str(), r.runs, r.overlapped);
  }
  std::printf("imports: %zu batches of 20 records in %.1f s; at least %zu list entries checked\n", batches.size(),
              Seconds(SteadyClock::now() - start), entries);
}

// A station's machine crashes: the GlusterFS client of mount A is killed
// (kill -9) while a program through A holds the exclusive lock in the
// middle of a journalled import or of a freshening update, and mount A is
// made again. The next open through mount B undoes the journal left behind:
// the database checks, every record that was there before is there once,
// and an imported record is there once or not at all.
TEST_F(GlusterTest, AStationsMachineCrashingMidChangeIsUndoneThroughTheOtherMount) {
  const std::string volume = Env("ZANTORIA_GLUSTER_VOLUME");
  if (volume.empty()) GTEST_SKIP() << "ZANTORIA_GLUSTER_VOLUME is not set";
  const std::string options = Env("ZANTORIA_GLUSTER_MOUNT_OPTIONS");
  MakeBbs(true);
  if (HasFatalFailure()) return;
  std::mt19937 rng(22);
  int next_new = 0;
  int kills = 0, imports_cut = 0, updates_cut = 0;
  std::set<std::string> imported;
  for (int round = 0; round < Crashes() * 2; ++round) {
    const bool freshen = round % 2 == 1;
    SCOPED_TRACE((freshen ? "freshening run, round " : "import, round ") + std::to_string(round));
    std::vector<std::string> args;
    if (freshen) {
      args = {ZantoriaBinary(), "Files.cfg"};
    } else {
      // Enough records for several of import's batches, each under the
      // exclusive lock for a while even at the mount's speed.
      std::string lines;
      for (int i = 0; i < 3000; ++i, ++next_new) {
        lines += RecordLine('N', next_new);
        imported.insert(RecordName('N', next_new));
      }
      WriteFileBytes(logs_.Join("crash.jsonl"), lines);
      args = {ZantoriaDbBinary(), "import", Base(0), logs_.Join("crash.jsonl")};
    }
    auto program = Start(0, args, "crash.err");
    // Caught holding the exclusive lock, after a random part of its work.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
    bool caught = false;
    while (!caught && !program->Ended() && SteadyClock::now() < deadline) {
      if (!ExclusiveLockHeld(Control(1))) {
        usleep(200);
        continue;
      }
      usleep(std::uniform_int_distribution<useconds_t>(0, freshen ? 20000 : 50000)(rng));
      if (kill(program->pid(), SIGSTOP) != 0) break;
      usleep(20000);
      caught = ExclusiveLockHeld(Control(1));
      if (!caught) kill(program->pid(), SIGCONT);
    }
    if (!caught) {
      program->Wait();
      continue;
    }
    // The machine goes: its client first, then the program (stopped).
    const pid_t client = ClientOf(mount_[0]);
    ASSERT_GT(client, 0) << "no GlusterFS client for " << mount_[0];
    ASSERT_EQ(kill(client, SIGKILL), 0);
    kill(-program->pid(), SIGKILL);
    program->Wait();
    ++kills;
    (freshen ? updates_cut : imports_cut) += 1;
    // Its locks go with its connection to the server.
    const auto freed_by = SteadyClock::now() + std::chrono::seconds(30);
    while (ExclusiveLockHeld(Control(1)) && SteadyClock::now() < freed_by) usleep(10000);
    EXPECT_FALSE(ExclusiveLockHeld(Control(1))) << "the crashed station's lock outlived its machine";
    // The machine comes back.
    ASSERT_EQ(Shell("umount -l '" + mount_[0] + "'"), 0);
    ASSERT_EQ(Shell("mount -t glusterfs " + (options.empty() ? "" : "-o " + options + " ") + volume + " '" +
                    mount_[0] + "'"),
              0);
    // The other station comes first: its open undoes the journal.
    ExpectWhole(1, "after the crash");
    const std::map<std::string, int> now = Dumped(1);
    for (const auto& [name, count] : old_)
      EXPECT_EQ(now.count(name) ? now.at(name) : 0, 1) << name << " was there before";
    for (const auto& [name, count] : now) {
      EXPECT_EQ(count, 1) << name;
      EXPECT_TRUE(old_.count(name) || imported.count(name)) << name << " came from nowhere";
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(imports_cut, 0) << "no import was caught holding the lock";
  EXPECT_GT(updates_cut, 0) << "no freshening update was caught holding the lock";
  std::printf("client crashes: %d (%d imports, %d freshening updates), database whole after each\n", kills,
              imports_cut, updates_cut);
}

}  // namespace
}  // namespace zantoria::testing
