// Stations sharing one ISAM file: each station is its own Engine (or its
// own process), and they meet only through the files and the byte-range
// locks on the control file, as separate machines on a network would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_test_peer.h"
#include "isam/checker.h"
#include "isam/engine.h"
#include "isam/engine_impl.h"
#include "platform/clock.h"
#include "support/fault_file_io.h"
#include "support/key_walk.h"
#include "support/temp_dir.h"

namespace zantoria::testing {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The real file layer, counting lock attempts on one byte range.
class CountingIo : public PosixFileIo {
 public:
  void Watch(int64_t offset, int64_t length) {
    watch_offset_ = offset;
    watch_length_ = length;
    attempts_ = 0;
  }
  int attempts() const { return attempts_; }
  int Lock(int fd, int64_t offset, int64_t length, bool exclusive) override {
    if (offset == watch_offset_ && length == watch_length_) ++attempts_;
    return PosixFileIo::Lock(fd, offset, length, exclusive);
  }

 private:
  std::atomic<int64_t> watch_offset_{-1};
  std::atomic<int64_t> watch_length_{-1};
  std::atomic<int> attempts_{0};
};

// One station: an engine of its own with the file open shared.
struct Station {
  explicit Station(uint8_t network_type = 2, FileIo* io = nullptr, zantoria::Clock* clock = nullptr)
      : engine(Opts(io, clock)) {
    engine.EngineInit(static_cast<NetworkType>(network_type));
  }
  ~Station() {
    if (f != nullptr) (void)engine.CloseIsamFile(f);
  }
  static Engine::Options Opts(FileIo* io, zantoria::Clock* clock) {
    Engine::Options o;
    o.io = io;
    o.clock = clock;
    return o;
  }
  void Open(const std::string& base, bool journalled = false) {
    ASSERT_TRUE(engine.OpenIsamFile(f, base, OpenOptions{false, false, journalled, true}).ok())
        << engine.EngineError() << " dos " << engine.EngineDosError() << " fn " << std::hex
        << engine.EngineDosFunction();
  }
  int station() const { return f->lock->station; }
  // Keys that this station's page stack holds for the file.
  std::set<int> CachedKeys() const {
    std::set<int> keys;
    for (int i = 0; i < engine.page_stack_size(); ++i) {
      const PageNode& n = EngineTestPeer::page_stack(engine).node(i);
      if (n.owner == f) keys.insert(n.key);
    }
    return keys;
  }
  void AddUnderLock(int key, int32_t ref, const std::string& s) {
    ASSERT_TRUE(engine.TakeExclusiveLock(f).ok()) << engine.EngineError();
    ASSERT_TRUE(engine.AddKey(f, key, ref, s).ok()) << engine.EngineError();
    ASSERT_TRUE(engine.ReleaseLock(f).ok()) << engine.EngineError();
  }

  Engine engine;
  IsamFile* f = nullptr;
};

class SharingTest : public ::testing::Test {
 protected:
  static constexpr int kRecord = 40;
  // Four keys, as the BBS file database has: change sets of one byte,
  // bit 0 the data header, bits 1..4 the keys, bit 5 "changed".
  void SetUp() override {
    Engine e;
    e.EngineInit(NetworkType::kNone);
    KeySpec keys[4] = {{15, 0}, {15, 0}, {12, 1}, {30, 1}};
    ASSERT_TRUE(e.CreateIsamFile(Base(), kRecord, 4, keys).ok()) << e.EngineError();
  }
  std::string Base() const { return dir_.Join("TEST"); }
  std::string Control() const { return dir_.Read("TEST.DIA").value_or(""); }
  // A handle of the test's own on a file, to hold or test locks.
  int OwnHandle(const std::string& name) {
    int fd = io_.Open(dir_.Join(name), FileOpenMode{true, true});
    EXPECT_GE(fd, 0);
    return fd;
  }

  TempDir dir_;
  PosixFileIo io_;
};

// The engine waits between lock attempts on the clock it is given, and
// draws the first station number it tries from the random source it is
// given.
TEST_F(SharingTest, LockWaitsAndStationNumbersUseTheGivenClockAndRandom) {
  Station a;
  a.Open(Base());
  ASSERT_TRUE(a.engine.TakeExclusiveLock(a.f).ok());
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();

  FakeClock clock({2026, 12, 16, 7, 0, 0});
  Random random(7);
  Engine::Options options;
  options.clock = &clock;
  options.random = &random;
  Engine b(options);
  b.EngineInit(NetworkType::kDosSharing);
  IsamFile* f = nullptr;
  ASSERT_TRUE(b.OpenIsamFile(f, Base(), OpenOptions{false, false, false, true}).ok()) << b.EngineError();
  Random same(7);
  int first = static_cast<int>(same.Below(kStationSlots)) + 1;
  if (first == a.station()) first = first == 1 ? kStationSlots : first - 1;
  EXPECT_EQ(f->lock->station, first);

  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  const auto start = Clock::now();
  EXPECT_EQ(b.TakeExclusiveLock(f).code(), isam_error::kLockTimeout);
  // The time-out was waited on the fake clock, not in real time.
  EXPECT_GE(clock.slept_ms(), 3000);
  EXPECT_LE(clock.slept_ms(), 3100);
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(b.CloseIsamFile(f).ok()) << b.EngineError();
}

// A fake clock that lets another station go once `release_after_ms` of
// waiting have passed.
class ReleasingClock : public FakeClock {
 public:
  ReleasingClock(int64_t release_after_ms, std::function<void()> release)
      : release_after_ms_(release_after_ms), release_(std::move(release)) {}
  void SleepMs(int64_t ms) override {
    FakeClock::SleepMs(ms);
    ++sleeps_;
    if (release_ && slept_ms() >= release_after_ms_) std::exchange(release_, nullptr)();
  }
  int sleeps() const { return sleeps_; }

