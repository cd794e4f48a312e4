#include "freshener/freshener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "console/cell_screen.h"
#include "filedb/file_db_fixture.h"
#include "support/db_tool.h"
#include "support/paths.h"
#include "support/screen_snapshot.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace zantoria::testing {
namespace {

using nlohmann::json;

// A screen that is either looked at (the freshener pauses on it) or
// headless, and that keeps the message lines written to it.
class TestScreen final : public CellScreen {
 public:
  explicit TestScreen(bool headless) : headless_(headless) {}
  bool headless() const override { return headless_; }
  std::vector<std::string> lines;

 protected:
  void LineWritten(std::string_view text) override { lines.emplace_back(text); }

 private:
  bool headless_;
};

// A fake clock that copies the window rows (7 to 19) while the freshener
// pauses, when the window is up.
class WatchingClock final : public FakeClock {
 public:
  WatchingClock(CivilTime now, const CellScreen& screen) : FakeClock(now), screen_(screen) {}
  void SleepMs(int64_t ms) override {
    rows.clear();
    attrs.clear();
    for (int row = 7; row <= 19; ++row) {
      rows[row] = screen_.TextAt(row, 1, 80);
      attrs[row] = screen_.At(row, 20).attr;
    }
    pauses.push_back(ms);
    FakeClock::SleepMs(ms);
  }
  std::map<int, std::string> rows;    // by row number, during the last pause
  std::map<int, std::uint8_t> attrs;  // attribute at column 20 of each row
  std::vector<int64_t> pauses;

 private:
  const CellScreen& screen_;
};

// Columns 12 to 70 of a window row holding `text` centred in 50 columns
// from column 16 (blank when `text` is empty).
std::string Inside(const std::string& text) {
  std::string field(50, ' ');
  field.replace((50 - text.size()) / 2, text.size(), text);
  return "    " + field + "     ";
}

// Runs zantoria-db with `args` (its error output joins the output).
CommandResult ZantoriaDb(const std::vector<std::string>& args) { return RunDbTool(args); }

// The dumped records, one JSON object each, in the order of key `key`.
std::vector<json> Dump(const std::string& base, int key = 1) { return DumpedRecords(base, key); }

std::vector<std::string> Names(const std::vector<json>& records) {
  std::vector<std::string> out;
  for (const json& r : records) out.push_back(r["Name"]);
  return out;
}

json Without(json record, std::initializer_list<const char*> fields) {
  for (const char* f : fields) record.erase(f);
  return record;
}

RunFigures Figures() {
  RunFigures f;
  f.listed_files = 120;
  f.record_count = 300;
  f.elapsed = SplitSeconds(62);
  return f;
}

const std::vector<std::string> kStatisticsLog = {
    "08:15 Zantoria - Generating File List ",
    "        Processed 120 of 300 files.",
    "        Time Elapsed : 0 : Hrs  1 : Mins  2 : Secs",
    "        Averaged 1.94 files per second.",
};
const std::vector<std::string> kStatisticsRows = {
    "Processed 120 of 300 files.",
    "Time Elapsed : 0 : Hours  1 : Minutes  2 : Seconds",
    "Averaged 1.94 files per second.",
};

// The BBS file database of area 7: the archived list LIST.ZIP, with an
// extended description longer than the record buffer and bytes no field
// covers, between two other files in upload order.
std::string AreaSevenRecords() {
  std::string ext;
  for (int i = 0; i < 1300; ++i) ext += static_cast<char>('a' + i % 26);
  return R"({"Name":"OLDER.ZIP","Area":7,"Size":10,"UploadDate":"1990-01-01","UploadTime":"10:00:00"})"
         "\n"
         R"({"Name":"LIST.ZIP","Area":7,"Size":12,"UploadDate":"1995-03-21","UploadTime":"13:05:09","Description":"All the files","Downloads":5,"Flags":4,"LastDownloadDate":"2026-11-30","Password":"","Key4Text":"Sysop","Key4Number":1,"Unused164":"FF","ExtDesc":")" +
         ext + R"("})" +
         "\n"
         R"({"Name":"NEWER.ZIP","Area":7,"Size":30,"UploadDate":"2020-06-01","UploadTime":"09:00:00"})"
         "\n"
         R"({"Name":"LIST.ZIP","Area":8,"Size":44,"UploadDate":"1995-03-21","UploadTime":"13:05:09"})"
         "\n";
}

