// Many thousands of random record and key operations against an in-memory
// model; after every batch the file is closed, checked for every structural
// rule, reopened and compared with the model.
#include <map>
#include <random>
#include <set>

#include "isam/checker.h"
#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

constexpr int32_t kRecordLength = 40;

// What the model expects of one record; its reference is the key in model_.
struct Record {
  std::string data;
  std::string k1;  // unique key
  std::string k2;  // key with duplicates
};

struct RandomCase {
  uint32_t seed;
  bool journalled;
  int batches;
  int ops_per_batch;
};

// Applies each operation to the engine and to model_ and k1_ alike. The two maps must change
// together, since CheckAgainstModel derives the expected slots, walks and lookups from them.
class RandomOpsTest : public IsamTest, public ::testing::WithParamInterface<RandomCase> {
 protected:
  void SetUp() override {
    io_.SkipSyncs(true);
    KeySpec keys[2] = {KeySpec{12, 0}, KeySpec{3, 1}};
    ASSERT_TRUE(engine_.CreateIsamFile(Base(), kRecordLength, 2, keys).ok());
    Open(GetParam().journalled);
    rng_.seed(GetParam().seed);
  }

  // Gives 0 to n - 1, so n must be at least 1. The standard leaves the distribution's algorithm
  // open, so a seed may run differently with another library.
  int Rand(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string RandomData() {
    // One record in four may reach 199 bytes and so need a chain of slots; the others stay below
    // 40. Empty records and zero bytes occur too.
    int n = Rand(4) == 0 ? Rand(200) : Rand(40);
    std::string s(static_cast<size_t>(n), '\0');
    for (auto& c : s) c = static_cast<char>(Rand(256));
    return s;
  }
  std::string RandomK1() {
    std::string s(static_cast<size_t>(1 + Rand(12)), '\0');
    // Ten characters, indexed 0 to 9, so the terminator is not picked. std::map compares bytes as
    // unsigned, so \xE0 must sort after the letters in the file as well.
    for (auto& c : s) c = static_cast<char>("ABCDEFGH\xE0\x01"[Rand(10)]);
    return s;
  }
  std::string RandomK2() {
    // Lengths 0 to 3 over three letters give just 40 different strings, which forces many
    // duplicates, the empty key among them.
    std::string s(static_cast<size_t>(Rand(4)), '\0');
    for (auto& c : s) c = static_cast<char>('a' + Rand(3));
    return s;
  }

  // The first slot holds 34 bytes of data and each further one 33, rounded up: 34 bytes need 1
  // slot, 35 need 2, 67 still 2 and 68 need 3. An empty record still takes 1.
  static int SlotsFor(size_t n) {
    size_t main = kRecordLength - 6, cont = kRecordLength - 7;
    return 1 + static_cast<int>(n > main ? (n - main + cont - 1) / cont : 0);
  }

  // A failed ASSERT returns from this helper alone and the caller carries on; the test loop stops
  // at its HasFatalFailure check.
  void Expect(bool cond, const char* what) { ASSERT_TRUE(cond) << what << ": " << engine_.EngineError(); }

  void AddOne() {
    // Braces evaluate from left to right, which keeps the random sequence repeatable.
    Record r{RandomData(), RandomK1(), RandomK2()};
    if (k1_.count(r.k1)) {
      // An existing key string is refused and changes nothing.
      ASSERT_EQ(engine_.AddKey(file_, 1, 12345, r.k1).code(), isam_error::kEntryExists);
      return;
    }
    std::string slot(kRecordLength, '\0');
    int32_t ref = 0;
    EXPECT_TRUE(engine_.AddRecord(file_, ref, slot.data()).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "AddRecord");
    EXPECT_TRUE(engine_.WriteChainedRecord(file_, ref, r.data.data(), static_cast<uint16_t>(r.data.size())).ok())
        << engine_.EngineError();
    Expect(engine_.EngineOk(), "WriteChainedRecord");
    EXPECT_TRUE(engine_.AddKey(file_, 1, ref, r.k1).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "AddKey 1");
    EXPECT_TRUE(engine_.AddKey(file_, 2, ref, r.k2).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "AddKey 2");
    ASSERT_FALSE(model_.count(ref)) << "slot " << ref << " handed out twice";
    // Must precede the move below, which takes the strings out of r.
    k1_[r.k1] = ref;
    model_[ref] = std::move(r);
  }

  // The model must not be empty; the test loop adds a record in that case.
  int32_t PickRef() {
    auto it = model_.begin();
    std::advance(it, Rand(static_cast<int>(model_.size())));
    return it->first;
  }

  void DeleteOne() {
    int32_t ref = PickRef();
    Record& r = model_[ref];
    EXPECT_TRUE(engine_.DeleteKey(file_, 1, ref, r.k1).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "DeleteKey 1");
    EXPECT_TRUE(engine_.DeleteKey(file_, 2, ref, r.k2).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "DeleteKey 2");
    ASSERT_EQ(engine_.DeleteKey(file_, 2, ref, r.k2).code(), isam_error::kEntryNotFound);
    // Writing an empty record gives back the continuation slots, leaving one slot for DeleteRecord
    // to free.
    EXPECT_TRUE(engine_.WriteChainedRecord(file_, ref, "", 0).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "WriteChainedRecord empty");
    EXPECT_TRUE(engine_.DeleteRecord(file_, ref).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "DeleteRecord");
    ASSERT_EQ(engine_.DeleteRecord(file_, ref).code(), isam_error::kBadReference);
    // r refers into model_, so its key is used before the record is erased.
    k1_.erase(r.k1);
    model_.erase(ref);
  }

  void RewriteOne() {
    int32_t ref = PickRef();
    Record& r = model_[ref];
    r.data = RandomData();
    EXPECT_TRUE(engine_.WriteChainedRecord(file_, ref, r.data.data(), static_cast<uint16_t>(r.data.size())).ok())
        << engine_.EngineError();
    Expect(engine_.EngineOk(), "rewrite");
    std::string k2 = RandomK2();
    // The old entry goes first because the new k2 may be the same string, and the same pair would
    // then be added twice.
    EXPECT_TRUE(engine_.DeleteKey(file_, 2, ref, r.k2).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "DeleteKey 2 (change)");
    EXPECT_TRUE(engine_.AddKey(file_, 2, ref, k2).ok()) << engine_.EngineError();
    Expect(engine_.EngineOk(), "AddKey 2 (change)");
    r.k2 = k2;
  }

  void CheckAgainstModel() {
    // The checker reads the files themselves, so they have to be closed and complete first.
    ASSERT_TRUE(engine_.CloseIsamFile(file_).ok());
    IsamCheckResult c = CheckIsamFile(io_, Base() + ".DAT", Base() + ".IX");
    for (const auto& p : c.problems) ADD_FAILURE() << p;
    ASSERT_TRUE(c.ok());
    int slots = 0;
    for (auto& [ref, r] : model_) slots += SlotsFor(r.data.size());
    // slots_in_use counts freed slots too, so they are subtracted before comparing.
    EXPECT_EQ(c.slots_in_use - c.free_slots, slots);
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[0].entries, static_cast<int32_t>(model_.size()));
    EXPECT_EQ(c.keys[1].entries, static_cast<int32_t>(model_.size()));
    max_depth_ = std::max({max_depth_, c.keys[0].depth, c.keys[1].depth});
    Open(GetParam().journalled);

    std::vector<std::pair<std::string, int32_t>> want1, want2;
    for (auto& [k, ref] : k1_) want1.emplace_back(k, ref);
    // Sorting by string and then reference gives the order NextKey must follow among duplicates.
    std::set<std::pair<std::string, int32_t>> s2;
    for (auto& [ref, r] : model_) s2.emplace(r.k2, ref);
    want2.assign(s2.begin(), s2.end());
    ASSERT_EQ(Walk(1), want1);
    ASSERT_EQ(Walk(2), want2);
    std::string back(400, '\0');
    for (auto& [ref, r] : model_) {
      // Goes in as the buffer size, ample for 199 bytes, and comes back as the record's length.
      uint16_t len = 400;
      ASSERT_TRUE(engine_.ReadChainedRecord(file_, ref, back.data(), len).ok());
      ASSERT_EQ(back.substr(0, len), r.data) << "record " << ref;
      int32_t found = 0;
      ASSERT_TRUE(engine_.FindKey(file_, 1, found, r.k1).ok());
      ASSERT_EQ(found, ref);
    }
  }