 private:
  int64_t release_after_ms_;
  std::function<void()> release_;
  int sleeps_ = 0;
};

// On DOS file sharing a waiting station tries again every millisecond: a
// lock let go after 10 ms of waiting is had at the next attempt, not up to
// 64 ms later; the same for a station's own slot, which a station waits
// for while another holds the exclusive lock.
TEST_F(SharingTest, AWaitingStationTriesAgainEveryMillisecond) {
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive lock" : "own slot");
    Station a;
    a.Open(Base());
    ReleasingClock clock(10, [&] { (void)a.engine.ReleaseLock(a.f); });
    Engine::Options options;
    options.clock = &clock;
    Engine b(options);
    b.EngineInit(NetworkType::kDosSharing);
    IsamFile* f = nullptr;
    ASSERT_TRUE(b.OpenIsamFile(f, Base(), OpenOptions{false, false, false, true}).ok()) << b.EngineError();
    ASSERT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
    if (exclusive) {
      EXPECT_TRUE(b.TakeExclusiveLock(f).ok()) << b.EngineError();
      EXPECT_TRUE(b.HoldsExclusiveLock(f));
    } else {
      EXPECT_TRUE(b.TakeReadLock(f).ok()) << b.EngineError();
      EXPECT_TRUE(b.HoldsReadLock(f));
    }
    EXPECT_TRUE(b.EngineOk()) << b.EngineError();
    EXPECT_EQ(clock.slept_ms(), 10);
    EXPECT_EQ(clock.sleeps(), 10);
    EXPECT_TRUE(b.ReleaseLock(f).ok()) << b.EngineError();
    EXPECT_TRUE(b.CloseIsamFile(f).ok()) << b.EngineError();
  }
}

TEST_F(SharingTest, LocksLieAtTheirOffsets) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  ASSERT_NE(a.station(), b.station());
  // Opening while another station holds the exclusive lock waits for it
  // (the open lock lies inside the change area) and then fails.
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  Station late;
  EXPECT_EQ(late.engine.OpenIsamFile(late.f, Base(), OpenOptions{false, false, false, true}).code(),
            isam_error::kOpenLockFailed);
  EXPECT_EQ(late.engine.error_class(), ErrorClass::kBusy);
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  // After the first open the table is valid: 3 + 251 bytes, word 2000.
  std::string dia = Control();
  ASSERT_EQ(dia.size(), 254u);
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(dia.data()) + 1), 2000);

  int fd = OwnHandle("TEST.DIA");
  for (Station* s : {&a, &b}) {
    EXPECT_EQ(io_.TestLock(fd, kStationLockBase - s->station(), 1, true), 1);
  }
  int free_number = 1;
  while (free_number == a.station() || free_number == b.station()) ++free_number;
  EXPECT_EQ(io_.TestLock(fd, kStationLockBase - free_number, 1, true), 0);
  EXPECT_EQ(io_.TestLock(fd, 3, 1, true), 0) << "the open lock is gone after the open";

  // Two read locks: each covers its own slot only, and both proceed.
  ASSERT_TRUE(a.engine.TakeReadLock(a.f).ok()) << a.engine.EngineError();
  ASSERT_TRUE(b.engine.TakeReadLock(b.f).ok()) << b.engine.EngineError();
  EXPECT_TRUE(a.engine.HoldsReadLock(a.f));
  EXPECT_EQ(io_.TestLock(fd, 3 + a.station(), 1, true), 1);
  EXPECT_EQ(io_.TestLock(fd, 3 + b.station(), 1, true), 1);
  EXPECT_EQ(io_.TestLock(fd, 3 + free_number, 1, true), 0);
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(b.engine.ReleaseLock(b.f).ok()) << b.engine.EngineError();
  EXPECT_EQ(io_.TestLock(fd, 3, 251, true), 0);

  // The exclusive lock covers the whole change area and no more.
  ASSERT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.HoldsExclusiveLock(a.f));
  for (int64_t off : {int64_t{3}, int64_t{3 + 250}, int64_t{3 + 125}}) {
    EXPECT_EQ(io_.TestLock(fd, off, 1, true), 1) << off;
  }
  EXPECT_EQ(io_.TestLock(fd, 2, 1, true), 0);
  EXPECT_EQ(io_.TestLock(fd, 254, 1, true), 0);
  // Downgrading to the read lock leaves only the own slot.
  ASSERT_TRUE(a.engine.TakeReadLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_FALSE(a.engine.HoldsExclusiveLock(a.f));
  EXPECT_EQ(io_.TestLock(fd, 3, 251, true), 1);
  EXPECT_EQ(io_.TestLock(fd, 3 + b.station(), 1, true), 0);
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_EQ(io_.TestLock(fd, 3, 251, true), 0);
  io_.Close(fd);

  // Closing releases the station number.
  int number = a.station();
  EXPECT_TRUE(a.engine.CloseIsamFile(a.f).ok()) << a.engine.EngineError();
  fd = OwnHandle("TEST.DIA");
  EXPECT_EQ(io_.TestLock(fd, kStationLockBase - number, 1, true), 0);
  io_.Close(fd);
}

TEST_F(SharingTest, ChangesNeedTheExclusiveLock) {
  Station a;
  a.Open(Base());
  EXPECT_EQ(a.engine.AddKey(a.f, 1, 1, "A").code(), isam_error::kNeedsExclusiveLock);
  std::string rec(kRecord, 'x');
  int32_t ref = 0;
  EXPECT_EQ(a.engine.AddRecord(a.f, ref, rec.data()).code(), isam_error::kNeedsExclusiveLock);
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.AddRecord(a.f, ref, rec.data()).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
}

