// Two stations sharing one file database, as two BBS nodes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>

#include "file_db_fixture.h"
#include "isam/checker.h"
#include "support/database_damage.h"

namespace zantoria::testing {
namespace {

// The freshness interval of the read-ahead, in the test clock's
// milliseconds.
constexpr int64_t kFreshMs = FileDatabase::kFreshnessUs / 1000;

class SharingTest : public ::testing::Test {
 protected:
  SharingTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) {
    dir_.MakeDir("bbs");
    a_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\BBS"), 2);
    EXPECT_TRUE(a_->db.OpenFileDatabase());
    b_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\BBS"), 2);
    EXPECT_TRUE(b_->db.OpenFileDatabase());
  }

  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  std::unique_ptr<Station> a_, b_;
};

// A scan stands on F2 (it has read F0 to F2 of area 5) when F2 and the file
// after it go, one file comes right behind F2 and one at the end of the
// area: the scan goes on right after F2, whether its own station made the
// changes on a database opened alone or another station made them on the
// shared one (the scan then looks at the change table once the entries it
// read ahead are older than the freshness interval).
TEST_F(SharingTest, AScanGoesOnRightAfterItsLastEntryWhileFilesComeAndGo) {
  dir_.MakeDir("alone");
  Station alone(FileDatabaseBaseName("C:\\ALONE"), 0, nullptr, 0, /*shared=*/false);
  ASSERT_TRUE(alone.db.OpenFileDatabase());
  struct Case {
    const char* what;
    Station& scanner;
    Station& changer;
  } cases[] = {
      {"one station alone scans and changes", alone, alone},
      {"another station changes the shared database", *b_, *a_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool shared = &c.scanner != &c.changer;
    // The station that changes the database locks it first when it is
    // shared, as a BBS node does.
    auto change = [&](const std::function<void()>& what) {
      if (shared) {
        ASSERT_TRUE(c.changer.db.LockFileDatabase());
      }
      what();
      if (shared) c.changer.db.UnlockFileDatabase();
    };
    std::map<std::string, int32_t> refs;
    change([&] {
      for (const char* name : {"F0.ZIP", "F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP", "F5.ZIP"}) {
        refs[name] = StoreRecord(c.changer.engine, c.changer.handle(), MakeRecord(name, 5));
      }
    });
    if (HasFatalFailure()) return;

    RecordBuffer buffer;
    int32_t ref = 0;
    std::string key = AreaStartKey(5);
    c.scanner.db.SearchFileKey(FileKeyId::kAreaName, key, ref);
    ASSERT_TRUE(c.scanner.engine.EngineOk()) << c.scanner.engine.EngineError();
    RecordBuffer first;
    c.scanner.db.ReadFileRecord(ref, first);
    std::vector<std::string> seen = {DecodeFileRecord(first).Name};
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(c.scanner.db.NextFileRecord(FileKeyId::kAreaName, buffer, ref, key));
      seen.push_back(DecodeFileRecord(buffer).Name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"F0.ZIP", "F1.ZIP", "F2.ZIP"}));

    change([&] {
      RemoveRecord(c.changer.engine, c.changer.handle(), refs["F2.ZIP"]);
      RemoveRecord(c.changer.engine, c.changer.handle(), refs["F3.ZIP"]);
      StoreRecord(c.changer.engine, c.changer.handle(), MakeRecord("F2A.ZIP", 5));
      StoreRecord(c.changer.engine, c.changer.handle(), MakeRecord("F9.ZIP", 5));
    });
    if (HasFatalFailure()) return;
    c.scanner.clock.Advance(kFreshMs);

    while (c.scanner.db.NextFileRecord(FileKeyId::kAreaName, buffer, ref, key)) {
      seen.push_back(DecodeFileRecord(buffer).Name);
    }
    EXPECT_EQ(c.scanner.engine.EngineError(), isam_error::kEndOfKey);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"F0.ZIP", "F1.ZIP", "F2.ZIP", "F2A.ZIP", "F4.ZIP", "F5.ZIP", "F9.ZIP"}));
    EXPECT_EQ(c.scanner.db.CountFiles(FileKeyId::kNameArea), 6);
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(WalkKey(c.changer.engine, c.changer.handle(), k).size(), 6u) << "key " << k;
  }
  // The database changed alone is sound on disk.
  alone.db.CloseFileDatabase();
  const IsamCheckResult check =
      CheckIsamFile(DefaultFileIo(), dir_.Join("alone/ALLFILES.DAT"), dir_.Join("alone/ALLFILES.IX"));
  EXPECT_TRUE(check.ok()) << ::testing::PrintToString(check.problems);
}

