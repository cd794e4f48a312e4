/*
 * Checks the engine's data file both through engine calls and in the raw bytes on disk. The file
 * is an array of 291-byte slots: slot 0 is the header, and a record's reference is its slot
 * number. Freed slots form a list through their first four bytes, while data too long for one slot
 * is chained through a count and a next reference in a slot's last six bytes. The later tests
 * cover the read cache and gathered appends, where injected read and write faults tell what came
 * from memory and what reached the disk.
 */
#include <cstring>
#include <functional>

#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

class DataFileTest : public IsamTest {
 protected:
  // A file with record length 291 and the BBS keys, opened.
  void MakeBbsFile(bool journalled = false) {
    auto keys = BbsKeys();
    ASSERT_TRUE(engine_.CreateIsamFile(Base(), 291, 4, keys).ok()) << engine_.EngineError();
    Open(journalled);
  }
  // An engine for bulk loads (new slots gathered into runs).
  Engine::Options GatheringOptions() {
    // Starting from MakeOptions keeps the bulk engine on the fixture's io_, so its write counts
    // and injected faults apply to it too.
    Engine::Options options = MakeOptions();
    options.gather_appends = true;
    return options;
  }
  // Initialises `engine`, creates a file as MakeBbsFile does and opens it.
  IsamFile* OpenBbsFile(Engine& engine) {
    engine.EngineInit(NetworkType::kNone);
    auto keys = BbsKeys();
    EXPECT_TRUE(engine.CreateIsamFile(Base(), 291, 4, keys).ok()) << engine.EngineError();
    IsamFile* f = nullptr;
    EXPECT_TRUE(engine.OpenIsamFile(f, Base(), OpenOptions{false, false, false, false}).ok())
        << engine.EngineError();
    return f;
  }
  int32_t AddRec(char fill) {
    std::string rec(291, fill);
    // -1 is no slot number, so a reference that was never set cannot pass for a real one.
    int32_t ref = -1;
    EXPECT_TRUE(engine_.AddRecord(file_, ref, rec.data()).ok()) << engine_.EngineError();
    return ref;
  }
};

TEST_F(DataFileTest, NewFilesHoldOnlyHeaders) {
  auto keys = BbsKeys();
  ASSERT_TRUE(engine_.CreateIsamFile(Base(), 291, 4, keys).ok());
  std::string dat = Bytes("TEST.DAT");
  // A new file is exactly one slot long, the header. Its fields are the free-list head (-1 for
  // none), free count, slot count, record length and key count, four bytes each, then the modified
  // byte at 20.
  ASSERT_EQ(dat.size(), 291u);
  EXPECT_EQ(I32At(dat, 0), -1);
  EXPECT_EQ(I32At(dat, 4), 0);
  EXPECT_EQ(I32At(dat, 8), 0);
  EXPECT_EQ(I32At(dat, 12), 291);
  EXPECT_EQ(I32At(dat, 16), 4);
  EXPECT_EQ(dat.substr(20), std::string(271, '\0'));
  std::string ix = Bytes("TEST.IX");
  ASSERT_EQ(ix.size(), 6720u);
  // Each key has a header page of its own page size, laid end to end: 1494 + 1494 + 1308 + 2424 =
  // 6720. As a size is 6 + 62 * (key length + 9), 1494 belongs to 15-byte keys and 2424 to 30-byte
  // keys.
  const int offsets[] = {0, 1494, 2988, 4296};
  const int sizes[] = {1494, 1494, 1308, 2424};
  const int dups[] = {0, 0, 1, 1};
  // Starting from zeros and comparing the whole file also proves that no other byte is set.
  std::string expect(6720, '\0');
  for (int k = 0; k < 4; ++k) {
    uint8_t* h = reinterpret_cast<uint8_t*>(expect.data()) + offsets[k];
    PutI32(h, -1);
    PutI32(h + 12, sizes[k]);
    h[20] = static_cast<uint8_t>(dups[k]);
  }
  EXPECT_EQ(ix, expect);
  EXPECT_FALSE(dir_.Exists("TEST.DIA"));
}

