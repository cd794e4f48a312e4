#include "filedb/file_database.h"

#include <gtest/gtest.h>

#include "file_db_fixture.h"
#include "isam/checker.h"
#include "pictures/upper_case.h"
#include "support/database_damage.h"

namespace zantoria::testing {
namespace {

TEST(FileDatabaseName, BaseNameFromTheDirectory) {
  EXPECT_EQ(FileDatabaseBaseName("C:\\WC\\FILES"), "C:\\WC\\FILES\\ALLFILES");
  EXPECT_EQ(FileDatabaseBaseName("C:\\WC\\"), "C:\\WC\\ALLFILES");
  EXPECT_EQ(FileDatabaseBaseName("D:"), "D:ALLFILES");
  EXPECT_EQ(FileDatabaseBaseName(""), "ALLFILES");
  EXPECT_EQ(FileDatabaseBaseName(std::string(200, 'x')).size(), 192u);
}

class FileDatabaseTest : public ::testing::Test {
 protected:
  FileDatabaseTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) { dir_.MakeDir("bbs"); }

  // Opens C:\BBS\ALLFILES (created when missing) on a new station. With
  // network type 0 the station uses the files alone (opened unshared, as a
  // rebuild's new copy is), so that these tests see the file database's
  // own steps; what sharing adds is in sharing_test.cc and the tests with
  // network type 2 here.
  Station& Open(uint8_t network_type = 0, uint8_t journal = 0) {
    station_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\BBS"), network_type, &io_, journal,
                                         /*shared=*/network_type != 0);
    EXPECT_TRUE(station_->started);
    EXPECT_TRUE(station_->db.OpenFileDatabase());
    return *station_;
  }
  // Every database a test leaves behind is sound: each key holds exactly
  // one entry per record, matching the record, and the files pass the
  // structural check once closed.
  void TearDown() override {
    if (!station_ || !db().is_open()) return;
    ExpectKeysMatchRecords();
    const int32_t records = db().CountFiles(FileKeyId::kNameArea);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(db().CountFiles(static_cast<FileKeyId>(k)), records) << "key " << k;
    db().CloseFileDatabase();
    IsamCheckResult check =
        CheckIsamFile(DefaultFileIo(), dir_.Join("bbs/ALLFILES.DAT"), dir_.Join("bbs/ALLFILES.IX"));
    EXPECT_TRUE(check.ok()) << ::testing::PrintToString(check.problems);
    EXPECT_EQ(check.slots_in_use - check.free_slots >= records, true);
  }
  FileDatabase& db() { return station_->db; }
  Engine& engine() { return station_->engine; }
  int32_t Store(const FileRecord& r) { return StoreRecord(engine(), station_->handle(), r); }

  RecordBuffer Read(int32_t ref) {
    RecordBuffer b;
    b.fill(0);
    db().ReadFileRecord(ref, b);
    EXPECT_TRUE(engine().EngineOk()) << engine().EngineError();
    return b;
  }
  // Every stored key as the four key strings of the stored records.
  void ExpectKeysMatchRecords() {
    for (int k = 1; k <= 4; ++k) {
      for (const auto& [key, ref] : WalkKey(engine(), station_->handle(), k)) {
        EXPECT_EQ(FileKey(DecodeFileRecord(Read(ref)), k), key) << "key " << k << " ref " << ref;
      }
    }
  }

  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  FaultFileIo io_;
  std::unique_ptr<Station> station_;
};

TEST_F(FileDatabaseTest, AMissingDatabaseIsCreatedEmptyWithTheFourKeys) {
  Open();
  EXPECT_EQ(dir_.Read("bbs/ALLFILES.DAT")->size(), 291u);
  EXPECT_EQ(dir_.Read("bbs/ALLFILES.IX")->size(), 6720u);  // one row: pages of 1494, 1494, 1308 and 2424 bytes
  EXPECT_EQ(db().CountFiles(FileKeyId::kNameArea), 0);
  RecordBuffer b;
  int32_t ref = 0;
  std::string key;
  EXPECT_FALSE(db().NextFileRecord(FileKeyId::kAreaName, b, ref, key));
  EXPECT_EQ(engine().EngineError(), isam_error::kEndOfKey);
  EXPECT_EQ(LogEntries(dir_), std::vector<std::string>{"NoNet"});
}

