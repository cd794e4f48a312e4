// Every write of a journalled operation is made to fail in turn: the
// operation must report that it was undone (or that the undo failed), and
// the files must hold exactly what they held before it, in every byte the
// formats define.
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "isam/checker.h"
#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

constexpr int32_t kS = 40;

// The bytes of a data file that its format defines: the header, every slot
// in use and the link of every free slot.
std::string DefinedDataBytes(const std::string& dat) {
  std::string out = std::to_string(dat.size()) + ":" + dat.substr(0, 21);
  int32_t head = I32At(dat, 0), in_use = I32At(dat, 8);
  std::set<int32_t> free;
  for (int32_t s = head; s >= 1 && s <= in_use && free.insert(s).second;) {
    s = I32At(dat, static_cast<size_t>(s) * kS);
  }
  for (int32_t s = 1; s <= in_use && static_cast<size_t>(s + 1) * kS <= dat.size(); ++s) {
    out +=
        free.count(s) ? dat.substr(static_cast<size_t>(s) * kS, 4) : dat.substr(static_cast<size_t>(s) * kS, kS);
  }
  return out;
}

// The same for an index file with one key of length 10: the key header,
// the meaningful part of every page in the tree, every free page's link.
std::string DefinedIndexBytes(const std::string& ix) {
  const int32_t row = PageSizeFor(10);
  std::string out = std::to_string(ix.size()) + ":" + ix.substr(0, 26);
  std::function<void(int32_t, int)> walk = [&](int32_t p, int depth) {
    if (p <= 0 || depth > 8 || static_cast<size_t>(p + 1) * row > ix.size()) return;
    size_t off = static_cast<size_t>(p) * row;
    uint16_t count = U16At(ix, off);
    if (count > 62) return;
    out += "|" + std::to_string(p) + ":" + ix.substr(off, 6 + count * 19u);
    walk(I32At(ix, off + 2), depth + 1);
    for (int i = 0; i < count; ++i) walk(I32At(ix, off + 6 + i * 19 + 4), depth + 1);
  };
  walk(I32At(ix, 16), 1);
  int32_t in_use = I32At(ix, 8);
  int n = 0;
  for (int32_t p = I32At(ix, 0); p != -1 && n <= in_use && static_cast<size_t>(p + 1) * row <= ix.size(); ++n) {
    out += "|free:" + ix.substr(static_cast<size_t>(p) * row, 4);
    p = I32At(ix, static_cast<size_t>(p) * row);
  }
  return out;
}

std::string N(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// The headers the engine keeps in memory, one line per descriptor.
std::string Headers(const IsamFile* f) {
  std::string out;
  for (int d = 0; d <= f->num_keys; ++d) {
    const KeyDescriptor& k = f->desc[d];
    out += "desc " + std::to_string(d) + ": free_head " + std::to_string(k.free_head) + " free_count " +
           std::to_string(k.free_count) + " in_use " + std::to_string(k.in_use) + " root " +
           std::to_string(k.root) + " entries " + std::to_string(k.entries) + "\n";
  }
  return out;
}

struct FaultCase {
  const char* name;
  std::function<void(IsamTest*, Engine&, IsamFile*)> setup;
  std::function<void(Engine&, IsamFile*)> op;
  int16_t undone_code;
};

class FaultTest : public IsamTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Builds the case's starting files (syncs skipped: writes are what these
  // tests break) and keeps their bytes.
  void BuildStart(const FaultCase& c) {
    io_.SkipSyncs(true);
    CreateOneKey(10, false, true, kS);
    c.setup(this, engine_, file_);
    ASSERT_TRUE(engine_.EngineOk()) << engine_.EngineError();
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    start_dat_ = Bytes("TEST.DAT");
    start_ix_ = Bytes("TEST.IX");
  }

  // Runs the operation once with nothing failing: counts its writes and
  // keeps the headers it leaves in memory and the defined bytes on disk.
  void RunCleanly(const FaultCase& c) {
    Open(true);
    io_.ResetCounts();
    c.op(engine_, file_);
    ASSERT_TRUE(engine_.EngineOk()) << engine_.EngineError();
    clean_writes_ = io_.writes();
    clean_headers_ = Headers(file_);
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    clean_dat_ = DefinedDataBytes(Bytes("TEST.DAT"));
    clean_ix_ = DefinedIndexBytes(Bytes("TEST.IX"));
  }

  // Puts the starting files back, with an empty journal, and opens them.
  void Restart() {
    dir_.Write("TEST.DAT", start_dat_);
    dir_.Write("TEST.IX", start_ix_);
    dir_.Write("TEST.DIA", std::string(1, '\0'));
    Open(true);
  }

  // Closes the file and expects sound files holding what the clean run left.
  void ExpectTheCleanRunsFiles() {
    ASSERT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    IsamCheckResult check = CheckIsamFile(io_, Base() + ".DAT", Base() + ".IX");
    EXPECT_TRUE(check.ok()) << ::testing::PrintToString(check.problems);
    EXPECT_EQ(DefinedDataBytes(Bytes("TEST.DAT")), clean_dat_);
    EXPECT_EQ(DefinedIndexBytes(Bytes("TEST.IX")), clean_ix_);
  }

  std::string start_dat_, start_ix_;
  int64_t clean_writes_ = 0;
  std::string clean_headers_, clean_dat_, clean_ix_;
};