// Builds the database bbs/ALLFILES under `dir` (the current directory)
// from JSON Lines.
void ImportInto(const TempDir& dir, const std::string& lines) {
  dir.Write("records.jsonl", lines);
  CommandResult r = ZantoriaDb({"create", "bbs/ALLFILES"});
  ASSERT_EQ(r.code, 0) << r.out;
  r = ZantoriaDb({"import", "bbs/ALLFILES", "records.jsonl"});
  ASSERT_EQ(r.code, 0) << r.out;
}

class FreshenerTest : public ::testing::Test {
 protected:
  FreshenerTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) {
    dir_.MakeDir("bbs");
    dir_.MakeDir("files7");
    settings_.freshenList = true;
    settings_.archivePath = "C:\\FILES7\\list.zip";
    settings_.listArea = 7;
    settings_.activityLog = true;
    settings_.activityLogPath = "C:\\BBS\\Activity.1";
    // Kept without its trailing backslash, as FileArea.Dat may hold it.
    directories_[7] = "C:\\FILES7";
    directories_[8] = "C:\\FILES8\\";
  }

  void TearDown() override {
    if (station_) station_->db.CloseFileDatabase();
    if (imported_) {
      CommandResult check = ZantoriaDb({"check", kBase});
      EXPECT_EQ(check.code, 0) << check.out;
    }
  }

  void Import(const std::string& lines) {
    ImportInto(dir_, lines);
    imported_ = true;
  }

  Station& Open(uint8_t network_type = 0) {
    station_ = std::make_unique<Station>(kBase, network_type);
    EXPECT_TRUE(station_->started);
    EXPECT_TRUE(station_->db.OpenFileDatabase());
    return *station_;
  }

  FreshenOutcome Freshen(Screen& screen, Clock& clock) {
    AreaDirectoryLookup lookup = [this](int area) {
      ++lookups_;
      auto it = directories_.find(area);
      return it == directories_.end() ? std::string() : it->second;
    };
    return FreshenArchive(settings_, Figures(), lookup, station_->db, screen, clock);
  }

  std::vector<std::string> ActivityLog() { return CrLfLines(dir_.Read("bbs/Activity.1").value_or("")); }

  static constexpr const char* kBase = "bbs/ALLFILES";
  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  FreshenSettings settings_;
  std::map<int, std::string> directories_;
  int lookups_ = 0;
  bool imported_ = false;
  std::unique_ptr<Station> station_;
};