// The time-outs are real waits: about 3 s for the file lock, 0.8 s for a
// station's own slot, with an attempt about every millisecond (more often
// than DOS's 64 ms, never more than one a millisecond: the station sleeps
// between them); a lock freed while a station waits is had at once.
TEST_F(SharingTest, LockTimeoutsAndRetries) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  CountingIo counting;
  Station c(2, &counting);
  c.Open(Base());
  // Opened now: the open lock lies inside the area of the exclusive lock.
  CountingIo counting_d;
  Station d(2, &counting_d);
  d.Open(Base());
  Station e(1);
  e.Open(Base());
  EXPECT_TRUE(a.engine.TakeReadLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(b.engine.TakeReadLock(b.f).ok()) << b.engine.EngineError();
  ASSERT_TRUE(a.engine.EngineOk() && b.engine.EngineOk());

  counting.Watch(3, 251);
  auto start = Clock::now();
  (void)c.engine.TakeExclusiveLock(c.f);
  double waited = SecondsSince(start);
  EXPECT_EQ(c.engine.EngineError(), isam_error::kLockTimeout);
  EXPECT_EQ(c.engine.error_class(), ErrorClass::kBusy);
  EXPECT_EQ(c.engine.EngineDosError(), 33);  // lock violation
  EXPECT_FALSE(c.engine.HoldsExclusiveLock(c.f));
  EXPECT_GT(counting.attempts(), 48);
  EXPECT_LE(counting.attempts(), 3073);
  EXPECT_GE(waited, 3.0);
  EXPECT_LT(waited, 6.0);
  // Read locks of other stations do not stop an operation.
  c.engine.CountKeyEntries(c.f, 1);
  EXPECT_TRUE(c.engine.EngineOk()) << c.engine.EngineError();

  // The waiting station gets the lock as soon as the readers let go.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
    EXPECT_TRUE(b.engine.ReleaseLock(b.f).ok()) << b.engine.EngineError();
  });
  start = Clock::now();
  EXPECT_TRUE(c.engine.TakeExclusiveLock(c.f).ok()) << c.engine.EngineError();
  waited = SecondsSince(start);
  release.join();
  EXPECT_TRUE(c.engine.EngineOk()) << c.engine.EngineError();
  EXPECT_LT(waited, 1.5);

  // Under the exclusive lock, another station's operation cannot lock its
  // own slot: attempts for 768 ms, then the synchronising failure 10399.
  counting_d.Watch(3 + d.station(), 1);
  start = Clock::now();
  int32_t ref = 0;
  (void)d.engine.FindKey(d.f, 1, ref, "NOTHING");
  waited = SecondsSince(start);
  EXPECT_EQ(d.engine.EngineError(), isam_error::kSyncFailed);
  EXPECT_EQ(d.engine.error_class(), ErrorClass::kBusy);
  EXPECT_GT(counting_d.attempts(), 12);
  EXPECT_LE(counting_d.attempts(), 769);
  EXPECT_GE(waited, 0.75);
  // NetWare: the first request waits its time-out, then repeats without
  // waiting every 64 ms until as much time again has passed.
  start = Clock::now();
  (void)e.engine.TakeReadLock(e.f);
  waited = SecondsSince(start);
  EXPECT_EQ(e.engine.EngineError(), isam_error::kReadLockFailed);
  EXPECT_EQ(e.engine.error_class(), ErrorClass::kBusy);
  EXPECT_GE(waited, 1.4);
  EXPECT_LT(waited, 4.0);
  EXPECT_TRUE(c.engine.ReleaseLock(c.f).ok());
  EXPECT_TRUE(e.engine.TakeReadLock(e.f).ok()) << e.engine.EngineError();
}

TEST_F(SharingTest, AnotherStationSeesAChangedKeyAndDropsOnlyItsPages) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  std::string rec(kRecord, 'r');
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  for (int i = 0; i < 3; ++i) {
    int32_t ref = 0;
    EXPECT_TRUE(a.engine.AddRecord(a.f, ref, rec.data()).ok()) << a.engine.EngineError();
    EXPECT_TRUE(a.engine.AddKey(a.f, 1, ref, "ONE" + std::to_string(i)).ok()) << a.engine.EngineError();
    EXPECT_TRUE(a.engine.AddKey(a.f, 2, ref, "TWO" + std::to_string(i)).ok()) << a.engine.EngineError();
  }
  ASSERT_TRUE(a.engine.EngineOk()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.ReleaseLock(a.f).ok());

  // B caches pages of keys 1 and 2.
  int32_t ref = 0;
  ASSERT_TRUE(b.engine.FindKey(b.f, 1, ref, "ONE1").ok()) << b.engine.EngineError();
  ASSERT_TRUE(b.engine.FindKey(b.f, 2, ref, "TWO1").ok()) << b.engine.EngineError();
  ASSERT_EQ(b.CachedKeys(), (std::set<int>{1, 2}));

  // A adds a record and a key-1 entry.
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  int32_t new_ref = 0;
  EXPECT_TRUE(a.engine.AddRecord(a.f, new_ref, rec.data()).ok()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.AddKey(a.f, 1, new_ref, "NEW").ok()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();

  std::string dia = Control();
  ASSERT_EQ(dia.size(), 254u);
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(dia.data()) + 1), 2000);
  // Changed, key 1 and the data header: B's slot holds exactly that; the
  // slots of stations not here also keep the bits of earlier changes.
  EXPECT_EQ(dia[3 + a.station()], 0);
  EXPECT_EQ(static_cast<uint8_t>(dia[3 + b.station()]), 0x23);
  for (int i = 1; i <= 250; ++i) {
    if (i != a.station()) {
      ASSERT_EQ(dia[3 + i] & 0x23, 0x23) << "slot " << i;
    }
  }

  // B's next operation (on key 2) re-reads the key-1 header and forgets
  // only its key-1 pages; its slot is cleared.
  EXPECT_EQ(b.engine.CountKeyEntries(b.f, 2), 3);
  EXPECT_EQ(b.CachedKeys(), (std::set<int>{2}));
  EXPECT_EQ(b.f->desc[1].entries, 4);
  EXPECT_EQ(b.f->desc[0].in_use, 4);
  EXPECT_EQ(Control()[3 + b.station()], 0);
  EXPECT_TRUE(b.engine.FindKey(b.f, 1, ref, "NEW").ok()) << b.engine.EngineError();
  EXPECT_EQ(ref, new_ref);
  // With nothing changed, a release publishes nothing.
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_EQ(Control()[3 + b.station()], 0);
}

