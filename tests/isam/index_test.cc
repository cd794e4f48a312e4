#include <set>
#include <utility>
#include <vector>

#include "isam/checker.h"
#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

class IndexTest : public IsamTest {
 protected:
  static std::string N(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
  }
  // Adds the values from..to (inclusive) in steps of `step` with ref = value.
  void AddRange(int from, int to, int step = 1) {
    for (int v = from; v <= to; v += step) Add(1, v, N(v));
  }
  // Root, its leftmost and its first entry's child, after flushing to disk.
  void Flush() { Reopen(); }
  const KeyDescriptor& Hdr() { return file_->desc[1]; }
  void ExpectSound() {
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    auto r = CheckIsamFile(io_, Base() + ".DAT", Base() + ".IX");
    for (const auto& p : r.problems) ADD_FAILURE() << p;
    Open();
  }
};

TEST_F(IndexTest, EmptyKey) {
  CreateOneKey(10, false);
  int32_t ref = 0;
  std::string s = "A";
  EXPECT_TRUE(engine_.ResetKeyCursor(file_, 1).ok()) << engine_.EngineError();
  EXPECT_EQ(engine_.NextKey(file_, 1, ref, s).code(), isam_error::kEndOfKey);
  EXPECT_EQ(engine_.FindKey(file_, 1, ref, "A").code(), isam_error::kKeyNotFound);
  EXPECT_EQ(engine_.SearchKey(file_, 1, ref, s).code(), isam_error::kNoKeyAtOrAfter);
  EXPECT_EQ(engine_.CountKeyEntries(file_, 1), 0);
  EXPECT_TRUE(engine_.EngineOk());
}

TEST_F(IndexTest, SearchAndFindOnAKeyWithoutDuplicates) {
  CreateOneKey(10, false);
  Add(1, 7, "ABC");
  Add(1, 3, "ABD");
  int32_t ref = 0;
  std::string s = "AB";
  ASSERT_TRUE(engine_.SearchKey(file_, 1, ref, s).ok());
  EXPECT_EQ(s, "ABC");
  EXPECT_EQ(ref, 7);
  EXPECT_EQ(engine_.FindKey(file_, 1, ref, "AB").code(), isam_error::kKeyNotFound);
  s = "ABZ";
  EXPECT_EQ(engine_.SearchKey(file_, 1, ref, s).code(), isam_error::kNoKeyAtOrAfter);
}

TEST_F(IndexTest, EntryOrderIsUnsignedBytesShorterFirst) {
  CreateOneKey(10, false);
  const std::string in[] = {"B", "ABC", "\xE0", "z", "AB", "A"};
  int ref = 1;
  for (const auto& s : in) Add(1, ref++, s);
  auto all = Walk(1);
  std::vector<std::string> keys;
  for (auto& e : all) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "AB", "ABC", "B", "z", "\xE0"}));
}

TEST_F(IndexTest, DuplicatesAreOrderedByReference) {
  CreateOneKey(10, true);
  for (int r : {9, 2, 5}) Add(1, r, "X");
  auto all = Walk(1);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].second, 2);
  EXPECT_EQ(all[1].second, 5);
  EXPECT_EQ(all[2].second, 9);
  int32_t ref = 0;
  ASSERT_TRUE(engine_.FindKey(file_, 1, ref, "X").ok());
  EXPECT_EQ(ref, 2);
  EXPECT_EQ(engine_.AddKey(file_, 1, 5, "X").code(), isam_error::kEntryExists);
  EXPECT_EQ(engine_.CountKeyEntries(file_, 1), 3);
}

TEST_F(IndexTest, CursorAfterFindAndAtTheEnd) {
  CreateOneKey(10, false);
  AddRange(1, 5);
  int32_t ref = 0;
  std::string s;
  ASSERT_TRUE(engine_.FindKey(file_, 1, ref, N(3)).ok());
  EXPECT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
  EXPECT_EQ(s, N(4));
  EXPECT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
  EXPECT_EQ(engine_.NextKey(file_, 1, ref, s).code(), isam_error::kEndOfKey);
  ASSERT_TRUE(engine_.NextKey(file_, 1, ref, s).ok());
  EXPECT_EQ(s, N(1));
}

