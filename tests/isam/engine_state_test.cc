/*
 * Checks the state an engine carries between calls: its last error with class and DOS details, its
 * page stack and heap use, and the file handles it has given out. Most engine calls set or clear
 * the last result, so the tests read it straight after the call in question. Faults are injected
 * through the fixture's io_ and cleared before the calls that must succeed. Several tests repeat a
 * failed operation, to show that the failure left the engine in a state to go on from.
 */
#include <functional>

#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

// Codes close together can differ in class, so no simple range decides: 10000 is in class 4 but
// 10001 in 3, and 10300 is in 4 but 10306 in 2.
TEST(ErrorClassTest, Classes) {
  struct Case {
    int16_t code;
    int error_class;
  } cases[] = {{0, 0},     {9903, 1},  {10200, 1}, {10250, 1}, {10299, 1}, {10410, 1}, {9900, 2},
               {10065, 2}, {10110, 2}, {10306, 2}, {10330, 2}, {10332, 2}, {10335, 2}, {10355, 2},
               {10397, 2}, {10399, 2}, {10001, 3}, {10003, 3}, {10009, 3}, {10010, 4}, {10140, 4},
               {10070, 4}, {10000, 4}, {10180, 4}, {10300, 4}};
  for (const Case& c : cases) EXPECT_EQ(ErrorClassOf(c.code), static_cast<ErrorClass>(c.error_class)) << c.code;
}

Engine::Options WithHeap(size_t bytes) {
  Engine::Options o;
  o.heap_bytes = bytes;
  return o;
}

// The bytes to keep free come off the heap before pages are counted: 20 pages less 10 leave 10,
// while 20 less 15 leave 5, which is too few. A request for eight fails on 100 pages when 95 are
// kept free.
TEST(EngineInitTest, PageCountFollowsTheHeapAndThePageRequest) {
  struct Case {
    size_t heap_pages;
    PageStackChoice request;
    uint32_t result;
    int16_t error;
  } cases[] = {
      {7, PageStackChoice::Eight(), 0, isam_error::kTooFewPages},
      {100, PageStackChoice::Eight(), 8, 0},
      {100, PageStackChoice::Eight(kPageNodeCost * 95), 0, isam_error::kTooFewPages},
      {20, PageStackChoice::AsManyAsHeapHolds(), 20, 0},
      {20, PageStackChoice::AsManyAsHeapHolds(kPageNodeCost * 10), 10, 0},
      {20, PageStackChoice::AsManyAsHeapHolds(kPageNodeCost * 15), 0, isam_error::kTooFewPages},
  };
  for (const Case& c : cases) {
    // The spare 100 bytes must not turn into another page: 20 pages' worth still gives 20.
    Engine e(WithHeap(c.heap_pages * kPageNodeCost + 100));
    uint32_t got = e.EngineInit(NetworkType::kNone, c.request);
    EXPECT_EQ(got, c.result) << c.heap_pages << " " << c.request.keep_free_bytes;
    EXPECT_EQ(e.EngineError(), c.error);
    EXPECT_EQ(e.page_stack_size(), static_cast<int>(c.result));
    EXPECT_EQ(e.initialised(), c.error == 0);
    // A failed start gives back whatever it took from the heap.
    if (c.error != 0) {
      EXPECT_EQ(e.heap_used(), 0u);
    }
  }
}

TEST(EngineInitTest, Lifecycle) {
  Engine e;
  IsamFile* f = nullptr;
  EXPECT_EQ(e.OpenIsamFile(f, "/nonexistent/X", OpenOptions{false, false, false, false}).code(),
            isam_error::kNotInitialised);
  e.EngineDone();
  EXPECT_EQ(e.EngineError(), isam_error::kNotInitialised);
  // 3 is no valid network type. The failure leaves the engine uninitialised, which is why the next
  // EngineInit succeeds and is not refused as a second one.
  e.EngineInit(static_cast<NetworkType>(3));
  EXPECT_EQ(e.EngineError(), isam_error::kNetworkSetupFailed);
  EXPECT_EQ(e.EngineInit(NetworkType::kDosSharing), 8u);
  EXPECT_EQ(e.station_count(), 250);
  // The refused second start leaves the engine running, so the EngineDone below still succeeds.
  e.EngineInit(NetworkType::kNone);
  EXPECT_EQ(e.EngineError(), isam_error::kAlreadyInitialised);
  e.EngineDone();
  EXPECT_TRUE(e.EngineOk());
  EXPECT_EQ(e.station_count(), 0);
  EXPECT_EQ(e.EngineInit(NetworkType::kNone), 8u);
  // The station count belongs to the network type; without a network it stays 0 even on a running
  // engine.
  EXPECT_EQ(e.station_count(), 0);
}