// A scan longer than two batches of read-ahead, with another station's
// change in the middle of the second batch: every file is seen once, in
// key order, as the database stands when the scan reaches it.
TEST_F(SharingTest, ALongScanSeesEveryFileOnceAcrossBatches) {
  auto name = [](int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%04d.ZIP", i);
    return std::string(buf);
  };
  const int files = 2 * static_cast<int>(FileDatabase::kReadAhead) + 44;
  // The file seen when the other station changes the area: one in the
  // second batch; the one after it, read ahead, goes, and two files come.
  const int changed_at = static_cast<int>(FileDatabase::kReadAhead) + 12;
  const int seen_last = 2 * (changed_at - 1);
  std::map<std::string, int32_t> refs;
  ASSERT_TRUE(a_->db.LockFileDatabase());
  for (int i = 0; i < 2 * files; i += 2)
    refs[name(i)] = StoreRecord(a_->engine, a_->handle(), MakeRecord(name(i), 5));
  a_->db.UnlockFileDatabase();

  RecordBuffer buffer;
  int32_t ref = 0;
  std::string key;
  b_->db.RewindKey(FileKeyId::kAreaName);
  std::vector<std::string> seen, expected;
  while (b_->db.NextFileRecord(FileKeyId::kAreaName, buffer, ref, key)) {
    ASSERT_TRUE(b_->engine.EngineOk()) << b_->engine.EngineError();
    seen.push_back(DecodeFileRecord(buffer).Name);
    if (static_cast<int>(seen.size()) == changed_at) {
      ASSERT_EQ(seen.back(), name(seen_last));
      ASSERT_TRUE(a_->db.LockFileDatabase());
      RemoveRecord(a_->engine, a_->handle(), refs[name(seen_last + 2)]);
      StoreRecord(a_->engine, a_->handle(), MakeRecord(name(seen_last + 1), 5));
      StoreRecord(a_->engine, a_->handle(), MakeRecord(name(seen_last + 3), 5));
      a_->db.UnlockFileDatabase();
      b_->clock.Advance(kFreshMs);
    }
  }
  for (int i = 0; i < 2 * files; ++i) {
    if ((i % 2 == 0 && i != seen_last + 2) || i == seen_last + 1 || i == seen_last + 3)
      expected.push_back(name(i));
  }
  EXPECT_EQ(b_->engine.EngineError(), isam_error::kEndOfKey);
  EXPECT_EQ(seen, expected);
}

// Within the freshness interval the entries read ahead are handed on as
// they were read, without a look at the change table: a file another
// station takes out meanwhile may still be listed, one it adds among the
// entries read ahead is not, one it adds behind them is listed when the
// scan gets there, and every file that stood throughout is listed once, in
// key order.
TEST_F(SharingTest, WithinTheFreshnessIntervalABatchIsHandedOnAsRead) {
  std::map<std::string, int32_t> refs;
  ASSERT_TRUE(a_->db.LockFileDatabase());
  for (int i = 0; i < 200; ++i) {
    const std::string n = "G" + std::to_string(1000 + i) + ".ZIP";
    refs[n] = StoreRecord(a_->engine, a_->handle(), MakeRecord(n, 5));
  }
  a_->db.UnlockFileDatabase();

  RecordBuffer buffer;
  int32_t ref = 0;
  std::string key;
  b_->db.RewindKey(FileKeyId::kAreaName);
  std::vector<std::string> seen;
  while (b_->db.NextFileRecord(FileKeyId::kAreaName, buffer, ref, key)) {
    ASSERT_TRUE(b_->engine.EngineOk()) << b_->engine.EngineError();
    seen.push_back(DecodeFileRecord(buffer).Name);
    if (seen.size() == 3) {
      // G1003 (read ahead) goes; G1003A comes right behind it, inside the
      // batch read; G1199A after the end of the first batch.
      ASSERT_TRUE(a_->db.LockFileDatabase());
      RemoveRecord(a_->engine, a_->handle(), refs["G1003.ZIP"]);
      StoreRecord(a_->engine, a_->handle(), MakeRecord("G1003A.ZIP", 5));
      StoreRecord(a_->engine, a_->handle(), MakeRecord("G1199A.ZIP", 5));
      a_->db.UnlockFileDatabase();
    }
  }
  EXPECT_EQ(b_->engine.EngineError(), isam_error::kEndOfKey);
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) expected.push_back("G" + std::to_string(1000 + i) + ".ZIP");
  expected.push_back("G1199A.ZIP");
  EXPECT_EQ(seen, expected);
}