TEST_F(FileDatabaseTest, AnExistingDatabaseIsOpenedAsItIs) {
  Open();
  Store(MakeRecord("A.ZIP", 1));
  db().CloseFileDatabase();
  Open();
  EXPECT_EQ(db().CountFiles(FileKeyId::kNameArea), 1);
}

TEST_F(FileDatabaseTest, ADatabaseThatCannotBeOpenedEndsTheRun) {
  Open();
  Store(MakeRecord("A.ZIP", 1));
  db().CloseFileDatabase();
  // Modified flag left at 1, as after a crash.
  MarkNotClosed(dir_.Join("bbs/ALLFILES.DAT"));
  station_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\BBS"), 0, &io_);
  EXPECT_FALSE(db().OpenFileDatabase());
  EXPECT_FALSE(db().is_open());
  EXPECT_EQ(db().run_end(), 0);
  auto log = LogEntries(dir_);
  EXPECT_EQ(log, (std::vector<std::string>{"NoNet", "NoNet", "Unable to open file database 10010",
                                           "Unable to open file database 0"}));
}

TEST_F(FileDatabaseTest, ADatabaseInAMissingDirectoryCannotBeCreated) {
  station_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\NODIR"), 0, &io_);
  EXPECT_FALSE(db().OpenFileDatabase());
  EXPECT_EQ(db().run_end(), 0);
  // Path not found (9900) counts as a passing condition: the open is
  // repeated 50 times before it gives up.
  EXPECT_GE(station_->clock.slept_ms(), 50 * 500);
  EXPECT_EQ(LogEntries(dir_),
            (std::vector<std::string>{"NoNet", "Unable to create file database 9900", "Unable to lock file 9900",
                                      "Unable to open file database 9900", "Unable to open file database 3"}));
}

TEST_F(FileDatabaseTest, AnUnwritableErrorLogEndsTheRunWithItsDosError) {
  Open();
  dir_.MakeDir("gone");
  {
    // The log's folder is the current directory; replace ERROR.LOG by a
    // directory so that the next entry cannot be written.
    std::remove(dir_.Join("ERROR.LOG").c_str());
    dir_.MakeDir("ERROR.LOG");
  }
  int32_t a = Store(MakeRecord("A.ZIP", 5));
  Store(MakeRecord("B.ZIP", 5));
  RecordBuffer r = Read(a);
  FileRecord renamed = DecodeFileRecord(r);
  renamed.Name = "B.ZIP";
  EncodeIntoBuffer(renamed, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "A.ZIP", 5));  // logs "already exist"
  EXPECT_EQ(db().run_end(), 5);
  EXPECT_FALSE(db().holds_lock());
}

TEST_F(FileDatabaseTest, ScanReadsRecordsInKeyOrder) {
  Open();
  Store(MakeRecord("B.ZIP", 2));
  Store(MakeRecord("C.ZIP", 1));
  Store(MakeRecord("A.ZIP", 2));
  EXPECT_EQ(db().CountFiles(FileKeyId::kNameArea), 3);
  std::vector<std::string> names;
  RecordBuffer b;
  int32_t ref = 0;
  std::string key;
  db().RewindKey(FileKeyId::kAreaName);
  while (db().NextFileRecord(FileKeyId::kAreaName, b, ref, key)) names.push_back(DecodeFileRecord(b).Name);
  EXPECT_EQ(names, (std::vector<std::string>{"C.ZIP", "A.ZIP", "B.ZIP"}));

  // From the area start key of area 2.
  key = AreaStartKey(2);
  db().SearchFileKey(FileKeyId::kAreaName, key, ref);
  ASSERT_TRUE(engine().EngineOk());
  EXPECT_EQ(DecodeFileRecord(Read(ref)).Name, "A.ZIP");
  ASSERT_TRUE(db().NextFileRecord(FileKeyId::kAreaName, b, ref, key));
  EXPECT_EQ(DecodeFileRecord(b).Name, "B.ZIP");
  key = AreaStartKey(3);
  db().SearchFileKey(FileKeyId::kAreaName, key, ref);
  EXPECT_EQ(engine().EngineError(), isam_error::kNoKeyAtOrAfter);
}