class EngineStateTest : public IsamTest {};

// In the function word the high byte 3D is the DOS open call and the low byte its access mode. DOS
// errors 2 and 3 tell a missing file from a missing directory.
TEST_F(EngineStateTest, MissingFilesGiveDosErrors) {
  struct Case {
    std::string name;
    bool shared;
    int16_t code;
    uint16_t dos;
    uint16_t function;
  } cases[] = {
      {Base("NOFILE"), false, isam_error::kFileNotFound, 2, 0x3D82},
      {dir_.Join("NODIR/X"), false, isam_error::kPathNotFound, 3, 0x3D82},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(engine_.OpenIsamFile(file_, c.name, OpenOptions{false, false, false, c.shared}).ok());
    EXPECT_EQ(engine_.EngineError(), c.code) << c.name;
    EXPECT_EQ(engine_.EngineDosError(), c.dos) << c.name;
    EXPECT_EQ(engine_.EngineDosFunction(), c.function) << c.name;
    EXPECT_EQ(file_, nullptr);
  }
  EXPECT_EQ(engine_.heap_used(), 8 * kPageNodeCost);  // nothing kept by the failed opens
  // A successful operation clears the result again.
  CreateOneKey(5, false);
  EXPECT_EQ(engine_.EngineDosError(), 0);
  EXPECT_EQ(engine_.EngineError(), 0);
}

TEST_F(EngineStateTest, SharedOpenUsesTheDenyNoneMode) {
  Engine e(MakeOptions());
  e.EngineInit(NetworkType::kDosSharing);
  IsamFile* f = nullptr;
  EXPECT_EQ(e.OpenIsamFile(f, Base("NOFILE"), OpenOptions{false, false, false, true}).code(),
            isam_error::kFileNotFound);
  // 0xC2 differs from the 0x82 of an unshared open by 0x40, the deny-none sharing mode.
  EXPECT_EQ(e.EngineDosFunction(), 0x3DC2);
  EXPECT_FALSE(dir_.Exists("NOFILE.DIA"));  // the control file made by the open is gone again
}

TEST_F(EngineStateTest, FullDiskAndIoErrors) {
  CreateOneKey(5, false);
  std::string rec(40, 'r');
  int32_t ref = 0;
  // The fault hits the next write. A write that stores nothing without an error counts as short,
  // while EIO gives the DOS failure code.
  io_.FailWrite(1, FaultFileIo::WriteFault::kNothing);
  EXPECT_EQ(engine_.AddRecord(file_, ref, rec.data()).code(), isam_error::kShortWrite);
  // The slot count must not move on a failed add, or the retry would leave a gap; it gets slot 1
  // below.
  EXPECT_EQ(file_->desc[0].in_use, 0);
  io_.FailWrite(1, FaultFileIo::WriteFault::kError, EIO);
  EXPECT_EQ(engine_.AddRecord(file_, ref, rec.data()).code(), isam_error::kDosFailure);
  EXPECT_EQ(file_->desc[0].in_use, 0);
  io_.ClearFaults();
  EXPECT_TRUE(engine_.AddRecord(file_, ref, rec.data()).ok());
  EXPECT_EQ(ref, 1);
}

TEST_F(EngineStateTest, InjectedFaultsGiveTheirCodes) {
  CreateOneKey(5, false);
  std::string rec(40, 'r');
  int32_t ref = 0;
  // Gives the cases a slot to read and write. The file is only 80 bytes long, and the end of a
  // file is not kept in the read cache, so each read really meets the fault.
  EXPECT_TRUE(engine_.AddRecord(file_, ref, rec.data()).ok()) << engine_.EngineError();
  struct Case {
    const char* what;
    std::function<void()> inject;
    bool write;
    int16_t code;
  } cases[] = {
      {"short read", [&] { io_.ShortReads(10); }, false, isam_error::kShortRead},
      {"read error", [&] { io_.FailReads(true, EIO); }, false, isam_error::kDosFailure},
      {"bad handle", [&] { io_.FailReads(true, EBADF); }, false, isam_error::kInvalidHandle},
      {"short write", [&] { io_.FailWrite(1, FaultFileIo::WriteFault::kShort); }, true, isam_error::kShortWrite},
      {"write error", [&] { io_.FailWrite(1, FaultFileIo::WriteFault::kError, EIO); }, true,
       isam_error::kDosFailure},
  };
  for (const Case& c : cases) {
    c.inject();
    if (c.write) {
      (void)engine_.WriteRecord(file_, 1, rec.data());
    } else {
      (void)engine_.ReadRecord(file_, 1, rec.data());
    }
    EXPECT_EQ(engine_.EngineError(), c.code) << c.what;
    // Without this, a read fault would stay on for the cases that follow.
    io_.ClearFaults();
  }
  EXPECT_TRUE(engine_.ReadRecord(file_, 1, rec.data()).ok());
}