// The file layer, counting the attempts to lock one byte of the change
// table past slot 0: the read locks of a station with four keys.
class SlotLockCountingIo : public PosixFileIo {
 public:
  int Lock(int fd, int64_t offset, int64_t length, bool exclusive) override {
    if (length == 1 && offset > 3 && offset < 3 + 251) ++slot_locks;
    return PosixFileIo::Lock(fd, offset, length, exclusive);
  }
  int slot_locks = 0;
};

// A batch ends after kReadAhead entries, or sooner once the read lock has
// been held for kReadAheadHoldUs (here: each look at the clock is a
// quarter of it later); either way the scan lists every file once, in
// order.
TEST_F(SharingTest, ABatchEndsAfterItsEntriesOrItsTimeUnderTheLock) {
  ASSERT_TRUE(a_->db.LockFileDatabase());
  std::vector<std::string> all;
  for (int i = 0; i < 60; ++i) {
    all.push_back("H" + std::to_string(100 + i) + ".ZIP");
    StoreRecord(a_->engine, a_->handle(), MakeRecord(all.back(), 4));
  }
  a_->db.UnlockFileDatabase();

  // The read locks taken: one per batch, one for the batch that meets the
  // end of the key at once, one for the ordinary step that then reports it.
  struct Case {
    int64_t step_us;
    int min_locks, max_locks;
  };
  for (const Case& c :
       {Case{0, 1 + 2, 1 + 2}, Case{FileDatabase::kReadAheadHoldUs / 4, 60 / 4 + 2, 60 / 2 + 2}}) {
    SCOPED_TRACE(c.step_us);
    SlotLockCountingIo io;
    Station s(FileDatabaseBaseName("C:\\BBS"), 2, &io);
    ASSERT_TRUE(s.db.OpenFileDatabase());
    s.clock.step_us = c.step_us;
    RecordBuffer buffer;
    int32_t ref = 0;
    std::string key;
    std::vector<std::string> seen;
    s.db.RewindKey(FileKeyId::kAreaName);
    io.slot_locks = 0;
    while (s.db.NextFileRecord(FileKeyId::kAreaName, buffer, ref, key)) {
      ASSERT_TRUE(s.engine.EngineOk()) << s.engine.EngineError();
      seen.push_back(DecodeFileRecord(buffer).Name);
    }
    EXPECT_EQ(seen, all);
    EXPECT_GE(io.slot_locks, c.min_locks);
    EXPECT_LE(io.slot_locks, c.max_locks);
  }
}