void AddRecords(Engine& e, IsamFile* f, int n) {
  std::string rec(kS, 'r');
  for (int i = 0; i < n; ++i) {
    rec[5] = static_cast<char>('a' + i);
    int32_t ref = 0;
    (void)e.AddRecord(f, ref, rec.data());
  }
}

void AddKeys(Engine& e, IsamFile* f, int from, int to, int step = 1) {
  for (int v = from; v <= to; v += step) (void)e.AddKey(f, 1, v, N(v));
}

TEST_P(FaultTest, EveryFailedWriteIsUndone) {
  const FaultCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(BuildStart(c));
  const std::string want_dat = DefinedDataBytes(start_dat_), want_ix = DefinedIndexBytes(start_ix_);
  ASSERT_NO_FATAL_FAILURE(RunCleanly(c));
  ASSERT_GT(clean_writes_, 0);

  for (auto fault : {FaultFileIo::WriteFault::kError, FaultFileIo::WriteFault::kShort}) {
    for (int64_t n = 1; n <= clean_writes_; ++n) {
      SCOPED_TRACE(::testing::Message() << c.name << " write " << n << " of " << clean_writes_
                                        << (fault == FaultFileIo::WriteFault::kShort ? " short" : " error"));
      Restart();
      io_.FailWrite(n, fault);
      c.op(engine_, file_);
      EXPECT_TRUE(io_.fault_hit());
      EXPECT_FALSE(engine_.EngineOk());
      EXPECT_TRUE(engine_.EngineError() == c.undone_code || engine_.EngineError() == isam_error::kUndoFailed)
          << engine_.EngineError();
      io_.ClearFaults();
      ASSERT_TRUE(engine_.CloseIsamFile(file_).ok());
      Open(true);
      EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
      EXPECT_EQ(Bytes("TEST.DIA").size(), 1u);
      EXPECT_EQ(DefinedDataBytes(Bytes("TEST.DAT")), want_dat);
      EXPECT_EQ(DefinedIndexBytes(Bytes("TEST.IX")), want_ix);
    }
  }
}

// After a failed operation the handle goes on as if it had not been tried:
// its headers in memory are those from before, and the same operation done
// again on it leaves the files exactly as it does when nothing fails.
TEST_P(FaultTest, AFailedOperationLeavesTheHandleAsBefore) {
  const FaultCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(BuildStart(c));
  ASSERT_NO_FATAL_FAILURE(RunCleanly(c));

  for (auto fault : {FaultFileIo::WriteFault::kError, FaultFileIo::WriteFault::kShort}) {
    for (int64_t n = 1; n <= clean_writes_; ++n) {
      SCOPED_TRACE(::testing::Message() << c.name << " write " << n << " of " << clean_writes_
                                        << (fault == FaultFileIo::WriteFault::kShort ? " short" : " error"));
      Restart();
      const std::string before = Headers(file_);
      io_.FailWrite(n, fault);
      c.op(engine_, file_);
      ASSERT_TRUE(io_.fault_hit());
      io_.ClearFaults();
      ASSERT_EQ(engine_.EngineError(), c.undone_code);
      EXPECT_EQ(Headers(file_), before);
      c.op(engine_, file_);
      EXPECT_TRUE(engine_.EngineOk()) << engine_.EngineError();
      ASSERT_NO_FATAL_FAILURE(ExpectTheCleanRunsFiles());
    }
  }
}

