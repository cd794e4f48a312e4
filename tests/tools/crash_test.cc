// Whole programs killed at random moments: a journalled zantoria-db import,
// a zantoria run that freshens the archived list's record in a journalled
// database shared on a network, and an import without the journal. After
// each kill the next open undoes what was left half done: the database
// checks, every record that was there before is there exactly once, and a
// record that was being added or updated is whole in its old or its new
// form. A killed process leaves no lock or station number that blocks the
// next one.
//
// The number of kills of each kind is ZANTORIA_CRASH_KILLS (a short run by
// default; set it to 500 or more for a stress run).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "filedb/file_db_fixture.h"
#include "filedb/file_record.h"
#include "isam/engine.h"
#include "support/child_process.h"
#include "support/db_commands_run.h"
#include "support/key_walk.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "tools/db_commands.h"

namespace zantoria::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

int Kills(int by_default) {
  const char* v = std::getenv("ZANTORIA_CRASH_KILLS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : by_default;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void SleepMicros(int64_t us) {
  if (us <= 0) return;
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The dump's records by "NAME/area", with how often each pair occurs.
struct Records {
  std::map<std::string, json> by_name;
  std::map<std::string, int> count;
};

Records DumpRecords(const std::string& base) {
  Records r;
  DbResult dump = Db({"dump", base});
  EXPECT_EQ(dump.code, 0) << dump.err;
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    json j = json::parse(line);
    std::string key = j["Name"].get<std::string>() + "/" + std::to_string(j["Area"].get<int>());
    r.by_name[key] = j;
    r.count[key] += 1;
  }
  return r;
}

// The database checks, and opening it for that did not have to wait for a
// lock left behind: the engine waits about 3 seconds for a lock, and the
// tool then tries again up to 50 times, half a second to a second apart.
void ExpectSoundAfterKill(const std::string& base, double* longest_check) {
  const auto start = Clock::now();
  DbResult check = Db({"check", base});
  const double took = Seconds(Clock::now() - start);
  *longest_check = std::max(*longest_check, took);
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_LT(took, 10.0) << "a lock or station number was left behind";
}

std::string GoodLine(int i) {
  // Every fourth record has an extended description of several slots.
  std::string ext = i % 4 == 0 ? std::string(300 + i % 700, static_cast<char>('a' + i % 26)) : "";
  return R"({"Name":"F)" + std::to_string(i) + R"(.ZIP","Area":)" + std::to_string(1 + i % 7) + R"(,"Size":)" +
         std::to_string(i * 13) + R"(,"UploadDate":"2026-01-02","UploadTime":"03:04:05","Description":"File )" +
         std::to_string(i) + R"(","ExtDesc":")" + ext + R"("})" + "\n";
}

class ImportCrashTest : public ::testing::Test {
 protected:
  static constexpr int kNewRecords = 2500;

  ImportCrashTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) {}

  // A database of 200 records of which every tenth has been taken out again
  // (so that new records reuse free slots), and a file of kNewRecords new
  // ones: more than two of import's batches.
  void SetUp() override {
    ASSERT_FALSE(ZantoriaDbBinary().empty());
    base_ = dir_.Join("ALLFILES");
    std::string first, added;
    for (int i = 0; i < 200; ++i) first += GoodLine(i);
    for (int i = 200; i < 200 + kNewRecords; ++i) added += GoodLine(i);
    dir_.Write("first.jsonl", first);
    dir_.Write("added.jsonl", added);
    ASSERT_EQ(Db({"import", base_, "first.jsonl"}).code, 0);
    {
      Engine engine;
      engine.EngineInit(NetworkType::kNone);
      IsamFile* f = nullptr;
      ASSERT_TRUE(engine.OpenIsamFile(f, base_, OpenOptions{false, false, true, false}).ok())
          << engine.EngineError();
      // Take out every tenth record by key 2 order: its keys, then its slots.
      const auto entries = WalkKey(engine, f, 2);
      for (size_t i = 0; i < entries.size(); i += 10)
        ASSERT_NO_FATAL_FAILURE(RemoveRecord(engine, f, entries[i].second));
      EXPECT_TRUE(engine.CloseIsamFile(f).ok()) << engine.EngineError();
      engine.EngineDone();
    }
    ASSERT_EQ(Db({"check", base_}).code, 0);
    before_ = DumpRecords(base_);
    ASSERT_EQ(before_.by_name.size(), 180u);
    for (const char* ext : {".DAT", ".IX", ".DIA"}) saved_[ext] = *dir_.Read(std::string("ALLFILES") + ext);

    // The records as they are once imported, and how long an import takes
    // (the shortest of three: the first one finds nothing cached).
    import_seconds_ = 1e9;
    for (int i = 0; i < 3; ++i) {
      PutBack();
      const auto start = Clock::now();
      ASSERT_EQ(ChildProcess({ZantoriaDbBinary(), "import", base_, "added.jsonl"}, {.dir = dir_.path()}).Wait(),
                0);
      import_seconds_ = std::min(import_seconds_, Seconds(Clock::now() - start));
    }
    whole_ = DumpRecords(base_);
    ASSERT_EQ(whole_.by_name.size(), 180u + kNewRecords);
  }

  void PutBack() {
    for (const auto& [ext, bytes] : saved_) dir_.Write("ALLFILES" + ext, bytes);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".bak") != std::string::npos || name.find(".lost") != std::string::npos) {
        std::filesystem::remove(entry.path());
      }
    }
  }

  // Every record that was there before is there once and unchanged; every
  // other record is one of the import's, whole. Returns how many of the
  // import's records are there.
  size_t ExpectEveryRecordWhole(const Records& now) {
    for (const auto& [key, record] : before_.by_name) {
      EXPECT_EQ(now.count.count(key) ? now.count.at(key) : 0, 1) << key;
      if (now.by_name.count(key)) {
        EXPECT_EQ(now.by_name.at(key), record) << key;
      }
    }
    size_t added = 0;
    for (const auto& [key, record] : now.by_name) {
      if (before_.by_name.count(key)) continue;
      ++added;
      EXPECT_EQ(now.count.at(key), 1) << key;
      EXPECT_TRUE(whole_.by_name.count(key)) << key;
      if (whole_.by_name.count(key)) {
        EXPECT_EQ(record, whole_.by_name.at(key)) << key;
      }
    }
    return added;
  }

  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  std::string base_;
  std::map<std::string, std::string> saved_;
  Records before_, whole_;
  double import_seconds_ = 0;
};