TEST_F(FileDatabaseTest, FindFileIgnoresCaseAndCutsTheName) {
  Open();
  int32_t readme = Store(MakeRecord("README.TXT", 5));
  int32_t longest = Store(MakeRecord("ABCDEFGH.ZIP", 5));
  struct Case {
    const char* name;
    uint16_t area;
    int32_t ref;  // 0: not found
  } cases[] = {
      {"readme.txt", 5, readme},
      {"README.TXT", 5, readme},
      {"ReadMe.Txt", 5, readme},
      {"README.TXT", 6, 0},
      {"README", 5, 0},
      {"abcdefgh.zip", 5, longest},
      {"abcdefgh.zip.old", 5, longest},  // cut to 12 characters first
  };
  for (const auto& c : cases) {
    int32_t ref = -5;
    EXPECT_EQ(db().FindFile(c.name, c.area, ref), c.ref != 0) << c.name;
    if (c.ref != 0) {
      EXPECT_EQ(ref, c.ref) << c.name;
    } else {
      EXPECT_EQ(engine().EngineError(), isam_error::kKeyNotFound);
    }
  }
  EXPECT_EQ(LogEntries(dir_).size(), 1u);  // scanning logs nothing
}

TEST_F(FileDatabaseTest, UpdateChangingSizeDateAndTimeReplacesOnlyKey3) {
  Open();
  Store(MakeRecord("OTHER.ZIP", 5));
  FileRecord before = MakeRecord("LIST.ZIP", 5);
  int32_t ref = Store(before);
  auto keys_before =
      std::vector{WalkKey(engine(), station_->handle(), 1), WalkKey(engine(), station_->handle(), 2),
                  WalkKey(engine(), station_->handle(), 4)};
  RecordBuffer r = Read(ref);
  FileRecord changed = DecodeFileRecord(r);
  changed.Size = 999999;
  changed.UploadDate = 45000;
  changed.UploadTime = 7200;
  EncodeIntoBuffer(changed, r);
  EXPECT_TRUE(db().UpdateFileRecord(r, "list.zip", 5));

  FileRecord stored = DecodeFileRecord(Read(ref));
  EXPECT_EQ(stored.Size, 999999);
  EXPECT_EQ(EncodeFileRecord(stored), EncodeFileRecord(changed));
  auto key3 = WalkKey(engine(), station_->handle(), 3);
  ASSERT_EQ(key3.size(), 2u);
  EXPECT_EQ(key3[1], std::make_pair(FileKey(changed, 3), ref));
  EXPECT_EQ(key3[0].first, FileKey(MakeRecord("OTHER.ZIP", 5), 3));
  auto keys_after =
      std::vector{WalkKey(engine(), station_->handle(), 1), WalkKey(engine(), station_->handle(), 2),
                  WalkKey(engine(), station_->handle(), 4)};
  EXPECT_EQ(keys_after, keys_before);
  EXPECT_EQ(LogEntries(dir_).size(), 1u);
  EXPECT_FALSE(db().holds_lock());
}

TEST_F(FileDatabaseTest, UpdateOfALowerCaseNameReplacesKey1Too) {
  Open();
  int32_t ref = Store(MakeRecord("readme.txt", 5));
  RecordBuffer r = Read(ref);
  EXPECT_TRUE(db().UpdateFileRecord(r, "readme.txt", 5));
  EXPECT_EQ(DecodeFileRecord(r).Name, "README.TXT");  // upper-cased in place
  EXPECT_EQ(DecodeFileRecord(Read(ref)).Name, "README.TXT");
  auto key1 = WalkKey(engine(), station_->handle(), 1);
  ASSERT_EQ(key1.size(), 1u);
  EXPECT_EQ(key1[0].first, WordKey(5) + "README.TXT  ");
  ExpectKeysMatchRecords();
}