TEST_P(FaultTest, FailedSyncsAreUndoneNowOrAtTheNextOpen) {
  const FaultCase& c = GetParam();
  CreateOneKey(10, false, true, kS);
  c.setup(this, engine_, file_);
  ASSERT_TRUE(engine_.EngineOk()) << engine_.EngineError();
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  const std::string want_dat = DefinedDataBytes(Bytes("TEST.DAT"));
  const std::string want_ix = DefinedIndexBytes(Bytes("TEST.IX"));
  Open(true);
  io_.FailSyncs(true);
  c.op(engine_, file_);
  EXPECT_TRUE(engine_.EngineError() == c.undone_code || engine_.EngineError() == isam_error::kUndoFailed)
      << engine_.EngineError();
  io_.ClearFaults();
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  Open(true);  // a journal the failed undo could not empty is played back here
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  EXPECT_EQ(Bytes("TEST.DIA").size(), 1u);
  EXPECT_EQ(DefinedDataBytes(Bytes("TEST.DAT")), want_dat);
  EXPECT_EQ(DefinedIndexBytes(Bytes("TEST.IX")), want_ix);
}

// The last write of an operation cuts the journal to nothing. When only the
// sync after that cut fails, the change is whole in the files and nothing is
// left to undo it with: it stands, and the failure is not reported as an undo.
TEST_P(FaultTest, AFailedSyncOfTheEmptiedJournalKeepsTheChange) {
  const FaultCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(BuildStart(c));
  ASSERT_NO_FATAL_FAILURE(RunCleanly(c));

  Restart();
  io_.ResetCounts();
  const int64_t writes = clean_writes_;
  io_.AfterEachWrite([&](int64_t n) {
    if (n == writes) io_.FailNextSync();
  });
  c.op(engine_, file_);
  io_.AfterEachWrite(nullptr);
  EXPECT_TRUE(io_.fault_hit());
  EXPECT_EQ(engine_.error_class(), ErrorClass::kFailure) << engine_.EngineError();
  io_.ClearFaults();
  EXPECT_EQ(Bytes("TEST.DIA").size(), 1u);
  EXPECT_EQ(Headers(file_), clean_headers_);
  ExpectTheCleanRunsFiles();
}