TEST_F(FreshenerTest, FreshensTheArchivesRecordAndKeepsEverythingElse) {
  ASSERT_NO_FATAL_FAILURE(Import(AreaSevenRecords()));
  dir_.Write("files7/LIST.ZIP", std::string(3456, 'z'));
  const std::vector<json> before = Dump(kBase);
  EXPECT_EQ(Names(Dump(kBase, 3)), (std::vector<std::string>{"OLDER.ZIP", "LIST.ZIP", "NEWER.ZIP", "LIST.ZIP"}));

  Open();
  TestScreen screen(/*headless=*/false);
  screen.FillRect(Rect{1, 1, 25, 80}, 176, 0x07);
  const auto screen_before = Snapshot(screen);
  WatchingClock clock({2026, 12, 16, 8, 15, 42}, screen);
  EXPECT_EQ(Freshen(screen, clock), FreshenOutcome::kFreshened);
  station_->db.CloseFileDatabase();

  // The window while it is up.
  const std::string shade(1, char(176));
  auto framed = [&](const std::string& inside) {
    return std::string(10, char(176)) + "\xB3" + inside + "\xB3" + shade + std::string(8, char(176));
  };
  std::map<int, std::string> want = {
      {9, "Found : LIST.ZIP ...  Processing !"},
      {10, "Getting File Info from C:\\FILES7\\LIST.ZIP"},
      {11, "The New File Size for LIST.ZIP is : 3456 Bytes"},
      {12, ""},
      {13, kStatisticsRows[0]},
      {14, kStatisticsRows[1]},
      {15, kStatisticsRows[2]},
      {16, ""},
      {17, "Wildcat Database Updated Successfully."},
      {18, ""},
  };
  for (const auto& [row, text] : want) {
    EXPECT_EQ(clock.rows[row], framed(Inside(text))) << "row " << row;
    EXPECT_EQ(clock.attrs[row], row >= 13 && row <= 15 ? 0x1E : 0x1F) << "row " << row;
  }
  EXPECT_EQ(clock.rows[8], framed(std::string(59, ' ')));
  EXPECT_EQ(clock.rows[7].substr(10, 61), "\xD5" + std::string(59, char(205)) + "\xB8");
  EXPECT_EQ(clock.rows[19].substr(10, 62), "\xD4" + std::string(21, char(205)) + " File Freshener " +
                                               std::string(22, char(205)) + "\xBE" + shade);
  // Two seconds with the activity log on; then the window is gone.
  EXPECT_EQ(clock.pauses, std::vector<int64_t>{2'000});
  EXPECT_EQ(Snapshot(screen), screen_before);
  EXPECT_TRUE(screen.lines.empty());

  // Only size, date and time changed, and only the key-3 entry moved.
  const std::vector<json> after = Dump(kBase);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i]["Name"] == "LIST.ZIP" && after[i]["Area"] == 7) {
      EXPECT_EQ(after[i]["Size"], 3456);
      EXPECT_EQ(after[i]["UploadDate"], "2026-12-16");
      EXPECT_EQ(after[i]["UploadTime"], "08:15:42");
      EXPECT_EQ(Without(after[i], {"Size", "UploadDate", "UploadTime"}),
                Without(before[i], {"Size", "UploadDate", "UploadTime"}));
      EXPECT_EQ(after[i]["ExtDesc"].get<std::string>().size(), 1300u);
      EXPECT_EQ(after[i]["Unused164"], before[i]["Unused164"]);
    } else {
      EXPECT_EQ(after[i], before[i]);
    }
  }
  EXPECT_EQ(Names(Dump(kBase, 3)), (std::vector<std::string>{"OLDER.ZIP", "NEWER.ZIP", "LIST.ZIP", "LIST.ZIP"}));

  // A new activity log: the blank line, the statistics, the size, the news.
  std::vector<std::string> log = {" "};
  log.insert(log.end(), kStatisticsLog.begin(), kStatisticsLog.end());
  log.push_back("        The New File Size for LIST.ZIP is : 3456 Bytes");
  log.push_back("        LIST.ZIP was freshened in the Wildcat Database!");
  EXPECT_EQ(ActivityLog(), log);
}