TEST_F(FileDatabaseTest, RenameOntoAnExistingNameIsRefused) {
  Open();
  int32_t a = Store(MakeRecord("A.ZIP", 5));
  Store(MakeRecord("B.ZIP", 5));
  RecordBuffer r = Read(a);
  FileRecord renamed = DecodeFileRecord(r);
  renamed.Name = "b.zip";
  EncodeIntoBuffer(renamed, r);
  std::string before = *dir_.Read("bbs/ALLFILES.DAT");
  EXPECT_FALSE(db().UpdateFileRecord(r, "A.ZIP", 5));
  EXPECT_EQ(LogEntries(dir_).back(), "b.zip already exist in area 5");
  EXPECT_EQ(DecodeFileRecord(Read(a)).Name, "A.ZIP");
  EXPECT_EQ(*dir_.Read("bbs/ALLFILES.DAT"), before);
  EXPECT_FALSE(db().holds_lock());

  // Moving a file into an area where its name is taken is refused alike.
  Store(MakeRecord("A.ZIP", 6));
  renamed.Name = "A.ZIP";
  renamed.Area = 6;
  EncodeIntoBuffer(renamed, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "A.ZIP", 5));
  EXPECT_EQ(LogEntries(dir_).back(), "A.ZIP already exist in area 6");

  // A rename to a free name goes through, with keys 1 and 2 replaced.
  renamed.Name = "C.ZIP";
  renamed.Area = 5;
  EncodeIntoBuffer(renamed, r);
  EXPECT_TRUE(db().UpdateFileRecord(r, "A.ZIP", 5));
  int32_t found = 0;
  EXPECT_TRUE(db().FindFile("c.zip", 5, found));
  EXPECT_EQ(found, a);
  EXPECT_FALSE(db().FindFile("a.zip", 5, found));
  ExpectKeysMatchRecords();
}

TEST_F(FileDatabaseTest, UpdateOfAMissingFileOrOfAFreedRecordChangesNothing) {
  Open();
  int32_t a = Store(MakeRecord("A.ZIP", 5));
  RecordBuffer r = Read(a);
  FileRecord missing = DecodeFileRecord(r);
  missing.Name = "NOSUCH.ZIP";
  EncodeIntoBuffer(missing, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "nosuch.zip", 5));
  EXPECT_EQ(LogEntries(dir_).size(), 1u);  // not found: nothing logged

  r = Read(a);
  FileRecord bad = DecodeFileRecord(r);
  bad.Status = 7;
  bad.Size = 1;
  EncodeIntoBuffer(bad, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "A.ZIP", 5));
  EXPECT_EQ(LogEntries(dir_).back(), "Error loading record ");
  EXPECT_EQ(DecodeFileRecord(Read(a)).Size, 1000);
}

TEST_F(FileDatabaseTest, AFailedWriteLeavesTheKeysMatchingTheStoredRecord) {
  Open();
  Store(MakeRecord("OTHER.ZIP", 5));  // key changes stay in the cached pages
  FileRecord before = MakeRecord("LIST.ZIP", 5);
  before.ExtDesc = "old";
  before.ExtDescLength = 3;
  int32_t ref = Store(before);
  RecordBuffer r = Read(ref);
  FileRecord changed = DecodeFileRecord(r);
  changed.UploadDate = 45000;
  changed.ExtDesc = "a longer one";
  changed.ExtDescLength = 12;
  EncodeIntoBuffer(changed, r);
  io_.FailWrite(1, FaultFileIo::WriteFault::kNothing);  // disk full
  EXPECT_FALSE(db().UpdateFileRecord(r, "LIST.ZIP", 5));
  io_.ClearFaults();
  auto log = LogEntries(dir_);
  ASSERT_GE(log.size(), 3u) << ::testing::PrintToString(log) << io_.writes();
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"Update Error  Size: 322", "Attach: 12, Old: 3",
                                      "Unable to update file record"}));
  EXPECT_EQ(DecodeFileRecord(Read(ref)).UploadDate, 40000);
  auto key3 = WalkKey(engine(), station_->handle(), 3);
  ASSERT_EQ(key3.size(), 2u);
  EXPECT_EQ(key3[1], std::make_pair(FileKey(before, 3), ref));
}