const FaultCase kCases[] = {
    {"AddRecord new slot", [](IsamTest*, Engine& e, IsamFile* f) { AddRecords(e, f, 3); },
     [](Engine& e, IsamFile* f) { AddRecords(e, f, 1); }, isam_error::kAddRecordUndone},
    {"AddRecord reused slot",
     [](IsamTest*, Engine& e, IsamFile* f) {
       AddRecords(e, f, 4);
       EXPECT_TRUE(e.DeleteRecord(f, 2).ok()) << e.EngineError();
       EXPECT_TRUE(e.DeleteRecord(f, 3).ok()) << e.EngineError();
     },
     [](Engine& e, IsamFile* f) { AddRecords(e, f, 1); }, isam_error::kAddRecordUndone},
    {"DeleteRecord", [](IsamTest*, Engine& e, IsamFile* f) { AddRecords(e, f, 3); },
     [](Engine& e, IsamFile* f) { (void)e.DeleteRecord(f, 2); }, isam_error::kDeleteRecordUndone},
    {"AddKey into a leaf", [](IsamTest*, Engine& e, IsamFile* f) { AddKeys(e, f, 1, 10); },
     [](Engine& e, IsamFile* f) { (void)e.AddKey(f, 1, 50, N(50)); }, isam_error::kAddKeyUndone},
    {"AddKey splitting the root", [](IsamTest*, Engine& e, IsamFile* f) { AddKeys(e, f, 1, 62); },
     [](Engine& e, IsamFile* f) { (void)e.AddKey(f, 1, 63, N(63)); }, isam_error::kAddKeyUndone},
    {"AddKey taking two pages from the free list",
     [](IsamTest*, Engine& e, IsamFile* f) {
       AddKeys(e, f, 1, 63);
       EXPECT_TRUE(e.DeleteKey(f, 1, 5, N(5)).ok()) << e.EngineError();  // merge: pages 2 and 3 freed
     },
     [](Engine& e, IsamFile* f) { (void)e.AddKey(f, 1, 5, N(5)); }, isam_error::kAddKeyUndone},
    {"AddKey rotating",
     [](IsamTest*, Engine& e, IsamFile* f) {
       AddKeys(e, f, 100, 224, 2);
       AddKeys(e, f, 101, 161, 2);
       AddKeys(e, f, 225, 233);
     },
     [](Engine& e, IsamFile* f) { (void)e.AddKey(f, 1, 99, N(99)); }, isam_error::kAddKeyUndone},
    {"DeleteKey from a leaf", [](IsamTest*, Engine& e, IsamFile* f) { AddKeys(e, f, 1, 10); },
     [](Engine& e, IsamFile* f) { (void)e.DeleteKey(f, 1, 5, N(5)); }, isam_error::kDeleteKeyUndone},
    {"DeleteKey merging", [](IsamTest*, Engine& e, IsamFile* f) { AddKeys(e, f, 1, 63); },
     [](Engine& e, IsamFile* f) { (void)e.DeleteKey(f, 1, 5, N(5)); }, isam_error::kDeleteKeyUndone},
    {"DeleteKey borrowing", [](IsamTest*, Engine& e, IsamFile* f) { AddKeys(e, f, 1, 72); },
     [](Engine& e, IsamFile* f) { (void)e.DeleteKey(f, 1, 5, N(5)); }, isam_error::kDeleteKeyUndone},
    {"DeleteKey of an inner entry", [](IsamTest*, Engine& e, IsamFile* f) { AddKeys(e, f, 1, 80); },
     [](Engine& e, IsamFile* f) { (void)e.DeleteKey(f, 1, 32, N(32)); }, isam_error::kDeleteKeyUndone},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Operations, FaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           std::string n;
                           for (char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                           }
                           return n;
                         });

// --- Change groups --------------------------------------------------------
//
// Several operations in one change group: a failure at any write, a crash
// after any write (the files copied as they are at that moment, then
// opened), or abandoning the group gives back the files as they were
// before the group; the commit keeps all of it.

// One step of a group; false when it failed (the group stops there).
using GroupStep = std::function<bool(Engine&, IsamFile*)>;

struct GroupCase {
  const char* name;
  std::function<void(Engine&, IsamFile*)> setup;
  std::vector<GroupStep> steps;
};

GroupStep AddRecordStep() {
  return [](Engine& e, IsamFile* f) {
    std::string rec(kS, 'n');
    int32_t ref = 0;
    return e.AddRecord(f, ref, rec.data()).ok();
  };
}
GroupStep DeleteRecordStep(int32_t ref) {
  return [ref](Engine& e, IsamFile* f) { return e.DeleteRecord(f, ref).ok(); };
}
GroupStep AddKeyStep(int v, int32_t ref) {
  return [v, ref](Engine& e, IsamFile* f) { return e.AddKey(f, 1, ref, N(v)).ok(); };
}
GroupStep DeleteKeyStep(int v, int32_t ref) {
  return [v, ref](Engine& e, IsamFile* f) { return e.DeleteKey(f, 1, ref, N(v)).ok(); };
}
// A chained record of `length` bytes in a new main slot.
GroupStep AddChainedStep(int length) {
  return [length](Engine& e, IsamFile* f) {
    std::string rec(kS, '\0'), bytes(static_cast<size_t>(length), 'c');
    int32_t ref = 0;
    if (e.AddRecord(f, ref, rec.data()).ok())
      (void)e.WriteChainedRecord(f, ref, bytes.data(), static_cast<uint16_t>(bytes.size()));
    return e.EngineOk();
  };
}
GroupStep DeleteChainedStep(int32_t ref) {
  return [ref](Engine& e, IsamFile* f) { return e.DeleteChainedRecord(f, ref).ok(); };
}