TEST_F(SharingTest, JournalledReleasePublishesEveryBit) {
  Station a, b;
  a.Open(Base(), true);
  b.Open(Base(), true);
  a.AddUnderLock(1, 1, "KEY");
  int32_t ref = 0;
  ASSERT_TRUE(b.engine.FindKey(b.f, 1, ref, "KEY").ok()) << b.engine.EngineError();
  EXPECT_EQ(b.CachedKeys(), (std::set<int>{1}));
  // Even a release without a change tells everyone to re-read everything.
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  std::string dia = Control();
  ASSERT_EQ(dia.size(), 254u);
  for (int i = 1; i <= 250; ++i) {
    ASSERT_EQ(static_cast<uint8_t>(dia[3 + i]), i == a.station() ? 0 : 0x3F) << "slot " << i;
  }
  b.engine.CountKeyEntries(b.f, 2);
  EXPECT_TRUE(b.CachedKeys().empty());
  EXPECT_EQ(Control()[3 + b.station()], 0);
}

TEST_F(SharingTest, AllStationNumbersTaken) {
  {
    Station a;
    a.Open(Base());  // makes the control file
  }
  int fd = OwnHandle("TEST.DIA");
  for (int n = 1; n <= 250; ++n) ASSERT_EQ(io_.Lock(fd, kStationLockBase - n, 1, true), 0);
  Station b;
  EXPECT_EQ(b.engine.OpenIsamFile(b.f, Base(), OpenOptions{false, false, false, true}).code(),
            isam_error::kNoStationNumber);
  EXPECT_EQ(b.engine.error_class(), ErrorClass::kBusy);
  EXPECT_EQ(b.f, nullptr);
  EXPECT_EQ(io_.TestLock(fd, 3, 1, true), 0) << "the open lock was released";
  // One number free: that one is claimed.
  ASSERT_EQ(io_.Unlock(fd, kStationLockBase - 77, 1), 0);
  b.Open(Base());
  EXPECT_EQ(b.station(), 77);
  io_.Close(fd);
}

// A file system whose locks do not keep other opens out (it ignores them,
// or keeps them per descriptor) is no place to share a file: the open is
// refused with 10312, not retried, and leaves nothing locked or claimed.
TEST_F(SharingTest, AnOpenIsRefusedWhereLocksDoNotExclude) {
  class LocksIgnored : public PosixFileIo {
   public:
    int TestLock(int, int64_t, int64_t, bool) override { return 0; }
  } io;
  Station a(2, &io);
  EXPECT_EQ(a.engine.OpenIsamFile(a.f, Base(), OpenOptions{false, false, false, true}).code(),
            isam_error::kLocksDoNotExclude);
  EXPECT_EQ(a.engine.error_class(), ErrorClass::kFailure);
  EXPECT_EQ(a.f, nullptr);
  if (int fd = io_.Open(dir_.Join("TEST.DIA"), FileOpenMode{true, true}); fd >= 0) {
    EXPECT_EQ(io_.TestLock(fd, 0, 0, true), 0) << "a lock outlived the refused open";
    io_.Close(fd);
  }
  // Where they exclude, the same open succeeds.
  Station b;
  b.Open(Base());
}

// A BBS node may lock a record (the first 4 bytes of its slot). Under a
// lock the station already holds, a chained read delivers the rest of the
// record and says 10205; otherwise the lock conflict is reported.
TEST_F(SharingTest, LockedRecordBytes) {
  Station a;
  a.Open(Base());
  std::string rec(kRecord, '\0');
  std::string text = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";  // two slots
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  int32_t ref = 0;
  EXPECT_TRUE(a.engine.AddRecord(a.f, ref, rec.data()).ok()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.WriteChainedRecord(a.f, ref, text.data(), static_cast<uint16_t>(text.size())).ok())
      << a.engine.EngineError();
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();

  int fd = OwnHandle("TEST.DAT");
  ASSERT_EQ(io_.Lock(fd, int64_t{kRecord} * ref, 4, true), 0);
  std::string out(100, '.');
  uint16_t length = 100;
  EXPECT_TRUE(a.engine.TakeReadLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_EQ(a.engine.ReadChainedRecord(a.f, ref, out.data(), length).code(), isam_error::kRecordLocked);
  EXPECT_EQ(length, text.size());
  EXPECT_EQ(out.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(out.substr(4, text.size() - 4), text.substr(4));
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok());

  for (int with_chain = 0; with_chain < 2; ++with_chain) {
    length = 100;
    if (with_chain) {
      (void)a.engine.ReadChainedRecord(a.f, ref, out.data(), length);
    } else {
      (void)a.engine.ReadRecord(a.f, ref, out.data());
    }
    EXPECT_EQ(a.engine.EngineError(), isam_error::kSharedDosFailure) << with_chain;
    EXPECT_EQ(a.engine.error_class(), ErrorClass::kBusy);
    EXPECT_EQ(a.engine.EngineDosError(), 33);
  }
  // A record lock also keeps a writer out.
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_EQ(a.engine.WriteRecord(a.f, ref, rec.data()).code(), isam_error::kSharedDosFailure);
  // And a chained write that must read the slot's chain reference.
  ASSERT_EQ(io_.Lock(fd, int64_t{kRecord} * ref + kRecord - 4, 4, true), 0);
  EXPECT_EQ(a.engine.WriteChainedRecord(a.f, ref, text.data(), 10).code(), isam_error::kSharedDosFailure);
  ASSERT_EQ(io_.Unlock(fd, int64_t{kRecord} * ref + kRecord - 4, 4), 0);
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();

  ASSERT_EQ(io_.Unlock(fd, int64_t{kRecord} * ref, 4), 0);
  length = 100;
  EXPECT_TRUE(a.engine.ReadChainedRecord(a.f, ref, out.data(), length).ok()) << a.engine.EngineError();
  EXPECT_EQ(out.substr(0, text.size()), text);
  io_.Close(fd);
}

// A station that holds the exclusive lock of a file that is not journalled
// may gather its new records into runs; every other station finds all of
// them once it lets go. Nothing in the index file is ever locked, so its
// pages are read without a look for locks.
TEST_F(SharingTest, GatheredRecordsAreWrittenBeforeTheLockIsLetGo) {
  testing::FaultFileIo io;
  Engine::Options options;
  options.io = &io;
  options.gather_appends = true;
  Engine a(options);
  a.EngineInit(NetworkType::kDosSharing);
  IsamFile* fa = nullptr;
  ASSERT_TRUE(a.OpenIsamFile(fa, Base(), OpenOptions{false, false, false, true}).ok()) << a.EngineError();
  Station b;
  b.Open(Base());

  EXPECT_TRUE(a.TakeExclusiveLock(fa).ok()) << a.EngineError();
  io.ResetCounts();
  for (int i = 1; i <= 50; ++i) {
    std::string rec(kRecord, static_cast<char>('@' + i));
    int32_t ref = 0;
    EXPECT_TRUE(a.AddRecord(fa, ref, rec.data()).ok()) << a.EngineError();
    EXPECT_TRUE(a.AddKey(fa, 1, ref, "K" + std::to_string(1000 + i)).ok()) << a.EngineError();
  }
  ASSERT_TRUE(a.EngineOk()) << a.EngineError();
  EXPECT_LE(io.writes(), 2);  // the "modified" mark; the run waits
  ASSERT_TRUE(a.ReleaseLock(fa).ok()) << a.EngineError();

  const int fd = OwnHandle("TEST.IX");
  ASSERT_EQ(io_.Lock(fd, 0, 1 << 20, true), 0);
  std::string rec(kRecord, '\0');
  int32_t ref = 0;
  std::string key;
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(b.engine.NextKey(b.f, 1, ref, key).ok()) << b.engine.EngineError();
    ASSERT_TRUE(b.engine.ReadRecord(b.f, ref, rec.data()).ok()) << b.engine.EngineError();
    EXPECT_EQ(rec, std::string(kRecord, static_cast<char>('@' + i)));
  }
  io_.Close(fd);
  EXPECT_TRUE(a.CloseIsamFile(fa).ok()) << a.EngineError();
}