TEST_F(FileDatabaseTest, UpdateOfARecordLongerThanTheBufferKeepsItWhole) {
  Open();
  FileRecord big = MakeRecord("BIG.ZIP", 5);
  for (int i = 0; i < 1500; ++i) big.ExtDesc.push_back(static_cast<char>('a' + i % 26));
  big.ExtDescLength = 1500;
  int32_t ref = Store(big);
  RecordBuffer r = Read(ref);  // cut to 1511 bytes
  FileRecord cut = DecodeFileRecord(r);
  EXPECT_EQ(cut.ExtDescLength, 1500);
  cut.Size = 5;
  EncodeIntoBuffer(cut, r);
  EXPECT_TRUE(db().UpdateFileRecord(r, "BIG.ZIP", 5));

  std::vector<uint8_t> whole(4000);
  uint16_t length = static_cast<uint16_t>(whole.size());
  ASSERT_TRUE(engine().ReadChainedRecord(station_->handle(), ref, whole.data(), length).ok());
  EXPECT_EQ(length, 1810);
  FileRecord stored = DecodeFileRecord(std::span(whole.data(), length));
  EXPECT_EQ(stored.Size, 5);
  EXPECT_EQ(stored.ExtDesc, big.ExtDesc);

  // A length field that claims more than is stored is refused.
  cut.ExtDescLength = 1600;
  EncodeIntoBuffer(cut, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "BIG.ZIP", 5));
  EXPECT_EQ(LogEntries(dir_).back(), "Unable to update file record");
  length = static_cast<uint16_t>(whole.size());
  EXPECT_TRUE(engine().ReadChainedRecord(station_->handle(), ref, whole.data(), length).ok())
      << engine().EngineError();
  EXPECT_EQ(length, 1810);
}

// --- Updates of a journalled database ------------------------------------

class JournalledUpdateTest : public FileDatabaseTest {
 protected:
  // A database of three records, LIST.ZIP with an extended description
  // that takes a continuation slot, and its files as they are then.
  void SetUp() override {
    Open(0, 2);
    Store(MakeRecord("OTHER.ZIP", 5));
    FileRecord list = MakeRecord("LIST.ZIP", 5);
    list.ExtDesc = std::string(40, 'x');
    list.ExtDescLength = 40;
    list_ref_ = Store(list);
    Store(MakeRecord("ZED.ZIP", 6));
    db().CloseFileDatabase();
    dat_ = *dir_.Read("bbs/ALLFILES.DAT");
    ix_ = *dir_.Read("bbs/ALLFILES.IX");
    Open(0, 2);
    before_ = Contents();
  }
  // The record LIST.ZIP as the freshener changes it.
  RecordBuffer Changed() {
    RecordBuffer r = Read(list_ref_);
    FileRecord changed = DecodeFileRecord(r);
    changed.Size = 4242;
    changed.UploadDate = 45000;
    changed.UploadTime = 7200;
    EncodeIntoBuffer(changed, r);
    return r;
  }
  void PutBack() {
    if (station_) db().CloseFileDatabase();
    dir_.Write("bbs/ALLFILES.DAT", dat_);
    dir_.Write("bbs/ALLFILES.IX", ix_);
    dir_.Write("bbs/ALLFILES.DIA", std::string(1, '\0'));
  }
  // What the database holds, whatever slots it uses: every key's strings
  // in order and each record (by key 2) whole.
  std::string Contents() {
    std::string out;
    for (int k = 1; k <= 4; ++k) {
      for (const auto& [key, ref] : WalkKey(engine(), station_->handle(), k)) out += key + "|";
      out += "\n";
    }
    for (const auto& [key, ref] : WalkKey(engine(), station_->handle(), 2)) {
      std::vector<uint8_t> whole(4096);
      uint16_t length = static_cast<uint16_t>(whole.size());
      EXPECT_TRUE(engine().ReadChainedRecord(station_->handle(), ref, whole.data(), length).ok())
          << engine().EngineError();
      out.append(reinterpret_cast<const char*>(whole.data()), length);
      out += "\n";
    }
    return out;
  }
  int32_t list_ref_ = 0;
  std::string dat_, ix_, before_;
};