// The record is looked up by the archive's upper-cased name; a name stored
// in lower case matches and is stored in upper case afterwards. Without the
// activity log nothing is logged and the window stays up five seconds.
TEST_F(FreshenerTest, AStoredLowerCaseNameMatchesAndIsStoredUpperCase) {
  ASSERT_NO_FATAL_FAILURE(Import(R"({"Name":"list.zip","Area":7,"Size":1,"Downloads":9})"
                                 "\n"));
  dir_.Write("files7/list.zip", "12345");
  settings_.archivePath = "C:\\FILES7\\LIST.ZIP";
  settings_.activityLog = false;
  Open();
  TestScreen screen(false);
  WatchingClock clock({2026, 12, 16, 23, 59, 59}, screen);
  EXPECT_EQ(Freshen(screen, clock), FreshenOutcome::kFreshened);
  EXPECT_EQ(clock.pauses, std::vector<int64_t>{5'000});
  EXPECT_EQ(clock.rows[10], clock.rows[10].substr(0, 11) + Inside("Getting File Info from C:\\FILES7\\LIST.ZIP") +
                                clock.rows[10].substr(70));
  station_->db.CloseFileDatabase();
  const std::vector<json> after = Dump(kBase);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["Name"], "LIST.ZIP");
  EXPECT_EQ(after[0]["Size"], 5);
  EXPECT_EQ(after[0]["Downloads"], 9);
  EXPECT_EQ(after[0]["UploadTime"], "23:59:59");
  EXPECT_FALSE(dir_.Exists("bbs/Activity.1"));
}

// Runs in which nothing may change in the database.
TEST_F(FreshenerTest, NothingChangesWhenTheRecordOrTheFileIsNotThere) {
  struct Case {
    const char* what;
    uint16_t list_area;
    const char* archive;
    bool file_on_disk;
    FreshenOutcome outcome;
    std::vector<std::string> message_lines;
    std::string row9;
    std::vector<std::string> log_after_statistics;
    int64_t pause_ms;
    // clang-format off
  } cases[] = {
      {"no AREA line: list area 0", 0, "C:\\FILES7\\LIST.ZIP", true, FreshenOutcome::kNotFound,
       {"Error Finding File :LIST.ZIP   In Area : 0", "Change Line 3 on your .cfg file to :   Area # Filename",
        "See Zantoria.new for more details"},
       "", {}, 5'000},
      {"no record of that name in the area", 7, "C:\\FILES7\\NEW.ZIP", true, FreshenOutcome::kNotFound,
       {"Error Finding File :NEW.ZIP   In Area : 7", "Change Line 3 on your .cfg file to :   Area # Filename",
        "See Zantoria.new for more details"},
       "", {}, 5'000},
      {"the archive is missing on disk", 7, "C:\\FILES7\\LIST.ZIP", false, FreshenOutcome::kUnableToOpen, {},
       "Unable to Open   !", {"        Unable to Open   !"}, 2'000},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    ScopedEnv drive("ZANTORIA_DRIVE_C", dir.path());
    dir.MakeDir("bbs");
    dir.MakeDir("files7");
    ASSERT_NO_FATAL_FAILURE(ImportInto(dir, AreaSevenRecords()));
    if (c.file_on_disk) dir.Write("files7/LIST.ZIP", "new archive");
    const std::vector<json> before = Dump(kBase);

    auto station = std::make_unique<Station>(kBase, 0);
    ASSERT_TRUE(station->db.OpenFileDatabase());
    TestScreen screen(false);
    WatchingClock clock({2026, 12, 16, 8, 15, 42}, screen);
    settings_.listArea = c.list_area;
    settings_.archivePath = c.archive;
    std::vector<std::string> messages;
    EXPECT_EQ(FreshenArchive(
                  settings_, Figures(), [&](int a) { return directories_[a]; }, station->db, screen, clock,
                  [&](std::string_view line) { messages.emplace_back(line); }),
              c.outcome);
    station->db.CloseFileDatabase();

    EXPECT_EQ(messages, c.message_lines);
    EXPECT_TRUE(screen.lines.empty());
    EXPECT_EQ(clock.rows[9].substr(11, 59), Inside(c.row9));
    EXPECT_EQ(clock.rows[10].substr(11, 59), Inside(""));
    EXPECT_EQ(clock.rows[11].substr(11, 59), Inside(""));
    EXPECT_EQ(clock.rows[17].substr(11, 59), Inside(""));
    EXPECT_EQ(clock.pauses, std::vector<int64_t>{c.pause_ms});
    std::vector<std::string> log = {" "};
    log.insert(log.end(), kStatisticsLog.begin(), kStatisticsLog.end());
    log.insert(log.end(), c.log_after_statistics.begin(), c.log_after_statistics.end());
    EXPECT_EQ(CrLfLines(dir.Read("bbs/Activity.1").value_or("")), log);
    EXPECT_EQ(Dump(kBase), before);
    EXPECT_EQ(ZantoriaDb({"check", kBase}).code, 0);
  }
}

// Freshening off: the time statistics instead, and the window never opens.
TEST_F(FreshenerTest, FresheningOffShowsTheTimeStatistics) {
  ASSERT_NO_FATAL_FAILURE(Import(AreaSevenRecords()));
  dir_.Write("files7/LIST.ZIP", "new archive");
  const std::vector<json> before = Dump(kBase);
  settings_.freshenList = false;
  Open();
  TestScreen screen(false);
  WatchingClock clock({2026, 12, 16, 8, 15, 42}, screen);
  EXPECT_EQ(Freshen(screen, clock), FreshenOutcome::kStatisticsOnly);
  EXPECT_EQ(clock.pauses, std::vector<int64_t>{10'000});
  EXPECT_NE(clock.rows[18].find(" Time Statistics "), std::string::npos);
  EXPECT_EQ(clock.rows[19].find(" File Freshener "), std::string::npos);
  EXPECT_EQ(clock.rows[14].substr(11, 59), Inside(kStatisticsRows[0]));
  EXPECT_EQ(lookups_, 0);
  std::vector<std::string> log = {" "};
  log.insert(log.end(), kStatisticsLog.begin(), kStatisticsLog.end());
  EXPECT_EQ(ActivityLog(), log);
  station_->db.CloseFileDatabase();
  EXPECT_EQ(Dump(kBase), before);
}

// A headless run does not pause at all, and writes the same.
TEST_F(FreshenerTest, HeadlessRunsDoNotPause) {
  ASSERT_NO_FATAL_FAILURE(Import(AreaSevenRecords()));
  dir_.Write("files7/LIST.ZIP", "new archive");
  Open();
  TestScreen screen(/*headless=*/true);
  const auto screen_before = Snapshot(screen);
  WatchingClock clock({2026, 12, 16, 8, 15, 42}, screen);
  EXPECT_EQ(Freshen(screen, clock), FreshenOutcome::kFreshened);
  EXPECT_TRUE(clock.pauses.empty());
  EXPECT_EQ(Snapshot(screen), screen_before);
  EXPECT_EQ(ActivityLog().back(), "        LIST.ZIP was freshened in the Wildcat Database!");
}

// How another node's lock meets the freshener's update: it arrives while
// the freshener measures the archive (between reading the record and
// updating it) and, unless `release_after` is 0, goes after that many
// waits of the retry rule.
struct ConflictCase {
  const char* what;
  int release_after;
};
const ConflictCase kConflictCases[] = {{"released after three waits", 3}, {"never released", 0}};

// Runs the freshener on a shared database (network type 2) in which
// `conflict_on` makes the engine's calls meet a lock until `conflict_off`,
// and checks what the update did.
void ExpectUpdateWaitsForTheLock(const ConflictCase& c, FaultFileIo* io,
                                 const std::function<void(Station&)>& before_run,
                                 const std::function<void()>& conflict_on,
                                 const std::function<void()>& conflict_off) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  ScopedCwd cwd(dir.path());
  ScopedEnv drive("ZANTORIA_DRIVE_C", dir.path());
  dir.MakeDir("files7");
  dir.MakeDir("bbs");
  ASSERT_NO_FATAL_FAILURE(ImportInto(dir, AreaSevenRecords()));
  dir.Write("files7/LIST.ZIP", std::string(77, 'x'));
  const std::vector<json> before = Dump("bbs/ALLFILES");

  FreshenSettings settings;
  settings.freshenList = true;
  settings.archivePath = "C:\\FILES7\\LIST.ZIP";
  settings.listArea = 7;
  settings.activityLog = true;
  settings.activityLogPath = "C:\\BBS\\Activity.1";
  Station me("bbs/ALLFILES", 2, io);
  ASSERT_TRUE(me.db.OpenFileDatabase());
  if (before_run) {
    // A failed ASSERT in before_run returns from it only: stop here too.
    before_run(me);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
  }
  MemoryScreen screen;
  me.retries.notes.clear();
  int waits_seen = 0;
  me.clock.on_sleep = [&](int waits) {
    waits_seen = waits;
    if (waits == c.release_after) conflict_off();
  };
  FakeClock clock({2026, 12, 16, 8, 15, 42});
  const FreshenOutcome outcome = FreshenArchive(
      settings, Figures(),
      [&](int) {
        conflict_on();
        return std::string("C:\\FILES7");
      },
      me.db, screen, clock);
  // The error the freshener showed, before closing resets the engine's result.
  const int16_t update_error = me.engine.EngineError();
  if (c.release_after == 0) conflict_off();
  me.db.CloseFileDatabase();
  const std::vector<std::string> activity = CrLfLines(dir.Read("bbs/Activity.1").value_or(""));
  const std::vector<json> after = Dump("bbs/ALLFILES");
  EXPECT_EQ(ZantoriaDb({"check", "bbs/ALLFILES"}).code, 0);

  if (c.release_after > 0) {
    EXPECT_EQ(outcome, FreshenOutcome::kFreshened);
    EXPECT_EQ(me.retries.notes,
              (std::vector<std::string>{"Lock retry #0", "Lock retry #1", "Lock retry #2", "done"}));
    EXPECT_EQ(me.retry.counter(), 0);
    EXPECT_EQ(waits_seen, 3);
    EXPECT_GE(me.clock.slept_ms(), 3 * 500);
    EXPECT_LT(me.clock.slept_ms(), 3 * 1000);
    EXPECT_EQ(activity.back(), "        LIST.ZIP was freshened in the Wildcat Database!");
    // Only the stations' network-type lines: no lock failure was logged.
    const std::vector<std::string> entries = LogEntries(dir);
    EXPECT_FALSE(entries.empty());
    for (const std::string& e : entries) EXPECT_EQ(e, "MsNet");
    for (const json& r : after) {
      if (r["Name"] == "LIST.ZIP" && r["Area"] == 7) {
        EXPECT_EQ(r["Size"], 77);
      }
    }
  } else {
    // 51 attempts: the first and 50 repetitions, then the error.
    EXPECT_EQ(outcome, FreshenOutcome::kUpdateFailed);
    EXPECT_EQ(waits_seen, 50);
    EXPECT_GE(me.clock.slept_ms(), 50 * 500);
    EXPECT_LT(me.clock.slept_ms(), 50 * 1000);
    const std::vector<std::string> errors = LogEntries(dir);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("Unable to lock file FILE", 0), 0u) << errors[1];
    // The engine's error number, for the operator, as a message line: the
    // lock's, not 0.
    EXPECT_NE(update_error, 0);
    const std::string number = std::to_string(update_error);
    EXPECT_EQ(screen.TextAt(1, 1, static_cast<int>(number.size()) + 1), number + " ");
    EXPECT_EQ(activity.back(), "        The New File Size for LIST.ZIP is : 77 Bytes");
    EXPECT_EQ(after, before);
  }
}

// The engine's file layer answers as a file locked by another node does:
// every read fails, which on a shared database is a lock conflict.
TEST_F(FreshenerTest, TheUpdateWaitsWhileTheDatabaseIsLocked) {
  for (const ConflictCase& c : kConflictCases) {
    FaultFileIo io;
    ExpectUpdateWaitsForTheLock(
        c, &io, nullptr, [&] { io.FailReads(true); }, [&] { io.FailReads(false); });
    if (HasFatalFailure()) return;
  }
}

// Another station takes the exclusive lock on the database.
// Each attempt against a real lock waits out the engine's 3-second lock
// time-out, so this runs the released case only; giving up after 51
// conflicts is shown with the simulated lock above.
TEST_F(FreshenerTest, TheUpdateWaitsForAnotherStationsExclusiveLock) {
  for (const ConflictCase& c : {kConflictCases[0]}) {
    std::unique_ptr<Station> other;
    auto before_run = [&](Station& me) {
      other = std::make_unique<Station>("bbs/ALLFILES", 2);
      ASSERT_TRUE(other->db.OpenFileDatabase());
      // Make sure the two stations really see each other's locks.
      other->db.LockFileDatabase();
      const Status taken = me.engine.TakeExclusiveLock(me.handle());
      const bool conflict = !taken.ok() && taken.error_class() == ErrorClass::kBusy;
      if (!conflict) (void)me.engine.ReleaseLock(me.handle());
      other->db.UnlockFileDatabase();
      ASSERT_TRUE(conflict) << "the second station's exclusive lock did not block this one";
    };
    ExpectUpdateWaitsForTheLock(
        c, nullptr, before_run, [&] { other->db.LockFileDatabase(); },
        [&] {
          other->db.UnlockFileDatabase();
          other->db.CloseFileDatabase();
        });
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

TEST(FreshenerNames, TheLookedUpNameIsTheUpperCasedFileNamePart) {
  EXPECT_EQ(ArchiveRecordName("C:\\BBS\\FILES\\list.zip"), "LIST.ZIP");
  EXPECT_EQ(ArchiveRecordName("D:list.zip"), "LIST.ZIP");
  EXPECT_EQ(ArchiveRecordName("files/List.Zip"), "LIST.ZIP");
  EXPECT_EQ(ArchiveRecordName("LIST.ZIP"), "LIST.ZIP");
}

TEST(FreshenerNames, TheAreaDirectoryGetsItsBackslashWhenItLacksOne) {
  EXPECT_EQ(AreaFileName("C:\\FILES7", "LIST.ZIP"), "C:\\FILES7\\LIST.ZIP");
  EXPECT_EQ(AreaFileName("C:\\FILES7\\", "LIST.ZIP"), "C:\\FILES7\\LIST.ZIP");
  EXPECT_EQ(AreaFileName("D:", "LIST.ZIP"), "D:LIST.ZIP");
  EXPECT_EQ(AreaFileName("", "LIST.ZIP"), "LIST.ZIP");
}

}  // namespace
}  // namespace zantoria::testing