// A forgotten cursor is found again from the entry the caller gives, on a
// key with and without duplicates: after the cursor ran ahead, and after
// the end of the key (where it would otherwise start again at the first).
TEST_F(IndexTest, AForgottenCursorIsFoundAgainFromTheCallersEntry) {
  for (bool dups : {false, true}) {
    SCOPED_TRACE(dups);
    if (file_ != nullptr) (void)engine_.CloseIsamFile(file_);
    CreateOneKey(10, dups);
    AddRange(1, 200);
    if (dups) Add(1, 1000, N(7));  // a second N(7), after ref 7
    int32_t ref = 0;
    std::string s;
    for (int i = 0; i < 50; ++i) (void)engine_.NextKey(file_, 1, ref, s);  // the cursor runs ahead
    ref = 7;
    s = N(7);
    EXPECT_TRUE(engine_.ForgetKeyCursor(file_, 1).ok()) << engine_.EngineError();
    ASSERT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
    EXPECT_EQ(s, dups ? N(7) : N(8));
    EXPECT_EQ(ref, dups ? 1000 : 8);

    ref = 200;
    s = N(200);
    EXPECT_TRUE(engine_.FindKey(file_, 1, ref, s).ok()) << engine_.EngineError();
    EXPECT_EQ(engine_.NextKey(file_, 1, ref, s).code(), isam_error::kEndOfKey);
    EXPECT_TRUE(engine_.ForgetKeyCursor(file_, 1).ok()) << engine_.EngineError();
    EXPECT_EQ(engine_.NextKey(file_, 1, ref, s).code(), isam_error::kEndOfKey);
  }
}

TEST_F(IndexTest, CursorAfterAFailedFind) {
  for (bool dups : {false, true}) {
    SCOPED_TRACE(dups);
    if (file_ != nullptr) (void)engine_.CloseIsamFile(file_);
    CreateOneKey(10, dups);
    Add(1, 1, "B");
    Add(1, 2, "D");
    Add(1, 3, "F");
    int32_t ref = 0;
    std::string s;
    EXPECT_EQ(engine_.FindKey(file_, 1, ref, "C").code(), isam_error::kKeyNotFound);
    EXPECT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
    // Without duplicates the cursor stands before "D"; with duplicates the
    // extra step of the failed find has already passed it.
    EXPECT_EQ(s, dups ? "F" : "D");
  }
}

TEST_F(IndexTest, NextKeyRefindsItsPlaceAfterChanges) {
  CreateOneKey(10, false);
  AddRange(1, 200);
  int32_t ref = 0;
  std::string s;
  EXPECT_TRUE(engine_.ResetKeyCursor(file_, 1).ok()) << engine_.EngineError();
  for (int i = 0; i < 100; ++i) (void)engine_.NextKey(file_, 1, ref, s);
  ASSERT_EQ(s, N(100));
  Del(1, ref, s);  // the entry just returned
  EXPECT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
  EXPECT_EQ(s, N(101));
  Add(1, 1000, N(102) + "A");
  EXPECT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
  EXPECT_EQ(s, N(102));
  EXPECT_TRUE(engine_.NextKey(file_, 1, ref, s).ok()) << engine_.EngineError();
  EXPECT_EQ(s, N(102) + "A");
}