  int max_depth_ = 0;
  std::mt19937 rng_;
  std::map<int32_t, Record> model_;
  std::map<std::string, int32_t> k1_;
};

TEST_P(RandomOpsTest, ModelAndFileAgree) {
  const RandomCase& c = GetParam();
  for (int b = 0; b < c.batches; ++b) {
    for (int i = 0; i < c.ops_per_batch; ++i) {
      int op = Rand(10);
      // Grow in the first half, shrink in the second, so that pages both
      // split and merge.
      bool growing = b < c.batches / 2;
      // Out of ten, growing batches add 6, delete 2 and rewrite 2; shrinking ones add 3, delete 5
      // and rewrite 2.
      if (model_.empty() || op < (growing ? 6 : 3)) {
        AddOne();
      } else if (op < 8) {
        DeleteOne();
      } else {
        RewriteOne();
      }
      if (HasFatalFailure()) return;
      if (Rand(500) == 0) {
        Reopen(c.journalled);
      }
    }
    CheckAgainstModel();
    if (HasFatalFailure()) return;
  }
  // The runs are long enough for trees of three levels.
  if (c.batches * c.ops_per_batch >= 10000) {
    // The two runs of 30000 operations get here; the journalled one has 6 * 400 = 2400 and is
    // exempt.
    EXPECT_GE(max_depth_, 3);
  }
}

// GoogleTest finds this by argument lookup and names the failing case with it.
void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << "seed " << c.seed << (c.journalled ? " journalled" : "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomOpsTest,
                         ::testing::Values(RandomCase{1, false, 10, 3000}, RandomCase{2, false, 12, 2500},
                                           RandomCase{3, true, 6, 400}));

}  // namespace
}  // namespace zantoria::testing