// On a shared file the data file's read cache serves one operation only:
// a record another station rewrites in place (which announces nothing) is
// read anew, and a record lock within a block cached for a neighbour is
// still seen.
TEST_F(SharingTest, SharedReadsSeeEveryChangeAndEveryRecordLock) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  std::string rec(kRecord, 'o');
  rec.replace(kRecord - 6, 6, 6, '\0');  // chained length and reference 0
  int32_t ref = 0;
  for (int i = 0; i < 300; ++i) (void)a.engine.AddRecord(a.f, ref, rec.data());  // 12,040 bytes: 2 whole blocks
  ASSERT_TRUE(a.engine.EngineOk()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();

  std::string out(kRecord, '\0');
  ASSERT_TRUE(b.engine.ReadRecord(b.f, 7, out.data()).ok()) << b.engine.EngineError();
  EXPECT_EQ(out, rec);
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  std::string changed(kRecord, 'N');
  EXPECT_TRUE(a.engine.WriteRecord(a.f, 7, changed.data()).ok()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(b.engine.ReadRecord(b.f, 7, out.data()).ok()) << b.engine.EngineError();
  EXPECT_EQ(out, changed);

  // Under a read lock held across operations, too: the other stations'
  // locks are noted when it is taken, and a read that meets one fails as
  // before.
  int fd = OwnHandle("TEST.DAT");
  ASSERT_EQ(io_.Lock(fd, int64_t{kRecord} * 8, 4, true), 0);
  EXPECT_TRUE(b.engine.TakeReadLock(b.f).ok()) << b.engine.EngineError();
  EXPECT_TRUE(b.engine.ReadRecord(b.f, 7, out.data()).ok()) << b.engine.EngineError();
  EXPECT_TRUE(b.engine.ReadRecord(b.f, 9, out.data()).ok())
      << b.engine.EngineError();  // same block as the locked record
  EXPECT_TRUE(b.engine.EngineOk()) << b.engine.EngineError();
  EXPECT_EQ(out, rec);
  EXPECT_EQ(b.engine.ReadRecord(b.f, 8, out.data()).code(), isam_error::kSharedDosFailure);
  uint16_t length = kRecord;
  EXPECT_EQ(b.engine.ReadChainedRecord(b.f, 8, out.data(), length).code(), isam_error::kRecordLocked);
  // A lock taken while the read lock is held shows from the next read lock
  // on (the race of a test followed by a read, stretched over the batch).
  ASSERT_EQ(io_.Lock(fd, int64_t{kRecord} * 10, 4, true), 0);
  EXPECT_TRUE(b.engine.ReadRecord(b.f, 10, out.data()).ok()) << b.engine.EngineError();
  EXPECT_TRUE(b.engine.ReleaseLock(b.f).ok()) << b.engine.EngineError();
  EXPECT_TRUE(b.engine.TakeReadLock(b.f).ok()) << b.engine.EngineError();
  EXPECT_EQ(b.engine.ReadRecord(b.f, 10, out.data()).code(), isam_error::kSharedDosFailure);
  EXPECT_TRUE(b.engine.ReleaseLock(b.f).ok()) << b.engine.EngineError();
  // Without the read lock each read tests for itself.
  EXPECT_EQ(b.engine.ReadRecord(b.f, 10, out.data()).code(), isam_error::kSharedDosFailure);
  ASSERT_EQ(io_.Unlock(fd, int64_t{kRecord} * 8, 4), 0);
  ASSERT_EQ(io_.Unlock(fd, int64_t{kRecord} * 10, 4), 0);
  EXPECT_TRUE(b.engine.ReadRecord(b.f, 10, out.data()).ok()) << b.engine.EngineError();
  io_.Close(fd);
}

// A scan's reads under the read lock keep the data file's blocks from one
// read lock to the next: a record another station rewrites in place,
// announcing nothing (as a node does under its record lock), shows in a
// scan at most kScanCacheMaxAgeUs late, and at once in any other read.
TEST_F(SharingTest, AScanSeesARecordRewrittenInPlaceAtMostAWhileLate) {
  FakeClock clock;
  Station a, b(2, nullptr, &clock);
  a.Open(Base());
  b.Open(Base());
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  std::string rec(kRecord, 'o');
  rec.replace(kRecord - 6, 6, 6, '\0');
  int32_t ref = 0;
  // Whole blocks: the end of a file that fills no block is never kept.
  for (int i = 0; i < 300; ++i) (void)a.engine.AddRecord(a.f, ref, rec.data());
  ASSERT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  auto scan_read = [&](int32_t slot) {
    std::string out(kRecord, '\0');
    EXPECT_TRUE(b.engine.TakeReadLock(b.f).ok()) << b.engine.EngineError();
    EXPECT_TRUE(b.engine.ReadRecord(b.f, slot, out.data()).ok()) << b.engine.EngineError();
    EXPECT_TRUE(b.engine.ReleaseLock(b.f).ok()) << b.engine.EngineError();
    return out;
  };
  const int fd = OwnHandle("TEST.DAT");
  auto rewrite = [&](char c) {
    const std::string bytes(kRecord, c);
    ASSERT_EQ(io_.PWrite(fd, bytes.data(), bytes.size(), int64_t{kRecord} * 7), kRecord);
  };
  EXPECT_EQ(scan_read(7), rec);
  rewrite('N');
  EXPECT_EQ(scan_read(7), rec);
  clock.Advance(kScanCacheMaxAgeUs / 1000 + 1);
  EXPECT_EQ(scan_read(7), std::string(kRecord, 'N'));
  rewrite('M');
  std::string out(kRecord, '\0');
  EXPECT_TRUE(b.engine.ReadRecord(b.f, 7, out.data()).ok()) << b.engine.EngineError();
  EXPECT_EQ(out, std::string(kRecord, 'M'));
  // A change announced in the change table shows in the next scan read.
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.AddRecord(a.f, ref, rec.data()).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  rewrite('K');
  EXPECT_EQ(scan_read(7), std::string(kRecord, 'K'));
  io_.Close(fd);
}

// The look at the own change slot: a change published by another station
// shows until this station catches up with it; a change that publishes
// nothing (a record rewritten in place) does not show.
TEST_F(SharingTest, TheOwnSlotTellsOfOtherStationsChanges) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  int32_t ref = 0;
  std::string rec(kRecord, '\0');
  EXPECT_EQ(b.engine.CountKeyEntries(b.f, 1), 0);  // catches up with the opens
  EXPECT_FALSE(b.engine.ChangedSinceSynchronised(b.f));
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.AddRecord(a.f, ref, rec.data()).ok()) << a.engine.EngineError();
  ASSERT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(b.engine.ChangedSinceSynchronised(b.f));
  EXPECT_FALSE(a.engine.ChangedSinceSynchronised(a.f));  // its own change
  EXPECT_EQ(b.engine.CountKeyEntries(b.f, 1), 0);        // catches up
  EXPECT_FALSE(b.engine.ChangedSinceSynchronised(b.f));
  EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.WriteRecord(a.f, ref, rec.data()).ok()) << a.engine.EngineError();
  EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  EXPECT_FALSE(b.engine.ChangedSinceSynchronised(b.f));

  Station unshared(0);
  unshared.Open(Base());
  EXPECT_FALSE(unshared.engine.ChangedSinceSynchronised(unshared.f));
}