TEST_F(DataFileTest, FreedSlotsAreReusedLastFreedFirst) {
  MakeBbsFile();
  EXPECT_EQ(AddRec('a'), 1);
  EXPECT_EQ(AddRec('b'), 2);
  ASSERT_TRUE(engine_.DeleteRecord(file_, 1).ok());
  // desc[0] describes the data file itself; its counts are checked here without reading the disk.
  EXPECT_EQ(file_->desc[0].free_count, 1);
  EXPECT_EQ(AddRec('c'), 1);
  EXPECT_EQ(file_->desc[0].free_count, 0);
  for (char c : {'d', 'e', 'f'}) AddRec(c);  // slots 3, 4, 5
  EXPECT_TRUE(engine_.DeleteRecord(file_, 3).ok()) << engine_.EngineError();
  ASSERT_TRUE(engine_.DeleteRecord(file_, 5).ok());
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  std::string dat = Bytes("TEST.DAT");
  // Slot 3 was freed before slot 5, so the head is 5, slot 5 links to 3, and slot 3 ends the list
  // with -1. The slot count stays 5, because freeing does not shrink the file.
  EXPECT_EQ(I32At(dat, 0), 5);
  EXPECT_EQ(I32At(dat, 4), 2);
  EXPECT_EQ(I32At(dat, 8), 5);
  EXPECT_EQ(I32At(dat, 5 * 291), 3);
  EXPECT_EQ(I32At(dat, 3 * 291), -1);
  EXPECT_EQ(dat.substr(3 * 291 + 4, 10), std::string(10, 'd'));  // the rest of a freed slot stays
  EXPECT_EQ(dat[20], 0);
}

TEST_F(DataFileTest, ModifiedByteIsSetWhileChangesAreUnwritten) {
  MakeBbsFile();
  EXPECT_EQ(Bytes("TEST.DAT")[20], 0);
  AddRec('a');
  // The mark is on disk as soon as the first change is made, and only the close takes it back, so
  // a file whose writer stopped halfway keeps the 1.
  EXPECT_EQ(Bytes("TEST.DAT")[20], 1);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  EXPECT_EQ(Bytes("TEST.DAT")[20], 0);
}

TEST_F(DataFileTest, RecordErrors) {
  MakeBbsFile();
  AddRec('a');
  std::string rec(291, 'x');
  // Only slot 1 exists. Slot 7 would start at byte 2037, past the end of the file, so the read
  // comes back short instead of being refused as a reference.
  struct Case {
    const char* what;
    std::function<void()> call;
    int16_t code;
  } cases[] = {
      {"delete 0", [&] { (void)engine_.DeleteRecord(file_, 0); }, isam_error::kBadReference},
      {"delete past end", [&] { (void)engine_.DeleteRecord(file_, 2); }, isam_error::kBadReference},
      {"write 0", [&] { (void)engine_.WriteRecord(file_, 0, rec.data()); }, isam_error::kReferenceZero},
      {"read past end", [&] { (void)engine_.ReadRecord(file_, 7, rec.data()); }, isam_error::kShortRead},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_FALSE(engine_.EngineOk()) << c.what;
    EXPECT_EQ(engine_.EngineError(), c.code) << c.what;
  }
  // Reading slot 0 is allowed although writing it is not.
  ASSERT_TRUE(engine_.ReadRecord(file_, 0, rec.data()).ok());
  EXPECT_EQ(I32At(rec, 12), 291);  // slot 0 is the header
}

TEST_F(DataFileTest, DeletingAFreeSlotIsRefused) {
  MakeBbsFile();
  AddRec('a');
  AddRec('b');
  ASSERT_TRUE(engine_.DeleteRecord(file_, 1).ok());
  // A second delete would link the slot to itself, and later adds would then hand the same slot to
  // two records.
  EXPECT_EQ(engine_.DeleteRecord(file_, 1).code(), isam_error::kBadReference);
  EXPECT_EQ(file_->desc[0].free_count, 1);
  // The list survives a reopen, and the refusal too (the map is rebuilt).
  Reopen();
  EXPECT_EQ(engine_.DeleteRecord(file_, 1).code(), isam_error::kBadReference);
  // Slot 1 comes back once; the next add goes to the end, which shows that the refused deletes
  // left the list as it was.
  EXPECT_EQ(AddRec('c'), 1);
  EXPECT_EQ(AddRec('d'), 3);
}

// Data length and how it spreads over slots. The main slot holds 291 - 6 = 285 bytes; a
// continuation holds 284, as its first byte is a marker.
struct ChainCase {
  int length;
  int main_count;
  std::vector<int> continuation_counts;
};