TEST_F(ImportCrashTest, AKilledJournalledImportLeavesEveryRecordWholeOrAbsent) {
  std::mt19937 rng(12);
  const int kills = Kills(30);
  const auto window = static_cast<int64_t>(import_seconds_ * 1.2e6);
  int killed = 0, none = 0, some = 0, all = 0;
  double longest_check = 0;
  // Until at least one kill has landed in the middle of an import (a slow
  // start of the program may take the first ones), up to three times over.
  int n = 0;
  for (; n < kills || (some == 0 && n < 3 * kills); ++n) {
    SCOPED_TRACE(::testing::Message() << "kill " << n);
    PutBack();
    ChildProcess import({ZantoriaDbBinary(), "import", base_, "added.jsonl"}, {.dir = dir_.path()});
    SleepMicros(std::uniform_int_distribution<int64_t>(0, window)(rng));
    killed += import.Kill() ? 1 : 0;
    ExpectSoundAfterKill(base_, &longest_check);
    const size_t added = ExpectEveryRecordWhole(DumpRecords(base_));
    (added == 0 ? none : added == kNewRecords ? all : some) += 1;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf(
      "journalled import: %d kills (%d while running): nothing added %d, part %d, all %d; "
      "longest check after a kill %.3f s\n",
      n, killed, none, some, all, longest_check);
  EXPECT_GT(some, 0) << "no kill landed in the middle of the import";
}

TEST_F(ImportCrashTest, RebuildBringsBackEveryRecordAfterAKilledImportWithoutTheJournal) {
  std::mt19937 rng(34);
  const int kills = Kills(20);
  const auto window = static_cast<int64_t>(import_seconds_ * 1.2e6);
  int killed = 0, rebuilt = 0;
  double longest_check = 0;
  for (int n = 0; n < kills; ++n) {
    SCOPED_TRACE(::testing::Message() << "kill " << n);
    PutBack();
    ChildProcess import({ZantoriaDbBinary(), "import", base_, "added.jsonl", "--no-journal"},
                        {.dir = dir_.path()});
    SleepMicros(std::uniform_int_distribution<int64_t>(0, window)(rng));
    killed += import.Kill() ? 1 : 0;
    if (Db({"check", base_}).code != 0) {
      // Left marked as not closed, or with stray slots: rebuild repairs it.
      DbResult r = Db({"rebuild", base_});
      EXPECT_TRUE(r.code == 0 || r.code == 1) << r.out << r.err;
      ++rebuilt;
    }
    ExpectSoundAfterKill(base_, &longest_check);
    ExpectEveryRecordWhole(DumpRecords(base_));
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("import without the journal: %d kills (%d while running), %d rebuilt\n", kills, killed, rebuilt);
}

// --- A freshening run of zantoria -------------------------------------------

class FreshenCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ZantoriaBinary().empty());
    ASSERT_FALSE(ZantoriaDbBinary().empty());
    std::filesystem::copy(SourceDir() + "/examples/demo-bbs", dir_.path(),
                          std::filesystem::copy_options::recursive);
    // Network type 2 (DOS file sharing) and the journal.
    std::string make_wild = *dir_.Read("WC/MakeWild.Dat");
    make_wild[687] = 2;
    make_wild[688] = 2;
    dir_.Write("WC/MakeWild.Dat", make_wild);
    base_ = dir_.Join("WC/FILEDB/ALLFILES");
    ASSERT_EQ(Db({"import", base_, dir_.Join("allfiles.jsonl")}).code, 0);
    before_ = DumpRecords(base_);
    ASSERT_TRUE(before_.by_name.count(kArchive));
    now_ = before_.by_name.at(kArchive);
  }

  // The control file's size: 254 bytes while it holds a valid change table,
  // less or more while a station changes the database (the journal in its
  // place).
  int64_t ControlSize() const {
    struct stat st {};
    if (stat(dir_.Join("WC/FILEDB/ALLFILES.DIA").c_str(), &st) != 0) return -1;
    return st.st_size;
  }
  static constexpr int64_t kTableSize = 254;

  // The archive's state, to see the archiver replace it.
  std::string ArchiveStamp() const {
    struct stat st {};
    if (stat(dir_.Join(kArchivePath).c_str(), &st) != 0) return "";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }

  // After a kill: every record is there once, all but the archive's
  // unchanged; the archive's is its last state or the new one, whole.
  // Returns true when it was freshened by this run.
  bool ExpectRecordsWhole(const std::string& clock_text) {
    Records now = DumpRecords(base_);
    EXPECT_EQ(now.by_name.size(), before_.by_name.size());
    for (const auto& [key, record] : before_.by_name) {
      EXPECT_EQ(now.count.count(key) ? now.count.at(key) : 0, 1) << key;
      if (key != kArchive && now.by_name.count(key)) {
        EXPECT_EQ(now.by_name.at(key), record) << key;
      }
    }
    if (!now.by_name.count(kArchive)) return false;
    const json got = now.by_name.at(kArchive);
    if (got == now_) return false;
    // Freshened: the size of the archive the run made, today, now; every
    // other field as it was.
    json a = got, b = now_;
    for (const char* changed : {"Size", "UploadDate", "UploadTime"}) {
      a.erase(changed);
      b.erase(changed);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(got["UploadDate"], clock_text.substr(0, 10));
    EXPECT_EQ(got["UploadTime"], clock_text.substr(11));
    const auto archive = dir_.Read(kArchivePath);
    EXPECT_TRUE(archive.has_value());
    if (archive) {
      EXPECT_EQ(got["Size"], archive->size());
    }
    now_ = got;
    return true;
  }

  // The lists as they stand before a run.
  void NoteLists() {
    for (const char* name : kLists) lists_before_[name] = dir_.Read(name).value_or("");
  }

  // After a killed run each list is the one from before, byte for byte, or
  // a complete new one (the run had put it in place): as many lines and the
  // same closing lines (the footer). Lists are never seen half written, and
  // at most one temporary file per list is left (the killed run's; the next
  // run removes it).
  void ExpectPreviousListsIntact() {
    auto lines = [](const std::string& text) {
      std::vector<std::string> out;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      return out;
    };
    for (const char* name : kLists) {
      const std::string before = lists_before_[name];
      const std::string now = dir_.Read(name).value_or("");
      if (now == before) continue;
      const std::vector<std::string> a = lines(before), b = lines(now);
      ASSERT_EQ(b.size(), a.size()) << name << " is neither the old list nor a complete new one";
      for (size_t i = a.size() >= 3 ? a.size() - 3 : 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i], a[i]) << name << " line " << i + 1;
      }
    }
    int temporary = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().ends_with(".zantoria-tmp")) ++temporary;
    }
    EXPECT_LE(temporary, static_cast<int>(std::size(kLists))) << "temporary lists pile up";
  }

  static constexpr const char* kLists[] = {"FILES.TXT", "FILES.BBS"};
  std::map<std::string, std::string> lists_before_;
  static constexpr const char* kArchive = "WCFILES.ZIP/3";
  static constexpr const char* kArchivePath = "WC/FILES/AREA3/WCFILES.ZIP";
  TempDir dir_;
  std::string base_;
  Records before_;
  json now_;
};