// A station that opens the file read-only takes part in the sharing
// protocol (a station number, the read lock, other stations' changes) and
// writes nothing: not even its own slot of the control file.
TEST_F(SharingTest, AReadOnlyStationLocksAndReadsAndWritesNothing) {
  Station writer;
  writer.Open(Base());
  std::string rec(kRecord, 'r');
  int32_t ref = 0;
  EXPECT_TRUE(writer.engine.TakeExclusiveLock(writer.f).ok()) << writer.engine.EngineError();
  EXPECT_TRUE(writer.engine.AddRecord(writer.f, ref, rec.data()).ok()) << writer.engine.EngineError();
  EXPECT_TRUE(writer.engine.AddKey(writer.f, 1, ref, "ONE").ok()) << writer.engine.EngineError();
  ASSERT_TRUE(writer.engine.ReleaseLock(writer.f).ok()) << writer.engine.EngineError();

  const std::string control = Control();
  Station reader;
  ASSERT_TRUE(reader.engine.OpenIsamFile(reader.f, Base(), OpenOptions{.read_only = true, .shared = true}).ok())
      << reader.engine.EngineError();
  EXPECT_GT(reader.station(), 0);
  EXPECT_NE(reader.station(), writer.station());
  ASSERT_TRUE(reader.engine.TakeReadLock(reader.f).ok()) << reader.engine.EngineError();
  EXPECT_EQ(reader.engine.CountKeyEntries(reader.f, 1), 1);
  // The writer waits for the reader's read lock, and gets it after.
  EXPECT_FALSE(writer.engine.TakeExclusiveLock(writer.f).ok());
  ASSERT_TRUE(reader.engine.ReleaseLock(reader.f).ok()) << reader.engine.EngineError();
  writer.AddUnderLock(1, ref, "TWO");
  EXPECT_EQ(reader.engine.CountKeyEntries(reader.f, 1), 2);
  ASSERT_TRUE(reader.engine.CloseIsamFile(reader.f).ok()) << reader.engine.EngineError();
  // The writer's release rewrote the table; the reader left it as it was.
  const std::string after_writer = Control();
  Station reader2;
  ASSERT_TRUE(reader2.engine.OpenIsamFile(reader2.f, Base(), OpenOptions{.read_only = true, .shared = true}).ok())
      << reader2.engine.EngineError();
  EXPECT_EQ(reader2.engine.CountKeyEntries(reader2.f, 1), 2);
  EXPECT_TRUE(reader2.engine.CloseIsamFile(reader2.f).ok()) << reader2.engine.EngineError();
  EXPECT_EQ(Control(), after_writer);
  EXPECT_EQ(control.size(), after_writer.size());
}