// The same walk made on a database shared on a network (read ahead in
// batches) and on one opened alone (one engine call per step): stepping
// two keys in turn, an update in the middle, a search, the end of the key
// and the step after it give the same entries and results.
TEST_F(SharingTest, ReadingAheadStepsAsTheOrdinaryStepDoes) {
  dir_.MakeDir("alone");
  Station alone(FileDatabaseBaseName("C:\\ALONE"), 0, nullptr, 0, /*shared=*/false);
  ASSERT_TRUE(alone.db.OpenFileDatabase());
  ASSERT_TRUE(a_->db.LockFileDatabase());
  for (int i = 0; i < 90; ++i) {
    const FileRecord r =
        MakeRecord("G" + std::to_string(100 + (i * 37) % 90) + ".ZIP", static_cast<uint16_t>(1 + i % 3));
    StoreRecord(a_->engine, a_->handle(), r);
    StoreRecord(alone.engine, alone.handle(), r);
  }
  a_->db.UnlockFileDatabase();

  // For the shared walk's last part: the first file of key 1 is locked by
  // another station until the retry rule has waited once.
  RecordLock first(dir_.Join("bbs/ALLFILES.DAT"), WalkKey(a_->engine, a_->handle(), 1)[0].second);
  b_->clock.on_sleep = [&](int) { first.Unlock(); };
  auto lock_first = [&] { ASSERT_TRUE(first.Lock()); };

  auto walk = [](FileDatabase& db, const std::function<void()>& before_rewind) {
    std::vector<std::string> out;
    RecordBuffer buffer;
    int32_t ref1 = 0, ref2 = 0;
    std::string key1, key2;
    auto step = [&](int key, int times) {
      for (int i = 0; i < times; ++i) {
        int32_t& ref = key == 1 ? ref1 : ref2;
        std::string& text = key == 1 ? key1 : key2;
        const bool more = db.NextFileRecord(static_cast<FileKeyId>(key), buffer, ref, text);
        out.push_back(std::to_string(key) + ":" + (more ? DecodeFileRecord(buffer).Name : "-") + ":" +
                      std::to_string(db.result().code()));
      }
    };
    db.RewindKey(FileKeyId::kAreaName);
    step(1, 3);
    db.RewindKey(FileKeyId::kNameArea);
    step(2, 2);
    step(1, 2);
    // An update that leaves keys 1 and 2 as they are, in the middle of a
    // batch of key 1.
    RecordBuffer record;
    db.ReadFileRecord(ref1, record);
    FileRecord r = DecodeFileRecord(record);
    r.Downloads = 77;
    EncodeIntoBuffer(r, record);
    EXPECT_TRUE(db.UpdateFileRecord(record, r.Name, r.Area));
    step(1, 3);
    step(2, 40);
    step(1, 3);
    key1 = AreaStartKey(2);
    db.SearchFileKey(FileKeyId::kAreaName, key1, ref1);
    step(1, 70);  // past the end, and round to the first again
    // Back to the start while still holding an entry of the last pass.
    before_rewind();
    db.RewindKey(FileKeyId::kAreaName);
    step(1, 2);
    return out;
  };
  const std::vector<std::string> shared = walk(b_->db, lock_first);
  const std::vector<std::string> ordinary = walk(alone.db, [] {});
  EXPECT_EQ(shared, ordinary);
  EXPECT_NE(std::find(ordinary.begin(), ordinary.end(), "1:-:" + std::to_string(isam_error::kEndOfKey)),
            ordinary.end());
}

// A file layer whose next unlock, once armed, reports a failure (after
// unlocking, so that no lock is left behind).
class FailingUnlockIo : public PosixFileIo {
 public:
  bool armed = false;
  int Unlock(int fd, int64_t offset, int64_t length) override {
    const int r = PosixFileIo::Unlock(fd, offset, length);
    if (!armed) return r;
    armed = false;
    return -EIO;
  }
};