// Runs the steps in a group and commits; false when any of it failed.
bool RunGroup(Engine& e, IsamFile* f, const std::vector<GroupStep>& steps) {
  ChangeGroup group(e, f);
  if (!group.ok()) return false;
  for (const GroupStep& step : steps) {
    if (!step(e, f)) return false;
  }
  return group.Commit();
}

class GroupFaultTest : public IsamTest, public ::testing::WithParamInterface<GroupCase> {
 protected:
  void SetUp() override {
    io_.SkipSyncs(true);
    CreateOneKey(10, false, true, kS);
    GetParam().setup(engine_, file_);
    ASSERT_TRUE(engine_.EngineOk()) << engine_.EngineError();
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    dat_ = Bytes("TEST.DAT");
    ix_ = Bytes("TEST.IX");
    want_dat_ = DefinedDataBytes(dat_);
    want_ix_ = DefinedIndexBytes(ix_);
  }
  void PutBack() {
    dir_.Write("TEST.DAT", dat_);
    dir_.Write("TEST.IX", ix_);
    dir_.Write("TEST.DIA", std::string(1, '\0'));
  }
  // Opens and closes the files (undoing any journal); their defined bytes.
  std::pair<std::string, std::string> Settled() {
    Open(true);
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    EXPECT_EQ(Bytes("TEST.DIA").size(), 1u);
    return {DefinedDataBytes(Bytes("TEST.DAT")), DefinedIndexBytes(Bytes("TEST.IX"))};
  }
  std::string dat_, ix_, want_dat_, want_ix_;
};

TEST_P(GroupFaultTest, CommittedGroupStandsAndAbandonedGroupLeavesNoTrace) {
  const GroupCase& c = GetParam();
  Open(true);
  io_.ResetCounts();
  ASSERT_TRUE(RunGroup(engine_, file_, c.steps)) << engine_.EngineError();
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  const auto after = Settled();
  EXPECT_NE(after, std::make_pair(want_dat_, want_ix_));

  PutBack();
  Open(true);
  {
    ChangeGroup group(engine_, file_);
    for (const GroupStep& step : c.steps) ASSERT_TRUE(step(engine_, file_)) << engine_.EngineError();
    EXPECT_TRUE(group.Abandon());
  }
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  EXPECT_EQ(Settled(), std::make_pair(want_dat_, want_ix_));

  // Closing the file with the group open abandons it too.
  PutBack();
  Open(true);
  EXPECT_TRUE(engine_.BeginChangeGroup(file_).ok()) << engine_.EngineError();
  for (const GroupStep& step : c.steps) ASSERT_TRUE(step(engine_, file_)) << engine_.EngineError();
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  EXPECT_EQ(Settled(), std::make_pair(want_dat_, want_ix_));
}

TEST_P(GroupFaultTest, EveryFailedWriteUndoesTheWholeGroup) {
  const GroupCase& c = GetParam();
  Open(true);
  io_.ResetCounts();
  ASSERT_TRUE(RunGroup(engine_, file_, c.steps)) << engine_.EngineError();
  const int64_t writes = io_.writes();
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(::testing::Message() << c.name << ": write " << n << " of " << writes << " fails");
    PutBack();
    Open(true);
    io_.FailWrite(n, FaultFileIo::WriteFault::kError);
    // A journalled operation reports that it undid the group; a record
    // written in place (a new chain's main slot) reports the write's
    // failure, and the group is undone when it is abandoned.
    EXPECT_FALSE(RunGroup(engine_, file_, c.steps));
    EXPECT_NE(engine_.EngineError(), 0);
    io_.ClearFaults();
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    EXPECT_EQ(Settled(), std::make_pair(want_dat_, want_ix_));
  }
}