// Two leaves under a root: the change one more entry or one entry less
// makes. Each case builds its tree by adding ranges of values in order (the
// reference number is the value), then adds or deletes one value.
TEST_F(IndexTest, SplitsRotationsAndBorrowsBetweenTwoLeaves) {
  struct Range {
    int from, to, step;
  };
  struct Case {
    const char* what;
    std::vector<Range> ranges;
    int pages_before;  // pages in use once the ranges are in
    int added;         // the value added last (0: none)
    int deleted;       // the value deleted last (0: none)
    int left, right;   // entries of the two leaves afterwards
    int separator;     // the root's entry (0: not looked at)
    // clang-format off
  } cases[] = {
      // 1..31 | 32 | 33..63
      {"the 63rd entry splits the root", {{1, 62, 1}}, 1, 63, 0, 31, 31, 32},
      // leaves 100..160 | 162 | 164..224; the left one full, the right 40
      {"a full leaf rotates into its right sibling", {{100, 224, 2}, {101, 161, 2}, {225, 233, 1}}, 3, 99, 0, 52,
       51, 0},
      // the right (last) leaf full, the left 40
      {"a full last leaf rotates into its left sibling", {{100, 224, 2}, {165, 225, 2}, {101, 117, 2}}, 3, 226, 0,
       51, 52, 0},
      // the left leaf 40, the right 31
      {"an underflow of the last leaf borrows from the left", {{100, 224, 2}, {101, 117, 2}}, 3, 0, 200, 35, 35, 0},
      // the left leaf 31, the right 40
      {"an underflow borrows from the right sibling", {{1, 63, 1}, {64, 72, 1}}, 3, 0, 5, 35, 35, 37},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (file_ != nullptr) (void)engine_.CloseIsamFile(file_);
    file_ = nullptr;
    io_.Delete(Base() + ".DAT");
    io_.Delete(Base() + ".IX");
    ASSERT_NO_FATAL_FAILURE(CreateOneKey(10, false));
    std::set<int> values;
    for (const Range& r : c.ranges) {
      ASSERT_NO_FATAL_FAILURE(AddRange(r.from, r.to, r.step));
      for (int v = r.from; v <= r.to; v += r.step) values.insert(v);
    }
    EXPECT_EQ(Hdr().in_use, c.pages_before);
    if (c.added != 0) {
      ASSERT_NO_FATAL_FAILURE(Add(1, c.added, N(c.added)));
      values.insert(c.added);
    }
    if (c.deleted != 0) {
      ASSERT_NO_FATAL_FAILURE(Del(1, 0, N(c.deleted)));
      values.erase(c.deleted);
    }
    EXPECT_EQ(Hdr().in_use, 3);
    EXPECT_EQ(Hdr().entries, static_cast<int32_t>(values.size()));
    ASSERT_EQ(static_cast<size_t>(c.left + c.right + 1), values.size());

    ASSERT_NO_FATAL_FAILURE(Flush());
    const Page root = DiskPage(1, Hdr().root);
    ASSERT_EQ(root.count, 1);
    const Page left = DiskPage(1, root.left);
    const Page right = DiskPage(1, root.e[1].child);
    EXPECT_EQ(left.count, c.left);
    EXPECT_EQ(right.count, c.right);
    if (c.separator != 0) {
      EXPECT_EQ(root.e[1].Key(), N(c.separator));
      EXPECT_EQ(right.e[1].Key(), N(c.separator + 1));
    }
    if (left.count > 0 && right.count > 0) {
      EXPECT_LT(CompareEntry(left.e[left.count].Key(), 0, root.e[1], false), 0);
      EXPECT_GT(CompareEntry(right.e[1].Key(), 0, root.e[1], false), 0);
    }
    // Every value once, in order, none lost or doubled on the way.
    std::vector<std::pair<std::string, int32_t>> want;
    for (int v : values) want.emplace_back(N(v), v);
    EXPECT_EQ(Walk(1), want);
    ExpectSound();
  }
}

TEST_F(IndexTest, UnderflowMergesAndFreedPagesAreReusedFirst) {
  CreateOneKey(10, false);
  AddRange(1, 63);  // pages: 1 = left leaf, 2 = right leaf, 3 = root
  Del(1, 0, N(5));  // merge into page 1, page 2 freed, root 3 emptied and freed
  EXPECT_EQ(Hdr().root, 1);
  EXPECT_EQ(Hdr().free_count, 2);
  EXPECT_EQ(Hdr().free_head, 3);
  Flush();
  EXPECT_EQ(DiskPage(1, 1).count, 62);
  ExpectSound();
  // The next split takes page 3, the new root page 2.
  Add(1, 5, N(5));
  EXPECT_EQ(Hdr().in_use, 3);
  EXPECT_EQ(Hdr().free_count, 0);
  EXPECT_EQ(Hdr().root, 2);
  ExpectSound();
}