// A batch whose read lock cannot be released is not used: the ordinary
// step goes on from where the scan stood, also when the batch started from
// an entry noted after a switch of keys and ended at the end of the key.
TEST_F(SharingTest, ABatchWhoseLockCannotBeReleasedIsNotUsed) {
  FailingUnlockIo io;
  Station c(FileDatabaseBaseName("C:\\BBS"), 2, &io);
  ASSERT_TRUE(c.db.OpenFileDatabase());
  ASSERT_TRUE(a_->db.LockFileDatabase());
  std::vector<std::string> all;
  for (int i = 0; i < 30; ++i) {
    all.push_back("H" + std::to_string(10 + i) + ".ZIP");
    StoreRecord(a_->engine, a_->handle(), MakeRecord(all.back(), 4));
  }
  a_->db.UnlockFileDatabase();

  RecordBuffer buffer;
  int32_t ref1 = 0, ref2 = 0;
  std::string key1, key2;
  std::vector<std::string> seen;
  c.db.RewindKey(FileKeyId::kAreaName);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.db.NextFileRecord(FileKeyId::kAreaName, buffer, ref1, key1));
    seen.push_back(DecodeFileRecord(buffer).Name);
  }
  c.db.RewindKey(FileKeyId::kNameArea);
  ASSERT_TRUE(c.db.NextFileRecord(FileKeyId::kNameArea, buffer, ref2, key2));
  io.armed = true;  // the release after the next batch (entries 4 to 30, then the end)
  while (c.db.NextFileRecord(FileKeyId::kAreaName, buffer, ref1, key1)) {
    ASSERT_TRUE(c.engine.EngineOk()) << c.engine.EngineError();
    seen.push_back(DecodeFileRecord(buffer).Name);
  }
  EXPECT_FALSE(io.armed);
  EXPECT_EQ(c.engine.EngineError(), isam_error::kEndOfKey);
  EXPECT_EQ(seen, all);
}

// A scan reads ahead under one read lock. A record that another station
// has locked stops the batch before it; the usual step then meets the lock
// and waits under the retry rule, and the scan goes on without skipping or
// repeating a file.
TEST_F(SharingTest, ARecordLockedAheadOfTheScanIsWaitedFor) {
  std::map<std::string, int32_t> refs;
  ASSERT_TRUE(a_->db.LockFileDatabase());
  for (const char* name : {"F0.ZIP", "F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP", "F5.ZIP"}) {
    refs[name] = StoreRecord(a_->engine, a_->handle(), MakeRecord(name, 5));
  }
  a_->db.UnlockFileDatabase();

  RecordLock locked(dir_.Join("bbs/ALLFILES.DAT"), refs["F2.ZIP"]);
  ASSERT_TRUE(locked.Lock());
  int waits = 0;
  b_->clock.on_sleep = [&](int n) {
    waits = n;
    if (n == 3) locked.Unlock();
  };

  RecordBuffer buffer;
  int32_t ref = 0;
  std::string key;
  b_->db.RewindKey(FileKeyId::kAreaName);
  std::vector<std::string> seen;
  while (b_->db.NextFileRecord(FileKeyId::kAreaName, buffer, ref, key)) {
    ASSERT_TRUE(b_->engine.EngineOk()) << b_->engine.EngineError();
    seen.push_back(DecodeFileRecord(buffer).Name);
  }
  EXPECT_EQ(b_->engine.EngineError(), isam_error::kEndOfKey);
  EXPECT_EQ(seen, (std::vector<std::string>{"F0.ZIP", "F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP", "F5.ZIP"}));
  EXPECT_EQ(waits, 3);
  EXPECT_FALSE(b_->engine.HoldsReadLock(b_->handle()));
}

TEST_F(SharingTest, AnUpdateByOneStationIsSeenByTheOther) {
  ASSERT_TRUE(a_->db.LockFileDatabase());
  int32_t ref = StoreRecord(a_->engine, a_->handle(), MakeRecord("list.zip", 5));
  a_->db.UnlockFileDatabase();

  RecordBuffer r;
  b_->db.ReadFileRecord(ref, r);
  FileRecord fresh = DecodeFileRecord(r);
  fresh.Size = 4242;
  EncodeIntoBuffer(fresh, r);
  EXPECT_TRUE(b_->db.UpdateFileRecord(r, "LIST.ZIP", 5));

  int32_t found = 0;
  ASSERT_TRUE(a_->db.FindFile("LIST.ZIP", 5, found));
  RecordBuffer seen;
  a_->db.ReadFileRecord(found, seen);
  EXPECT_EQ(DecodeFileRecord(seen).Size, 4242);
  EXPECT_EQ(DecodeFileRecord(seen).Name, "LIST.ZIP");
}

}  // namespace
}  // namespace zantoria::testing