TEST_P(GroupFaultTest, ACrashAfterAnyWriteIsUndoneAtTheNextOpen) {
  const GroupCase& c = GetParam();
  struct Copy {
    std::string dat, ix, dia;
  };
  std::vector<Copy> copies;
  Open(true);
  io_.ResetCounts();
  io_.AfterEachWrite([&](int64_t) {
    copies.push_back({Bytes("TEST.DAT"), Bytes("TEST.IX"), Bytes("TEST.DIA")});
  });
  ASSERT_TRUE(RunGroup(engine_, file_, c.steps)) << engine_.EngineError();
  io_.AfterEachWrite(nullptr);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  const auto after = Settled();
  ASSERT_GT(copies.size(), 2u);
  for (size_t n = 0; n < copies.size(); ++n) {
    SCOPED_TRACE(::testing::Message() << c.name << ": crash after write " << n + 1 << " of " << copies.size());
    dir_.Write("TEST.DAT", copies[n].dat);
    dir_.Write("TEST.IX", copies[n].ix);
    dir_.Write("TEST.DIA", copies[n].dia);
    // Only the last write, the commit, makes the group stand.
    EXPECT_EQ(Settled(), n + 1 < copies.size() ? std::make_pair(want_dat_, want_ix_) : after);
  }
}