// A saved cursor put back: the next step goes on from where it was saved;
// once this station has caught up with another station's change in
// between, from the caller's entry instead (the cursor's pages may be gone).
TEST_F(SharingTest, ASavedCursorIsPutBack) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  for (int i = 1; i <= 100; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%03d", i);
    a.AddUnderLock(1, i, key);
  }
  int32_t ref = 0;
  std::string s;
  for (int i = 0; i < 10; ++i) (void)b.engine.NextKey(b.f, 1, ref, s);
  ASSERT_EQ(s, "K010");
  const Cursor saved = b.engine.SaveKeyCursor(b.f, 1);
  for (int i = 0; i < 30; ++i) (void)b.engine.NextKey(b.f, 1, ref, s);
  b.engine.RestoreKeyCursor(b.f, 1, saved);
  EXPECT_TRUE(b.engine.NextKey(b.f, 1, ref, s).ok()) << b.engine.EngineError();
  EXPECT_EQ(s, "K011");

  const Cursor again = b.engine.SaveKeyCursor(b.f, 1);
  a.AddUnderLock(1, 500, "K0115");                   // after K011
  EXPECT_EQ(b.engine.CountKeyEntries(b.f, 1), 101);  // b catches up
  b.engine.RestoreKeyCursor(b.f, 1, again);
  ref = 20;
  s = "K020";
  EXPECT_TRUE(b.engine.NextKey(b.f, 1, ref, s).ok()) << b.engine.EngineError();
  EXPECT_EQ(s, "K021");  // found again from the entry given, not from K011
}

// A file layer whose unlocks fail on request.
class FailingUnlockIo : public PosixFileIo {
 public:
  bool fail = false;
  int Unlock(int fd, int64_t offset, int64_t length) override {
    return fail ? -EIO : PosixFileIo::Unlock(fd, offset, length);
  }
};

TEST_F(SharingTest, FailedReleases) {
  FailingUnlockIo io;
  Station a(2, &io);
  a.Open(Base());
  struct Case {
    const char* what;
    bool exclusive;  // the lock held before the failing release
    int16_t code;
  };
  for (const Case& c : {Case{"read lock", false, isam_error::kReleaseLockFailed},
                        Case{"exclusive lock", true, isam_error::kReleaseLockFailed}}) {
    if (c.exclusive) {
      EXPECT_TRUE(a.engine.TakeExclusiveLock(a.f).ok()) << a.engine.EngineError();
    } else {
      EXPECT_TRUE(a.engine.TakeReadLock(a.f).ok()) << a.engine.EngineError();
    }
    ASSERT_TRUE(a.engine.EngineOk()) << c.what;
    io.fail = true;
    (void)a.engine.ReleaseLock(a.f);
    io.fail = false;
    EXPECT_EQ(a.engine.EngineError(), c.code) << c.what;
    EXPECT_FALSE(a.engine.HoldsReadLock(a.f) || a.engine.HoldsExclusiveLock(a.f)) << c.what;
    EXPECT_TRUE(a.engine.ReleaseLock(a.f).ok()) << a.engine.EngineError();
  }
  // The temporary read lock of an operation.
  io.fail = true;
  a.engine.CountKeyEntries(a.f, 1);
  EXPECT_EQ(a.engine.EngineError(), isam_error::kReleaseStationFailed);
  // Closing with a lock held whose release fails keeps the file open.
  io.fail = false;
  EXPECT_TRUE(a.engine.TakeReadLock(a.f).ok()) << a.engine.EngineError();
  io.fail = true;
  EXPECT_EQ(a.engine.CloseIsamFile(a.f).code(), isam_error::kReleaseFileLockFailed);
  ASSERT_NE(a.f, nullptr);
  // The station number cannot be released either: the files are closed.
  EXPECT_EQ(a.engine.CloseIsamFile(a.f).code(), isam_error::kReleaseStationFailed);
  EXPECT_EQ(a.f, nullptr);
}

// A control file without a valid table is repaired only while no other
// station holds its slot; until then the operation fails with 10330.
TEST_F(SharingTest, RepairWaitsForOtherStations) {
  Station a, b;
  a.Open(Base());
  b.Open(Base());
  ASSERT_TRUE(b.engine.TakeReadLock(b.f).ok());
  int fd = OwnHandle("TEST.DIA");
  ASSERT_EQ(io_.Truncate(fd, 1), 0);  // the table is gone
  io_.Close(fd);
  a.engine.CountKeyEntries(a.f, 1);
  EXPECT_EQ(a.engine.EngineError(), isam_error::kLockTimeout);
  EXPECT_EQ(a.engine.error_class(), ErrorClass::kBusy);
  EXPECT_TRUE(b.engine.ReleaseLock(b.f).ok()) << b.engine.EngineError();
  a.engine.CountKeyEntries(a.f, 1);
  EXPECT_TRUE(a.engine.EngineOk()) << a.engine.EngineError();
  std::string dia = Control();
  ASSERT_EQ(dia.size(), 254u);
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(dia.data()) + 1), 2000);
  EXPECT_EQ(static_cast<uint8_t>(dia[3 + b.station()]), 0x3F);
  EXPECT_EQ(dia[3 + a.station()], 0);
}

// A file layer that stops the process for good after its first write to
// the index file, so that the parent can kill it in mid-change.
class StallingIo : public PosixFileIo {
 public:
  explicit StallingIo(int notify_fd) : notify_fd_(notify_fd) {}
  int Open(const std::string& path, FileOpenMode mode) override {
    int fd = PosixFileIo::Open(path, mode);
    if (path.size() > 3 && path.substr(path.size() - 3) == ".IX") index_fd_ = fd;
    return fd;
  }
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override {
    int64_t r = PosixFileIo::PWrite(fd, buf, n, offset);
    if (fd == index_fd_) {
      char c = 1;
      (void)!write(notify_fd_, &c, 1);
      for (;;) pause();
    }
    return r;
  }

 private:
  int notify_fd_;
  int index_fd_ = -1;
};

