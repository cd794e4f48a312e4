// Shared set-up of the file database tests: a started engine, the error
// log, the retry rule with an observer that notes its retries, and a
// FileDatabase in a temporary folder that is also the current directory
// (where ERROR.LOG goes).
#ifndef ZANTORIA_TESTS_FILEDB_FILE_DB_FIXTURE_H_
#define ZANTORIA_TESTS_FILEDB_FILE_DB_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filedb/database_engine.h"
#include "filedb/file_database.h"
#include "filedb/lock_retry.h"
#include "isam/engine.h"
#include "support/fault_file_io.h"
#include "support/file_database_peer.h"
#include "support/key_walk.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace zantoria::testing {

// A test clock that can act when the retry rule waits (for instance, let
// the other station go), and whose microseconds can run on by themselves.
class HookClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  void SleepMs(int64_t ms) override {
    FakeClock::SleepMs(ms);
    ++sleeps_;
    if (on_sleep) on_sleep(sleeps_);
  }
  int64_t MonotonicUs() override {
    extra_us_ += step_us;
    return MonotonicMs() * 1000 + extra_us_;
  }
  std::function<void(int)> on_sleep;  // called with the number of waits so far
  int64_t step_us = 0;                // each look at the microseconds is this much later

 private:
  int sleeps_ = 0;
  int64_t extra_us_ = 0;
};

// Notes what the retry rule tells its observer: "Lock retry #n" for each
// retry, "done" at the end of a retried call.
struct RetryNotes : RetryObserver {
  void OnRetry(int count) override { notes.push_back("Lock retry #" + std::to_string(count)); }
  void OnDone() override { notes.push_back("done"); }
  std::vector<std::string> notes;
};

// One station: its own engine, log and retry rule over a database.
struct Station {
  // `shared` false: files this station alone uses, opened without the
  // sharing protocol (as a rebuild's new copy is).
  Station(const std::string& base, uint8_t network_type, FileIo* io = nullptr, uint8_t journal = 0,
          bool shared = true)
      : log(clock),
        random(1),
        retry(clock, random, &log, &retries),
        database_engine(io, DosNameResolver()),
        engine(database_engine.engine()),
        db(database_engine, retry, log, Settings(base, network_type, journal, shared)) {
    started = database_engine.StartForRun(network_type, log);
  }
  IsamFile* handle() { return FileDatabaseTestPeer::handle(db); }
  static FileDatabase::Settings Settings(const std::string& base, uint8_t network_type, uint8_t journal,
                                         bool shared) {
    FileDatabase::Settings settings{base, network_type, journal};
    settings.shared = shared;
    return settings;
  }

  HookClock clock{{2026, 12, 16, 7, 30, 0}};
  ErrorLog log;
  RetryNotes retries;
  Random random;
  LockRetry retry;
  DatabaseEngine database_engine;
  Engine& engine;  // database_engine's
  FileDatabase db;
  bool started = false;
};

inline FileRecord MakeRecord(const std::string& name, uint16_t area, int32_t size = 1000) {
  FileRecord r;
  r.Name = name;
  r.Area = area;
  r.Size = size;
  r.UploadDate = 40000;
  r.UploadTime = 3600;
  r.Description = "File " + name;
  r.Key4Text = "uploader";
  r.Key4Number = 1;
  return r;
}

// Holds the exclusive lock of a shared file for a test's change, unless the
// test holds it already.
class ExclusiveForTheCall {
 public:
  ExclusiveForTheCall(Engine& e, IsamFile* f) : e_(e), f_(f) {
    taken_ = e_.IsSharedFile(f_) && !e_.HoldsExclusiveLock(f_);
    if (taken_) {
      EXPECT_TRUE(e_.TakeExclusiveLock(f_).ok()) << e_.EngineError();
    }
  }
  ~ExclusiveForTheCall() {
    if (taken_) (void)e_.ReleaseLock(f_);
  }
  ExclusiveForTheCall(const ExclusiveForTheCall&) = delete;
  ExclusiveForTheCall& operator=(const ExclusiveForTheCall&) = delete;

 private:
  Engine& e_;
  IsamFile* f_;
  bool taken_ = false;
};

// Stores a new record the way the BBS does: a chained record of
// 310 + ExtDescLength bytes, then its keys 1 to 4.
// On a shared file (every file the file database opens) under the
// exclusive lock, taken here unless it is held.
inline int32_t StoreRecord(Engine& e, IsamFile* f, const FileRecord& r) {
  ExclusiveForTheCall lock(e, f);
  std::vector<uint8_t> empty(kFileDataRecordLength, 0);
  int32_t ref = 0;
  EXPECT_TRUE(e.AddRecord(f, ref, empty.data()).ok()) << e.EngineError();
  std::string bytes = EncodeFileRecord(r);
  EXPECT_TRUE(e.WriteChainedRecord(f, ref, bytes.data(), static_cast<uint16_t>(bytes.size())).ok())
      << e.EngineError();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(e.AddKey(f, k, ref, FileKey(r, k)).ok()) << e.EngineError() << " key " << k;
  }
  return ref;
}

// The entries of ERROR.LOG without their date and time, the "Log Created
// on" line left out.
inline std::vector<std::string> LogEntries(const TempDir& dir) {
  std::vector<std::string> out;
  for (const std::string& line : CrLfLines(dir.Read("ERROR.LOG").value_or(""))) {
    if (line.rfind("Log Created on ", 0) == 0) continue;
    out.push_back(line.size() >= 23 ? line.substr(23) : line);
  }
  return out;
}

// Takes a record out as the BBS does: its keys, then its chain.
inline void RemoveRecord(Engine& e, IsamFile* f, int32_t ref) {
  ExclusiveForTheCall lock(e, f);
  std::vector<uint8_t> whole(4096);
  uint16_t length = static_cast<uint16_t>(whole.size());
  ASSERT_TRUE(e.ReadChainedRecord(f, ref, whole.data(), length).ok()) << e.EngineError();
  FileRecord r = DecodeFileRecord(std::span(whole.data(), length));
  for (int k = 1; k <= 4; ++k) {
    ASSERT_TRUE(e.DeleteKey(f, k, ref, FileKey(r, k)).ok()) << e.EngineError();
  }
  ASSERT_TRUE(e.DeleteChainedRecord(f, ref).ok()) << e.EngineError();
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_FILEDB_FILE_DB_FIXTURE_H_