// The whole journal of a group, as a power cut just before its commit may
// leave it with the data and index files still as before (nothing they
// protect had to reach them): played back as found, changed the ways a
// crash or another station's reading may change it, it always gives the
// state before the group.
TEST_P(GroupFaultTest, AJournalWithATornTailOrSealsNotKnownPlaysBackToTheStart) {
  const GroupCase& c = GetParam();
  Open(true);
  const int key_length = file_->desc[1].key_length;
  std::string journal;
  io_.AfterEachWrite([&](int64_t) {
    std::string dia = Bytes("TEST.DIA");
    if (dia.size() > journal.size()) journal = dia;
  });
  ASSERT_TRUE(RunGroup(engine_, file_, c.steps)) << engine_.EngineError();
  io_.AfterEachWrite(nullptr);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  // Where each entry starts, and which are seals (header entries of the
  // data descriptor, link -2, marked in the image's byte 21).
  std::vector<size_t> starts, seals;
  for (size_t pos = 1; pos + 2 <= journal.size();) {
    starts.push_back(pos);
    const uint16_t tag = U16At(journal, pos);
    const bool header = tag == 1000;
    if (header && U16At(journal, pos + 2) == 0 && journal[pos + 25] == 0x5A) seals.push_back(pos);
    pos += header ? 34 : 6 + tag * (key_length + 9) + 8;
  }
  ASSERT_GE(seals.size(), 2u);
  ASSERT_EQ(seals.front(), 1u) << "a journal opens with a seal";
  ASSERT_EQ(seals.back() + 34, journal.size()) << "a synced journal ends in a seal";

  struct Variant {
    const char* name;
    std::function<std::string(std::string)> make;
  };
  const std::vector<Variant> variants = {
      {"as written", [](std::string j) { return j; }},
      // A page entry appended after the last sync whose block never
      // reached the disk: its tag and key are there, the rest zeros.
      {"torn page entry after the last seal",
       [&](std::string j) {
         std::string torn(6 + 5 * (key_length + 9) + 8, '\0');
         torn[0] = 5;
         torn[2] = 1;
         return j + torn;
       }},
      // The last batch damaged: its seal's CRC fails, so playback stops at
      // the seal before it instead of writing a damaged page image.
      {"last batch damaged",
       [&](std::string j) {
         const size_t from = seals[seals.size() - 2] + 34;
         for (size_t i = from + 6; i < seals.back(); i += 7) j[i] = static_cast<char>(j[i] ^ 0x55);
         return j;
       }},
      {"opening seal never reached the disk",
       [](std::string j) {
         for (size_t i = 1; i < 35; ++i) j[i] = '\0';
         return j;
       }},
      // A station that does not know seals reads them as header entries.
      {"seals read as header entries",
       [&](std::string j) {
         for (size_t at : seals) j[at + 25] = '\0';
         return j;
       }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(::testing::Message() << c.name << ": " << v.name);
    dir_.Write("TEST.DAT", dat_);
    dir_.Write("TEST.IX", ix_);
    dir_.Write("TEST.DIA", v.make(journal));
    EXPECT_EQ(Settled(), std::make_pair(want_dat_, want_ix_));
  }
}

const GroupCase kGroupCases[] = {
    // A record moves: new slot, its key deleted (pages merge and are freed)
    // and added again for the new slot (a split takes the freed pages back),
    // old slot freed.
    {"record moves while its key merges and splits pages",
     [](Engine& e, IsamFile* f) {
       AddRecords(e, f, 4);
       AddKeys(e, f, 1, 63);
     },
     {AddRecordStep(), DeleteKeyStep(5, 5), AddKeyStep(5, 5), DeleteRecordStep(2)}},
    // Slots taken from the free list (the second not its head when the
    // group began), one freed and taken again within the group.
    {"slots freed and taken again",
     [](Engine& e, IsamFile* f) {
       AddRecords(e, f, 4);
       EXPECT_TRUE(e.DeleteRecord(f, 2).ok()) << e.EngineError();
       EXPECT_TRUE(e.DeleteRecord(f, 3).ok()) << e.EngineError();
     },
     {AddRecordStep(), AddRecordStep(), DeleteRecordStep(1), AddRecordStep(), AddRecordStep()}},
    // Chained records: one added in new slots (a main slot rewritten after
    // it was taken in the group), another freed with its chain.
    {"chained records",
     [](Engine& e, IsamFile* f) {
       AddRecords(e, f, 2);
       AddChainedStep(120)(e, f);
       EXPECT_TRUE(e.DeleteRecord(f, 1).ok()) << e.EngineError();
     },
     {AddChainedStep(90), DeleteChainedStep(3), AddKeyStep(7, 1), AddChainedStep(40)}},
    // Keys only: entries deleted and added across two levels, borrowing.
    {"keys across pages",
     [](Engine& e, IsamFile* f) { AddKeys(e, f, 1, 80); },
     {DeleteKeyStep(32, 32), DeleteKeyStep(5, 5), AddKeyStep(500, 1), AddKeyStep(32, 7), DeleteKeyStep(70, 70)}},
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Groups, GroupFaultTest, ::testing::ValuesIn(kGroupCases),
                         [](const ::testing::TestParamInfo<GroupCase>& info) {
                           std::string n;
                           for (char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                           }
                           return n;
                         });

TEST_F(IsamTest, AFailedGroupRefusesFurtherChangesUntilItEnds) {
  CreateOneKey(10, false, true, kS);
  AddRecords(engine_, file_, 2);
  ChangeGroup group(engine_, file_);
  ASSERT_TRUE(group.ok());
  AddRecords(engine_, file_, 1);
  io_.FailWrite(1, FaultFileIo::WriteFault::kError);
  EXPECT_EQ(engine_.AddKey(file_, 1, 1, N(1)).code(), isam_error::kAddKeyUndone);
  io_.ClearFaults();
  EXPECT_EQ(engine_.DeleteRecord(file_, 1).code(), isam_error::kAddKeyUndone);
  EXPECT_FALSE(group.Commit());
  EXPECT_EQ(engine_.EngineError(), isam_error::kAddKeyUndone);
  // The record added in the group went with it.
  EXPECT_EQ(file_->desc[0].in_use, 2);
  EXPECT_TRUE(engine_.DeleteRecord(file_, 1).ok());
}

// The same for a rewrite, which frees the old chain: a freshening update
// of a record whose chain ran into another record's main slot once freed
// that slot, losing the other record.
TEST_F(IsamTest, DeleteOrRewriteFreesAWholeChainAndNothingOfABrokenOne) {
  CreateOneKey(10, false, false, kS);
  AddRecords(engine_, file_, 1);                     // slot 1: a plain record
  ASSERT_TRUE(AddChainedStep(100)(engine_, file_));  // slot 2, then 4 and 3
  ASSERT_TRUE(AddChainedStep(100)(engine_, file_));  // slot 5, then 7 and 6
  // Slot 2's chain is made to run into slot 1, which is no continuation.
  std::string slot(kS, '\0');
  ASSERT_TRUE(engine_.ReadRecord(file_, 2, slot.data()).ok());
  slot[kS - 4] = 1;
  slot[kS - 3] = slot[kS - 2] = slot[kS - 1] = 0;
  EXPECT_TRUE(engine_.WriteRecord(file_, 2, slot.data()).ok()) << engine_.EngineError();
  EXPECT_EQ(engine_.DeleteChainedRecord(file_, 2).code(), isam_error::kBadFreeLink);
  EXPECT_EQ(file_->desc[0].free_count, 0);
  const std::string rewritten(100, 'x');
  EXPECT_EQ(engine_.WriteChainedRecord(file_, 2, rewritten.data(), 100).code(), isam_error::kBadFreeLink);
  EXPECT_EQ(file_->desc[0].free_count, 0);
  EXPECT_EQ(file_->desc[0].in_use, 7);  // no slot taken for the new chain either
  EXPECT_EQ(engine_.DeleteChainedRecord(file_, 9).code(), isam_error::kBadReference);
  EXPECT_TRUE(engine_.DeleteChainedRecord(file_, 5).ok()) << engine_.EngineError();
  EXPECT_EQ(file_->desc[0].free_count, 3);
  EXPECT_EQ(engine_.DeleteChainedRecord(file_, 5).code(), isam_error::kBadReference);  // free already
}

// AddChainedRecord takes the continuation slots from the last to the first,
// then the main slot; whichever write fails, no slot it took stays in use.
TEST_F(IsamTest, AddChainedRecordGivesBackEverySlotWhateverWriteFails) {
  io_.SkipSyncs(true);
  std::string bytes(100, '\0');  // 34 bytes in the main slot, 33 + 33 in two more
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  for (bool journalled : {false, true}) {
    for (int fail_at = 1;; ++fail_at) {
      SCOPED_TRACE(std::string(journalled ? "journalled" : "plain") + ", write " + std::to_string(fail_at));
      ASSERT_LT(fail_at, 100) << "the add never succeeded";
      CreateOneKey(10, false, journalled, kS);
      AddRecords(engine_, file_, 1);
      io_.FailWrite(fail_at);
      int32_t ref = -1;
      const bool added =
          engine_.AddChainedRecord(file_, bytes.data(), static_cast<uint16_t>(bytes.size()), ref).ok();
      io_.ClearFaults();
      if (added) {
        EXPECT_EQ(ref, 4);  // slots 2 and 3 hold the chain's end and start
        std::string back(200, '\0');
        uint16_t length = static_cast<uint16_t>(back.size());
        EXPECT_TRUE(engine_.ReadChainedRecord(file_, ref, back.data(), length).ok()) << engine_.EngineError();
        EXPECT_EQ(back.substr(0, length), bytes);
        EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
        EXPECT_EQ(I32At(Bytes("TEST.DAT"), 4 * kS + kS - 4), 3);
        break;
      }
      EXPECT_EQ(ref, -1);
      if (journalled) {
        EXPECT_EQ(engine_.error_class(), ErrorClass::kUndone) << engine_.EngineError();
      } else {
        EXPECT_NE(engine_.EngineError(), 0);
      }
      EXPECT_EQ(file_->desc[0].in_use - file_->desc[0].free_count, 1);
      EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    }
  }
}

TEST_F(IsamTest, GroupsOnAFileNotJournalledChangeNothingOfTheOperations) {
  CreateOneKey(10, false, false, kS);
  {
    ChangeGroup group(engine_, file_);
    ASSERT_TRUE(group.ok());
    EXPECT_FALSE(engine_.InChangeGroup(file_));
    AddRecords(engine_, file_, 1);
    ASSERT_TRUE(group.Abandon());  // nothing to undo: the record stays
  }
  EXPECT_EQ(file_->desc[0].in_use, 1);
}

}  // namespace
}  // namespace zantoria::testing