TEST_F(JournalledUpdateTest, TheRecordMovesToNewSlotsWithAllItsKeys) {
  RecordBuffer r = Changed();
  EXPECT_TRUE(db().UpdateFileRecord(r, "LIST.ZIP", 5));
  int32_t ref = 0;
  ASSERT_TRUE(db().FindFile("LIST.ZIP", 5, ref));
  EXPECT_NE(ref, list_ref_);
  EXPECT_EQ(DecodeFileRecord(Read(ref)).Size, 4242);
  EXPECT_EQ(DecodeFileRecord(Read(ref)).ExtDesc, std::string(40, 'x'));
  for (int k = 1; k <= 4; ++k) {
    for (const auto& [key, at] : WalkKey(engine(), station_->handle(), k)) EXPECT_NE(at, list_ref_) << k;
  }
  EXPECT_EQ(LogEntries(dir_).size(), 2u);  // the two opens' network lines
  EXPECT_EQ(dir_.Read("bbs/ALLFILES.DIA")->size(), 1u);
  // TearDown checks that the keys match the records and the files check.
}

TEST_F(JournalledUpdateTest, AFailedWriteLeavesEverythingAsItWasAndReportsTheError) {
  RecordBuffer r = Changed();
  io_.ResetCounts();
  ASSERT_TRUE(db().UpdateFileRecord(r, "LIST.ZIP", 5));
  const int64_t writes = io_.writes();
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(::testing::Message() << "write " << n << " of " << writes << " fails");
    PutBack();
    Open(0, 2);
    r = Changed();
    io_.FailWrite(n, FaultFileIo::WriteFault::kError);
    EXPECT_FALSE(db().UpdateFileRecord(r, "LIST.ZIP", 5));
    // The freshener shows this number: never 0 after a failed update.
    EXPECT_NE(engine().EngineError(), 0);
    io_.ClearFaults();
    // The step that failed is logged with the words of the update's steps.
    const std::string logged = LogEntries(dir_).back();
    EXPECT_TRUE(logged == "Unable to update file record" ||
                logged.rfind("Unable to del key in update file rec: ", 0) == 0 ||
                logged.rfind("Unable to add file key: ", 0) == 0)
        << logged;
    EXPECT_TRUE(Contents() == before_);
  }
}

TEST_F(JournalledUpdateTest, ACrashAfterAnyWriteLeavesTheOldOrTheNewRecordWhole) {
  struct Copy {
    std::string dat, ix, dia;
  };
  std::vector<Copy> copies;
  RecordBuffer r = Changed();
  io_.AfterEachWrite([&](int64_t) {
    copies.push_back(
        {*dir_.Read("bbs/ALLFILES.DAT"), *dir_.Read("bbs/ALLFILES.IX"), *dir_.Read("bbs/ALLFILES.DIA")});
  });
  ASSERT_TRUE(db().UpdateFileRecord(r, "LIST.ZIP", 5));
  io_.AfterEachWrite(nullptr);
  const std::string after = Contents();
  ASSERT_NE(after, before_);
  int old_seen = 0, new_seen = 0;
  for (size_t n = 0; n < copies.size(); ++n) {
    SCOPED_TRACE(::testing::Message() << "crash after write " << n + 1 << " of " << copies.size());
    db().CloseFileDatabase();
    dir_.Write("bbs/ALLFILES.DAT", copies[n].dat);
    dir_.Write("bbs/ALLFILES.IX", copies[n].ix);
    dir_.Write("bbs/ALLFILES.DIA", copies[n].dia);
    Open(0, 2);  // undoes whatever journal the copy holds
    const std::string now = Contents();
    EXPECT_TRUE(now == before_ || now == after);
    (now == before_ ? old_seen : new_seen) += 1;
    ExpectKeysMatchRecords();
  }
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

TEST_F(FileDatabaseTest, ARefusedUpdateLeavesItsErrorForTheCaller) {
  Open(/*network_type=*/2, /*journal=*/2);
  ASSERT_TRUE(db().LockFileDatabase());
  int32_t a = Store(MakeRecord("A.ZIP", 5));
  Store(MakeRecord("B.ZIP", 5));
  db().UnlockFileDatabase();
  // The lock the update took is released after the refusal: the refusal's
  // code stays the engine's result.
  RecordBuffer r = Read(a);
  FileRecord renamed = DecodeFileRecord(r);
  renamed.Name = "B.ZIP";
  EncodeIntoBuffer(renamed, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "A.ZIP", 5));
  EXPECT_EQ(engine().EngineError(), isam_error::kEntryExists);
  renamed.Name = "NOSUCH.ZIP";
  EncodeIntoBuffer(renamed, r);
  EXPECT_FALSE(db().UpdateFileRecord(r, "NOSUCH.ZIP", 5));
  EXPECT_EQ(engine().EngineError(), isam_error::kKeyNotFound);
  EXPECT_FALSE(db().holds_lock());
}