TEST_F(SharingTest, StationKilledInMidChangeIsUndoneByTheNext) {
  Station a;
  a.Open(Base(), true);
  for (int i = 0; i < 20; ++i) a.AddUnderLock(1, i + 1, "KEY" + std::to_string(100 + i));
  int32_t ref = 0;
  ASSERT_TRUE(a.engine.FindKey(a.f, 1, ref, "KEY105").ok());
  const std::string dat = dir_.Read("TEST.DAT").value_or("");
  const std::string ix = dir_.Read("TEST.IX").value_or("");

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StallingIo stalling(pipe_fds[1]);
    Station b(2, &stalling);
    if (!b.engine.OpenIsamFile(b.f, Base(), OpenOptions{false, false, true, true}).ok()) _exit(2);
    if (!b.engine.TakeExclusiveLock(b.f).ok()) _exit(3);
    (void)b.engine.AddKey(b.f, 1, 99, "KEY050");
    _exit(4);  // not reached: the write stalls
  }
  char c = 0;
  ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string dia = Control();
  ASSERT_GT(dia.size(), 3u);
  EXPECT_NE(GetU16(reinterpret_cast<const uint8_t*>(dia.data()) + 1), 2000) << "a journal, no table";

  // A's next operation undoes the journal and publishes every bit.
  EXPECT_EQ(a.engine.CountKeyEntries(a.f, 1), 20);
  ASSERT_TRUE(a.engine.EngineOk()) << a.engine.EngineError();
  dia = Control();
  ASSERT_EQ(dia.size(), 254u);
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(dia.data()) + 1), 2000);
  for (int i = 1; i <= 250; ++i) {
    ASSERT_EQ(static_cast<uint8_t>(dia[3 + i]), i == a.station() ? 0 : 0x3F) << "slot " << i;
  }
  // The data file and the key headers are as they were; index pages may
  // keep bytes beyond their entry counts, which nothing reads.
  EXPECT_TRUE(dir_.Read("TEST.DAT").value_or("") == dat);
  std::string ix_now = dir_.Read("TEST.IX").value_or("");
  EXPECT_EQ(ix_now.size(), ix.size());
  EXPECT_TRUE(ix_now.substr(0, a.f->row_size) == ix.substr(0, a.f->row_size));
  const auto keys = WalkKey(a.engine, a.f, 1);
  ASSERT_EQ(keys.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(keys[i].first, "KEY" + std::to_string(100 + i));
  EXPECT_EQ(a.engine.FindKey(a.f, 1, ref, "KEY050").code(), isam_error::kKeyNotFound);
  EXPECT_TRUE(a.engine.CloseIsamFile(a.f).ok()) << a.engine.EngineError();
  IsamCheckResult check = CheckIsamFile(io_, dir_.Join("TEST.DAT"), dir_.Join("TEST.IX"));
  EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
}

// Soak: writer processes add and delete keys under the exclusive lock
// while walker processes walk key 1 with NextKey. Entries that exist
// throughout (the even numbers) must come exactly once per walk, in order.
TEST_F(SharingTest, SoakWritersAndWalkers) {
  constexpr int kStable = 150;
  auto key_of = [](int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%05d", i);
    return std::string(buf);
  };
  {
    Station s;
    s.Open(Base());
    EXPECT_TRUE(s.engine.TakeExclusiveLock(s.f).ok()) << s.engine.EngineError();
    for (int i = 0; i < kStable; ++i) (void)s.engine.AddKey(s.f, 1, 2 * i + 1, key_of(2 * i));
    ASSERT_TRUE(s.engine.EngineOk()) << s.engine.EngineError();
    ASSERT_TRUE(s.engine.ReleaseLock(s.f).ok());
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(2500);
  auto retry = [](Engine& e) { return e.error_class() == ErrorClass::kBusy; };

  auto writer = [&](int w) -> int {
    Station s;
    if (!s.engine.OpenIsamFile(s.f, Base(), OpenOptions{false, false, false, true}).ok()) return 10;
    std::mt19937 rng(static_cast<uint32_t>(w * 7919 + 1));
    std::set<int> mine;  // odd numbers w, w + 4, ... are this writer's
    while (Clock::now() < deadline) {
      if (!s.engine.TakeExclusiveLock(s.f).ok()) {
        if (retry(s.engine)) continue;
        return 11;
      }
      for (int op = 0; op < 5; ++op) {
        int i = 2 * static_cast<int>(rng() % kStable) + 1;
        if (i % 4 != 2 * w + 1) i = (i + 2) % (2 * kStable);
        if (i % 4 != 2 * w + 1) continue;
        if (mine.count(i)) {
          if (!s.engine.DeleteKey(s.f, 1, i, key_of(i)).ok()) return 12;
          mine.erase(i);
        } else {
          if (!s.engine.AddKey(s.f, 1, i, key_of(i)).ok()) return 13;
          mine.insert(i);
        }
      }
      if (!s.engine.ReleaseLock(s.f).ok()) return 14;
    }
    return s.engine.CloseIsamFile(s.f).ok() ? 0 : 15;
  };
  auto walker = [&]() -> int {
    Station s;
    if (!s.engine.OpenIsamFile(s.f, Base(), OpenOptions{false, false, false, true}).ok()) return 20;
    int walks = 0;
    while (Clock::now() < deadline || walks == 0) {
      if (!s.engine.ResetKeyCursor(s.f, 1).ok()) {
        if (retry(s.engine)) continue;
        return 21;
      }
      int32_t ref = 0;
      std::string key, last;
      int stable_seen = 0;
      for (;;) {
        if (!s.engine.NextKey(s.f, 1, ref, key).ok()) {
          if (s.engine.EngineError() == isam_error::kEndOfKey) break;
          if (retry(s.engine)) continue;
          return 22;
        }
        if (!last.empty() && key <= last) return 23;  // repeated or out of order
        int n = std::atoi(key.c_str() + 1);
        if (n % 2 == 0) {
          if (n != 2 * stable_seen) return 24;  // a stable entry skipped
          ++stable_seen;
        }
        last = key;
      }
      if (stable_seen != kStable) return 25;
      ++walks;
    }
    return s.engine.CloseIsamFile(s.f).ok() ? 0 : 26;
  };

  std::vector<pid_t> children;
  for (int p = 0; p < 5; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(p < 2 ? writer(p) : walker());
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Bounded: a child still running long after the deadline is stuck.
    for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "child " << pid << " did not end";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child " << pid;
  }
  IsamCheckResult check = CheckIsamFile(io_, dir_.Join("TEST.DAT"), dir_.Join("TEST.IX"));
  EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
  ASSERT_GE(check.keys.size(), 1u);
  EXPECT_GE(check.keys[0].entries, kStable);
}

}  // namespace
}  // namespace zantoria::testing