class ChainedTest : public DataFileTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainedTest, Layout) {
  const ChainCase& c = GetParam();
  MakeBbsFile();
  // The zero fill leaves the count and next reference at 0, so the slot starts without a chain.
  // Letters there would read as a reference to some other slot.
  int32_t ref = AddRec(0);
  std::string data(static_cast<size_t>(c.length), '\0');
  for (int i = 0; i < c.length; ++i) data[i] = static_cast<char>('A' + i % 26);
  ASSERT_TRUE(engine_.WriteChainedRecord(file_, ref, data.data(), static_cast<uint16_t>(c.length)).ok())
      << engine_.EngineError();
  std::string back(2000, '\0');
  // The length goes in as the capacity of the buffer and comes back as the number of bytes read.
  uint16_t len = 2000;
  ASSERT_TRUE(engine_.ReadChainedRecord(file_, ref, back.data(), len).ok());
  EXPECT_EQ(back.substr(0, len), data);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  std::string dat = Bytes("TEST.DAT");
  size_t main = 291 * static_cast<size_t>(ref);
  EXPECT_EQ(U16At(dat, main + 285), c.main_count);
  int32_t next = I32At(dat, main + 287);
  // Follows the chain on disk by hand: each continuation starts with the marker 1 and keeps its
  // own byte count at 285 and the next slot at 287.
  for (int count : c.continuation_counts) {
    ASSERT_GT(next, 0);
    size_t slot = 291 * static_cast<size_t>(next);
    EXPECT_EQ(dat[slot], 1);
    EXPECT_EQ(U16At(dat, slot + 285), count);
    next = I32At(dat, slot + 287);
  }
  // 0 can end a chain because slot 0 is the header and never a continuation.
  EXPECT_EQ(next, 0);
}

// The lengths sit at the edges: 285 just fills the main slot, 286 puts one byte in a continuation,
// and 1511 = 285 + 4 * 284 + 90 takes five continuations.
INSTANTIATE_TEST_SUITE_P(Lengths, ChainedTest,
                         ::testing::Values(ChainCase{310, 285, {25}}, ChainCase{285, 285, {}},
                                           ChainCase{286, 285, {1}}, ChainCase{100, 100, {}},
                                           ChainCase{1511, 285, {284, 284, 284, 284, 90}}));

TEST_F(DataFileTest, RewritingAShorterChainedRecordFreesTheOldChain) {
  MakeBbsFile();
  int32_t ref = AddRec(0);
  std::string big(310, 'b');
  ASSERT_TRUE(engine_.WriteChainedRecord(file_, ref, big.data(), 310).ok());
  // The main slot is 1, so the 25 bytes beyond 285 went to the next new slot.
  int32_t cont = 2;
  std::string small(100, 's');
  ASSERT_TRUE(engine_.WriteChainedRecord(file_, ref, small.data(), 100).ok());
  EXPECT_EQ(file_->desc[0].free_head, cont);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  std::string dat = Bytes("TEST.DAT");
  EXPECT_EQ(U16At(dat, 291 + 285), 100);
  EXPECT_EQ(I32At(dat, 291 + 287), 0);
}

TEST_F(DataFileTest, ChainedReadStopsAtTheCapacity) {
  MakeBbsFile();
  int32_t ref = AddRec(0);
  std::string data(600, 'q');
  EXPECT_TRUE(engine_.WriteChainedRecord(file_, ref, data.data(), 600).ok()) << engine_.EngineError();
  std::string back(600, '\0');
  // 10 ends inside the main slot, 285 exactly at its end, and 300 lies 15 bytes into the first
  // continuation.
  for (uint16_t cap : {10, 285, 300}) {
    uint16_t len = cap;
    ASSERT_TRUE(engine_.ReadChainedRecord(file_, ref, back.data(), len).ok());
    EXPECT_EQ(len, cap);
  }
}

}  // namespace
}  // namespace zantoria::testing

namespace zantoria::testing {
namespace {

TEST_F(DataFileTest, ChainedWriteRefusesSlotsNotInUse) {
  MakeBbsFile();
  AddRec('a');
  AddRec('b');
  EXPECT_TRUE(engine_.DeleteRecord(file_, 2).ok()) << engine_.EngineError();
  std::string data(600, 'z');
  // Slot 2 exists but is free, and slot 9 is past the end; both give the same code. 600 bytes
  // would need two continuations, so a check made too late would show in the counts below.
  struct Case {
    int32_t ref;
    int16_t code;
  } cases[] = {{0, isam_error::kReferenceZero},
               {-3, isam_error::kReferenceZero},
               {2, isam_error::kBadReference},
               {9, isam_error::kBadReference}};
  for (const Case& c : cases) {
    EXPECT_EQ(engine_.WriteChainedRecord(file_, c.ref, data.data(), 600).code(), c.code) << c.ref;
  }
  // Nothing was allocated on the way.
  EXPECT_EQ(file_->desc[0].in_use, 2);
  EXPECT_EQ(file_->desc[0].free_count, 1);
}

}  // namespace
}  // namespace zantoria::testing