TEST_F(FreshenCrashTest, AKilledRunLeavesTheArchivesRecordWholeAndTheDatabaseSound) {
  ScopedCwd cwd(dir_.path());
  ScopedEnv drive("ZANTORIA_DRIVE_C", dir_.path());
  ScopedEnv comspec("COMSPEC", std::nullopt);
  std::mt19937 rng(56);
  // Each run gets its own clock, one minute after the last, so that its
  // freshened record is told apart from the one before.
  int minute = 0;
  auto next_clock = [&] {
    ++minute;
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-16 %02d:%02d:00", 8 + minute / 60 % 12, minute % 60);
    return std::string(text);
  };

  // A whole run: how long it takes, and how long from the archiver's new
  // archive to the end of the run (the freshening).
  // Whole runs: how long one takes, how long from the archiver's new
  // archive to the end of the run, and how long the database change of the
  // freshening takes (the control file holds a journal meanwhile). The
  // first run is slower (nothing cached yet): the shortest of three counts.
  std::string clock_text;
  double run_seconds = 1, after_archive = 1, change = 0;
  for (int i = 0; i < 3; ++i) {
    clock_text = next_clock();
    ScopedEnv clock("ZANTORIA_CLOCK", clock_text);
    const std::string stamp = ArchiveStamp();
    const auto start = Clock::now();
    ChildProcess run({ZantoriaBinary(), "Files.cfg"}, {.dir = dir_.path()});
    auto archived = start, change_began = start, change_ended = start;
    while (!run.Ended()) {
      const auto now = Clock::now();
      const int64_t control = ControlSize();
      if (archived == start && ArchiveStamp() != stamp) archived = now;
      if (change_began == start && control != kTableSize) change_began = now;
      if (change_began != start && change_ended == start && control == kTableSize) change_ended = now;
    }
    const auto end = Clock::now();
    EXPECT_EQ(run.Wait(), 0);
    ASSERT_TRUE(ExpectRecordsWhole(clock_text)) << "a whole run did not freshen the archive's record";
    run_seconds = std::min(run_seconds, Seconds(end - start));
    if (archived != start) after_archive = std::min(after_archive, Seconds(end - archived));
    if (change_ended != start) change = std::max(change, Seconds(change_ended - change_began));
  }
  change = std::max(change, 100e-6);

  const int kills = Kills(30);
  int killed = 0, freshened = 0, in_change = 0;
  double longest_check = 0;
  for (int n = 0; n < kills; ++n) {
    SCOPED_TRACE(::testing::Message() << "kill " << n);
    clock_text = next_clock();
    ScopedEnv clock("ZANTORIA_CLOCK", clock_text);
    const std::string stamp = ArchiveStamp();
    NoteLists();
    ChildProcess run({ZantoriaBinary(), "Files.cfg"}, {.dir = dir_.path()});
    auto micros = [&](double seconds) {
      return std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(seconds * 1e6))(rng);
    };
    switch (n % 3) {
      case 0:  // anywhere in the run
        SleepMicros(micros(run_seconds * 1.2));
        break;
      case 1:  // after the archiver has replaced the archive
        while (!run.Ended() && ArchiveStamp() == stamp) {
        }
        SleepMicros(micros(after_archive * 1.2));
        break;
      default:  // in the middle of the freshening's database change
        while (!run.Ended() && ControlSize() == kTableSize) {
        }
        SleepMicros(micros(change * 1.2));
        if (!run.Ended() && ControlSize() != kTableSize) ++in_change;
        break;
    }
    killed += run.Kill() ? 1 : 0;
    ExpectSoundAfterKill(base_, &longest_check);
    freshened += ExpectRecordsWhole(clock_text) ? 1 : 0;
    ExpectPreviousListsIntact();
    if (::testing::Test::HasFailure()) break;
  }
  // A run after the last kill finishes, and no temporary list is left.
  {
    ScopedEnv clock("ZANTORIA_CLOCK", next_clock());
    ChildProcess run({ZantoriaBinary(), "Files.cfg"}, {.dir = dir_.path()});
    EXPECT_EQ(run.Wait(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".zantoria-tmp")) << entry.path();
    }
  }
  std::printf(
      "freshening run: %d kills (%d while running, %d in the middle of the database change): "
      "freshened %d; longest check after a kill %.3f s\n",
      kills, killed, in_change, freshened, longest_check);
}

}  // namespace
}  // namespace zantoria::testing