TEST_F(EngineStateTest, SharedFileReportsDosErrorsAsLockConflicts) {
  CreateOneKey(5, false);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  Engine e(MakeOptions());
  e.EngineInit(NetworkType::kDosSharing);
  IsamFile* f = nullptr;
  ASSERT_TRUE(e.OpenIsamFile(f, Base(), OpenOptions{false, false, false, true}).ok()) << e.EngineError();
  std::string rec(40, 'r');
  io_.FailReads(true);
  // Without synchronising, the data file is the first thing read, so the fault shows as the shared
  // form of the DOS failure and not as a failed sync.
  EXPECT_EQ(e.ReadRecord(f, 0, rec.data(), /*no_sync=*/true).code(), isam_error::kSharedDosFailure);
  EXPECT_EQ(e.error_class(), ErrorClass::kBusy);
  // Synchronising first reads the control file: that failure is 10399.
  EXPECT_EQ(e.ReadRecord(f, 0, rec.data()).code(), isam_error::kSyncFailed);
  EXPECT_EQ(e.error_class(), ErrorClass::kBusy);
  io_.ClearFaults();
  int32_t ref = 0;
  // The refusal is about the missing lock and not the earlier fault; the same add succeeds once
  // the lock is held.
  EXPECT_EQ(e.AddRecord(f, ref, rec.data()).code(), isam_error::kNeedsExclusiveLock);
  EXPECT_TRUE(e.TakeExclusiveLock(f).ok()) << e.EngineError();
  EXPECT_TRUE(e.AddRecord(f, ref, rec.data()).ok()) << e.EngineError();
  EXPECT_TRUE(e.ReleaseLock(f).ok());
  EXPECT_TRUE(e.CloseIsamFile(f).ok());
}

TEST_F(EngineStateTest, ReadOnlyAndClosedHandles) {
  CreateOneKey(5, false);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  ASSERT_TRUE(engine_.OpenIsamFile(file_, Base(), OpenOptions{true, false, false, false}).ok());
  EXPECT_EQ(engine_.AddKey(file_, 1, 1, "A").code(), isam_error::kReadOnly);
  // The close clears only the pointer it is given, so this copy still holds the old address.
  IsamFile* copy = file_;
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok());
  EXPECT_EQ(file_, nullptr);
  EXPECT_EQ(engine_.CloseIsamFile(file_).code(), isam_error::kBadHandle);
  EXPECT_EQ(engine_.CloseIsamFile(copy).code(), isam_error::kBadHandle);  // a stale pointer is never read
  int32_t ref = 0;
  std::string s;
  EXPECT_EQ(engine_.NextKey(copy, 1, ref, s).code(), isam_error::kBadHandle);
}

TEST_F(EngineStateTest, DoneKeepsTheEngineWhenACloseFails) {
  CreateOneKey(5, false);
  Add(1, 1, "A");
  // The added key has to reach the disk at the latest when the file closes, so this fault strikes
  // inside EngineDone.
  io_.FailWrite(1, FaultFileIo::WriteFault::kError, EIO);
  engine_.EngineDone();
  EXPECT_EQ(engine_.EngineError(), isam_error::kDosFailure);
  // The engine keeps running so that the unwritten changes are not lost; a second EngineDone can
  // then complete the close.
  EXPECT_TRUE(engine_.initialised());
  io_.ClearFaults();
  engine_.EngineDone();
  EXPECT_TRUE(engine_.EngineOk());
  EXPECT_FALSE(engine_.initialised());
  // EngineDone closed the file itself, so the fixture's handle is stale.
  file_ = nullptr;
  EXPECT_EQ(engine_.heap_used(), 0u);
}

}  // namespace
}  // namespace zantoria::testing