// A shared file turns a failing file call into a passing condition (class
// 2): the access layer repeats it, telling the observer each retry.
TEST_F(FileDatabaseTest, ARetriedCallShowsTheCounterAndPutsTheScreenBack) {
  Station& s = Open(/*network_type=*/2);
  ASSERT_TRUE(db().LockFileDatabase());
  int32_t a = Store(MakeRecord("A.ZIP", 5));
  db().UnlockFileDatabase();
  s.retries.notes.clear();
  s.clock.on_sleep = [&](int waits) {
    if (waits == 3) io_.FailReads(false);
  };
  io_.FailReads(true);
  RecordBuffer b;
  b.fill(0);
  db().ReadFileRecord(a, b);
  EXPECT_TRUE(engine().EngineOk()) << engine().EngineError();
  EXPECT_EQ(DecodeFileRecord(b).Name, "A.ZIP");
  EXPECT_EQ(s.retries.notes,
            (std::vector<std::string>{"Lock retry #0", "Lock retry #1", "Lock retry #2", "done"}));
  EXPECT_EQ(s.retry.counter(), 0);

  // A failure that never passes is given up after 50 repetitions, logged once.
  s.clock.on_sleep = nullptr;
  io_.FailReads(true);
  db().ReadFileRecord(a, b);
  io_.FailReads(false);
  EXPECT_FALSE(engine().EngineOk());
  // The lock name is that of the last lock requested; the failing read is
  // the control file's, met while synchronising before the operation.
  EXPECT_EQ(LogEntries(dir_).back(), "Unable to lock file FILE10399");
  EXPECT_EQ(s.retries.notes.size(), 4u + 50u + 1u);
  EXPECT_EQ(s.retries.notes.back(), "done");
}

TEST_F(FileDatabaseTest, CloseTwiceClosesOnce) {
  Open();
  db().CloseFileDatabase();
  EXPECT_FALSE(db().is_open());
  db().CloseFileDatabase();
  EXPECT_EQ(LogEntries(dir_), std::vector<std::string>{"NoNet"});
}

TEST_F(FileDatabaseTest, LockingTwiceTakesTheLockOnce) {
  Open();
  EXPECT_TRUE(db().LockFileDatabase());
  EXPECT_EQ(station_->retry.lock_name(), "FILE");
  EXPECT_FALSE(db().LockFileDatabase());
  EXPECT_TRUE(db().holds_lock());
  // An update inside a lock held by the caller leaves it held.
  int32_t a = Store(MakeRecord("A.ZIP", 5));
  RecordBuffer r = Read(a);
  EXPECT_TRUE(db().UpdateFileRecord(r, "A.ZIP", 5));
  EXPECT_TRUE(db().holds_lock());
  db().UnlockFileDatabase();
  EXPECT_FALSE(db().holds_lock());
}

}  // namespace
}  // namespace zantoria::testing