TEST_F(IndexTest, InnerEntryIsReplacedByItsPredecessor) {
  CreateOneKey(10, false);
  AddRange(1, 63);
  AddRange(64, 80);
  Del(1, 0, N(32));  // the root's separator
  Flush();
  Page root = DiskPage(1, Hdr().root);
  ASSERT_EQ(root.count, 1);
  // The predecessor 31 moved up; the left leaf underflowed and borrowed.
  EXPECT_LT(CompareEntry(N(31), 0, root.e[1], false), 0);
  auto all = Walk(1);
  EXPECT_EQ(all.size(), 79u);
  ExpectSound();
}

TEST_F(IndexTest, DeletingTheLastEntryEmptiesTheTree) {
  CreateOneKey(10, false);
  Add(1, 1, "ONLY");
  Del(1, 1, "ONLY");
  EXPECT_EQ(Hdr().root, 0);
  EXPECT_EQ(Hdr().free_head, 1);
  EXPECT_EQ(Hdr().entries, 0);
  EXPECT_EQ(engine_.DeleteKey(file_, 1, 1, "ONLY").code(), isam_error::kEntryNotFound);
}

TEST_F(IndexTest, DeleteWithoutDuplicatesIgnoresTheReference) {
  CreateOneKey(10, false);
  Add(1, 7, "ABC");
  Del(1, 99, "ABC");
  EXPECT_EQ(engine_.CountKeyEntries(file_, 1), 0);
}

TEST_F(IndexTest, KeyStringLongerThanTheKeyIsRefused) {
  auto keys = BbsKeys();
  EXPECT_TRUE(engine_.CreateIsamFile(Base(), 291, 4, keys).ok()) << engine_.EngineError();
  Open();
  EXPECT_EQ(engine_.AddKey(file_, 1, 1, std::string(16, 'A')).code(), isam_error::kKeyTooLong);
  EXPECT_TRUE(engine_.AddKey(file_, 1, 1, std::string(15, 'A')).ok());
  EXPECT_EQ(engine_.AddKey(file_, 5, 1, "A").code(), isam_error::kBadKeyNumber);
  EXPECT_EQ(engine_.AddKey(file_, 0, 1, "A").code(), isam_error::kBadKeyNumber);
}

TEST_F(IndexTest, PagesArePackedToTheKeyStride) {
  auto keys = BbsKeys();
  EXPECT_TRUE(engine_.CreateIsamFile(Base(), 291, 4, keys).ok()) << engine_.EngineError();
  Open();
  Add(3, 0x01020304, "ABCDEFGHIJKL");
  Add(3, 5, "AB");
  Reopen();
  std::string ix = Bytes("TEST.IX");
  // Page 1 of key 3 at row 1, offset 2988; stride 12 + 9 = 21.
  size_t p = 6720 + 2988;
  EXPECT_EQ(U16At(ix, p), 2);
  EXPECT_EQ(I32At(ix, p + 2), 0);
  EXPECT_EQ(I32At(ix, p + 6), 5);
  EXPECT_EQ(ix[p + 6 + 8], 2);
  EXPECT_EQ(ix.substr(p + 6 + 9, 2), "AB");
  EXPECT_EQ(I32At(ix, p + 6 + 21), 0x01020304);
  EXPECT_EQ(ix.substr(p + 6 + 21 + 9, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(ix.size(), 2 * 6720u);
  EXPECT_EQ(I32At(ix, 2988 + 22), 2);  // entry count in the key header
}

}  // namespace
}  // namespace zantoria::testing