namespace zantoria::testing {
namespace {

// Whole blocks of the data file are read once and then come from memory;
// this station's own writes and a cut of the file are seen at once.
TEST_F(DataFileTest, RecordsComeFromTheReadCacheAndWritesReachIt) {
  MakeBbsFile();
  for (int i = 0; i < 40; ++i) AddRec(static_cast<char>('A' + i % 26));  // 41 slots: 2 whole blocks and a part
  std::string rec(291, '\0');
  for (int32_t ref = 1; ref <= 40; ++ref) (void)engine_.ReadRecord(file_, ref, rec.data());
  ASSERT_TRUE(engine_.EngineOk());

  // From here a read that reaches the file fails, so a read that succeeds was served from memory.
  io_.FailReads(true);
  EXPECT_TRUE(engine_.ReadRecord(file_, 5, rec.data()).ok())
      << engine_.EngineError();  // bytes 1455..1745: block 0
  EXPECT_TRUE(engine_.EngineOk()) << engine_.EngineError();
  EXPECT_EQ(rec, std::string(291, 'E'));
  // Slot 40 lies at bytes 11640..11930, in the last, partly filled block.
  EXPECT_EQ(engine_.ReadRecord(file_, 40, rec.data()).code(),
            isam_error::kDosFailure);  // the end of the file is never kept
  io_.ClearFaults();

  // Slot 14 covers bytes 4074..4364, so the write must update both cached blocks, or the read
  // below would mix old and new bytes.
  std::string changed(291, '#');
  EXPECT_TRUE(engine_.WriteRecord(file_, 14, changed.data()).ok())
      << engine_.EngineError();  // spans blocks 0 and 1
  ASSERT_TRUE(engine_.EngineOk());
  EXPECT_TRUE(engine_.ReadRecord(file_, 14, rec.data()).ok()) << engine_.EngineError();
  EXPECT_EQ(rec, changed);

  // A chained write takes new slots at the end and rewrites the chain
  // reference of its main slot.
  const int32_t main = AddRec(0);
  std::string chained(600, 'c');
  EXPECT_TRUE(engine_.WriteChainedRecord(file_, main, chained.data(), 600).ok()) << engine_.EngineError();
  std::string back(600, '\0');
  uint16_t length = 600;
  ASSERT_TRUE(engine_.ReadChainedRecord(file_, main, back.data(), length).ok()) << engine_.EngineError();
  EXPECT_EQ(back, chained);
}

// A bulk engine gathers new slots at the end of the data file into runs:
// a few writes for many records, and what it reads back, its free list and
// the file it leaves are as if each slot had been written at once.
TEST_F(DataFileTest, GatheredAppendsReadBackAsWritten) {
  Engine engine(GatheringOptions());
  IsamFile* f = OpenBbsFile(engine);
  ASSERT_TRUE(engine.EngineOk());
  // Leaves the writes of creating and opening the file out of the count.
  io_.ResetCounts();
  // Neighbouring slots get different fill bytes, so a slot read from the wrong place in the run
  // shows up; the pattern repeats after 90 slots.
  auto fill = [](int32_t ref) { return std::string(291, static_cast<char>('!' + ref % 90)); };
  for (int32_t ref = 1; ref <= 300; ++ref) {
    int32_t got = 0;
    EXPECT_TRUE(engine.AddRecord(f, got, fill(ref).data()).ok()) << engine.EngineError();
    ASSERT_EQ(got, ref);
  }
  const std::string chained(1000, 'c');
  int32_t main = 0;
  // 1000 = 285 + 284 + 284 + 147, so the record takes three continuations besides its main slot.
  ASSERT_TRUE(engine.AddChainedRecord(f, chained.data(), 1000, main).ok()) << engine.EngineError();
  EXPECT_LE(io_.writes(), 3);  // the "modified" mark and one full run
  std::string rec(291, '\0');
  for (int32_t ref = 1; ref <= 300; ++ref) {
    EXPECT_TRUE(engine.ReadRecord(f, ref, rec.data()).ok()) << engine.EngineError();
    ASSERT_EQ(rec, fill(ref)) << ref;
  }
  std::string back(1000, '\0');
  uint16_t length = 1000;
  EXPECT_TRUE(engine.ReadChainedRecord(f, main, back.data(), length).ok()) << engine.EngineError();
  EXPECT_EQ(back, chained);
  EXPECT_TRUE(engine.DeleteRecord(f, 299).ok()) << engine.EngineError();  // its free-list link goes into the run
  int32_t again = 0;
  EXPECT_TRUE(engine.AddRecord(f, again, fill(299).data()).ok()) << engine.EngineError();
  EXPECT_EQ(again, 299);
  ASSERT_TRUE(engine.CloseIsamFile(f).ok()) << engine.EngineError();

  Open();
  // The main slot is the last one taken, after its continuations: 301 to 303, then 304.
  EXPECT_EQ(file_->desc[0].in_use, main);
  EXPECT_EQ(Bytes("TEST.DAT").size(), size_t{291} * (static_cast<size_t>(main) + 1));
  for (int32_t ref = 1; ref <= 300; ++ref) {
    EXPECT_TRUE(engine_.ReadRecord(file_, ref, rec.data()).ok()) << engine_.EngineError();
    ASSERT_EQ(rec, fill(ref)) << ref;
  }
  length = 1000;
  EXPECT_TRUE(engine_.ReadChainedRecord(file_, main, back.data(), length).ok()) << engine_.EngineError();
  EXPECT_EQ(back, chained);
}

// A run that cannot be written fails the call that writes it (here the
// close) and stays gathered, so that the close can be made again.
TEST_F(DataFileTest, ARunThatCannotBeWrittenStaysGathered) {
  Engine engine(GatheringOptions());
  IsamFile* f = OpenBbsFile(engine);
  std::string rec(291, 'g');
  int32_t ref = 0;
  for (int i = 0; i < 20; ++i) (void)engine.AddRecord(f, ref, rec.data());
  ASSERT_TRUE(engine.EngineOk());
  io_.FailWrite(1, FaultFileIo::WriteFault::kShort);
  EXPECT_EQ(engine.CloseIsamFile(f).code(), isam_error::kShortWrite);
  // A failed close keeps the handle, which is what allows the second attempt.
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(engine.ReadRecord(f, 20, rec.data()).ok()) << engine.EngineError();
  EXPECT_EQ(rec, std::string(291, 'g'));
  io_.ClearFaults();
  ASSERT_TRUE(engine.CloseIsamFile(f).ok()) << engine.EngineError();
  // The header is taken from the file itself, so this compares the file's length and the 20
  // records.
  EXPECT_EQ(Bytes("TEST.DAT"), Bytes("TEST.DAT").substr(0, 291) + std::string(291 * 20, 'g'));
}

TEST_F(DataFileTest, NoReadCacheWhenItsSizeIsBelowABlock) {
  file_ = nullptr;
  Engine::Options options = MakeOptions();
  // One byte short of a block, so not even one block can be kept.
  options.data_cache_bytes = BlockCache::kBlockSize - 1;
  Engine engine(options);
  engine.EngineInit(NetworkType::kNone);
  auto keys = BbsKeys();
  EXPECT_TRUE(engine.CreateIsamFile(Base(), 291, 4, keys).ok()) << engine.EngineError();
  IsamFile* f = nullptr;
  ASSERT_TRUE(engine.OpenIsamFile(f, Base(), OpenOptions{false, false, false, false}).ok());
  std::string rec(291, 'x');
  int32_t ref = 0;
  // 21 slots reach past block 0, which makes it a whole block that a cache would have kept. The
  // failing read below therefore shows that there is no cache, not just that the end of the file
  // is skipped.
  for (int i = 0; i < 20; ++i) (void)engine.AddRecord(f, ref, rec.data());
  EXPECT_TRUE(engine.ReadRecord(f, 1, rec.data()).ok()) << engine.EngineError();
  io_.FailReads(true);
  EXPECT_EQ(engine.ReadRecord(f, 1, rec.data()).code(), isam_error::kDosFailure);
  // The close has to come after the fault is lifted, as it must succeed.
  io_.ClearFaults();
  EXPECT_TRUE(engine.CloseIsamFile(f).ok()) << engine.EngineError();
}

}  // namespace
}  // namespace zantoria::testing
