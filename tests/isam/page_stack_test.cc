#include "engine_test_peer.h"
#include "isam/checker.h"
#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

IsamFile* Owner(int i) { return reinterpret_cast<IsamFile*>(static_cast<uintptr_t>(0x1000 * (i + 1))); }

// Order of the nodes from least to most recently used.
std::vector<int> Order(const PageStack& s) {
  std::vector<int> out;
  int i = s.lru();
  for (int n = 0; n < s.size(); ++n) {
    out.push_back(i);
    i = s.node(i).newer;
  }
  return out;
}

TEST(PageStackTest, LeastRecentlyUsedOrder) {
  PageStack s;
  s.Init(4);
  EXPECT_EQ(Order(s), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(s.mru(), 3);
  s.Touch(0);  // the LRU node becomes the MRU one
  EXPECT_EQ(Order(s), (std::vector<int>{1, 2, 3, 0}));
  s.Touch(2);  // a middle node moves to the MRU end
  EXPECT_EQ(Order(s), (std::vector<int>{1, 3, 0, 2}));
  s.Touch(2);
  EXPECT_EQ(Order(s), (std::vector<int>{1, 3, 0, 2}));
  s.node(3).owner = Owner(0);
  s.node(3).page = 7;
  s.node(2).owner = Owner(0);
  s.node(2).page = 8;
  EXPECT_EQ(s.Find(Owner(0), 0, 7), 3);
  EXPECT_EQ(s.Find(Owner(0), 1, 7), -1);
  EXPECT_EQ(s.Find(Owner(1), 0, 7), -1);
  // Free nodes gather at the LRU end, owned ones keep their order.
  s.Reorder();
  EXPECT_EQ(Order(s), (std::vector<int>{1, 0, 3, 2}));
}

class PageStackEngineTest : public IsamTest {};

TEST_F(PageStackEngineTest, WalkReadsEachPageAboutOnce) {
  CreateOneKey(10, false);
  for (int i = 0; i < 3000; ++i) Add(1, i + 1, Key(i));
  // Dirty pages reached the disk when their buffers were reused.
  EXPECT_GT(Bytes("TEST.IX").size(), static_cast<size_t>(file_->row_size) * 10);
  Reopen();
  int32_t pages = file_->desc[1].in_use;
  uint64_t before = engine_.page_reads();
  auto all = Walk(1);
  ASSERT_EQ(all.size(), 3000u);
  uint64_t reads = engine_.page_reads() - before;
  EXPECT_GE(reads, static_cast<uint64_t>(pages));
  EXPECT_LE(reads, static_cast<uint64_t>(pages) + 10);
  // A search down the tree and the steps after it read nothing again.
  int32_t ref = 0;
  EXPECT_TRUE(engine_.FindKey(file_, 1, ref, Key(1500)).ok()) << engine_.EngineError();
  before = engine_.page_reads();
  EXPECT_TRUE(engine_.FindKey(file_, 1, ref, Key(1500)).ok()) << engine_.EngineError();
  std::string s;
  for (int i = 0; i < 5; ++i) (void)engine_.NextKey(file_, 1, ref, s);
  EXPECT_EQ(engine_.page_reads(), before);
}

TEST_F(PageStackEngineTest, FreedAndClosedPagesLeaveTheirBuffers) {
  CreateOneKey(10, false);
  for (int i = 0; i < 63; ++i) Add(1, i + 1, Key(i));
  Del(1, 0, Key(0));  // merge: two pages freed
  const PageStack& s = EngineTestPeer::page_stack(engine_);
  EXPECT_EQ(s.node(s.lru()).owner, nullptr);
  EXPECT_EQ(s.node(s.node(s.lru()).newer).owner, nullptr);
  IsamFile* f = file_;
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  for (int i = 0; i < s.size(); ++i) EXPECT_NE(s.node(i).owner, f);
  auto r = CheckIsamFile(io_, Base() + ".DAT", Base() + ".IX");
  EXPECT_TRUE(r.ok());
  ASSERT_EQ(r.keys.size(), 1u);
  EXPECT_EQ(r.keys[0].entries, 62);
  EXPECT_EQ(r.keys[0].free_pages, 2);
}

}  // namespace
}  // namespace zantoria::testing

namespace zantoria::testing {
namespace {

TEST(PageStackTest, LargeStacksFindPagesThroughTheHash) {
  PageStack s;
  s.Init(40);
  for (int i = 0; i < 40; ++i) s.Assign(i, Owner(i % 3), i % 2, 1000 + i);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(s.Find(Owner(i % 3), i % 2, 1000 + i), i);
  EXPECT_EQ(s.Find(Owner(0), 1, 1000), -1);
  s.Unassign(7);
  EXPECT_EQ(s.Find(Owner(1), 1, 1007), -1);
  s.Assign(8, Owner(2), 0, 5);
  EXPECT_EQ(s.Find(Owner(2), 0, 1008), -1);
  EXPECT_EQ(s.Find(Owner(2), 0, 5), 8);
}

TEST(PageStackEngine, LargeStackKeepsTheSameFiles) {
  TempDir dir;
  Engine::Options o;
  o.heap_bytes = 200 * kPageNodeCost;
  Engine e(o);
  EXPECT_EQ(e.EngineInit(NetworkType::kNone, PageStackChoice::AsManyAsHeapHolds(50 * kPageNodeCost)), 150u);
  KeySpec keys[1] = {KeySpec{10, 1}};
  std::string base = dir.Join("BIG");
  EXPECT_TRUE(e.CreateIsamFile(base, 30, 1, keys).ok()) << e.EngineError();
  IsamFile* f = nullptr;
  EXPECT_TRUE(e.OpenIsamFile(f, base, OpenOptions{false, false, false, false}).ok()) << e.EngineError();
  for (int i = 0; i < 6000; ++i) (void)e.AddKey(f, 1, i, "K" + std::to_string(i % 977));
  for (int i = 0; i < 6000; i += 3) (void)e.DeleteKey(f, 1, i, "K" + std::to_string(i % 977));
  ASSERT_TRUE(e.EngineOk());
  EXPECT_EQ(e.CountKeyEntries(f, 1), 4000);
  EXPECT_TRUE(e.CloseIsamFile(f).ok()) << e.EngineError();
  auto r = CheckIsamFile(DefaultFileIo(), base + ".DAT", base + ".IX");
  for (const auto& p : r.problems) ADD_FAILURE() << p;
  EXPECT_EQ(r.keys.at(0).entries, 4000);
}

// Changed and journalled nodes are listed, so that a write-back or a
// commit visits those and not every buffer of a large stack.
TEST(PageStackTest, MarkedNodesAreListedUntilUnmarked) {
  PageStack s;
  s.Init(40);
  for (int i = 0; i < 40; ++i) s.Assign(i, Owner(i % 2), 1, i);
  s.MarkDirty(3);
  s.MarkJournalled(3);
  s.MarkJournalled(4);
  s.MarkJournalled(5);
  s.MarkDirty(30);
  EXPECT_EQ(s.marked(), (std::vector<int>{3, 4, 5, 30}));
  s.ClearJournalledMarks(Owner(1));  // the journal of node 3's and 5's file reached the disk
  EXPECT_EQ(s.marked(), (std::vector<int>{3, 4, 30}));
  EXPECT_TRUE(s.node(3).dirty);
  EXPECT_FALSE(s.node(3).journalled);
  EXPECT_FALSE(s.node(5).journalled);
  EXPECT_TRUE(s.node(4).journalled);
  s.node(3).dirty = false;        // written back
  s.Assign(30, Owner(1), 1, 99);  // reused for another page
  s.PruneMarked();
  EXPECT_EQ(s.marked(), (std::vector<int>{4}));
  s.MarkDirty(3);
  s.MarkDirty(3);
  EXPECT_EQ(s.marked(), (std::vector<int>{4, 3}));
}

// A journalled file shared on a network never syncs its journal: its
// commits clear the marks, so the list stays as short as one operation's
// pages however many operations the stack has seen.
TEST(PageStackEngine, ASharedJournalledFileKeepsTheMarkedListShort) {
  TempDir dir;
  Engine::Options o;
  o.heap_bytes = 2000 * kPageNodeCost;
  Engine e(o);
  e.EngineInit(NetworkType::kDosSharing, PageStackChoice::AsManyAsHeapHolds(64 << 10));
  KeySpec keys[1] = {KeySpec{10, 1}};
  const std::string base = dir.Join("SHARED");
  EXPECT_TRUE(e.CreateIsamFile(base, 30, 1, keys).ok()) << e.EngineError();
  IsamFile* f = nullptr;
  ASSERT_TRUE(e.OpenIsamFile(f, base, OpenOptions{false, false, true, true}).ok()) << e.EngineError();
  EXPECT_TRUE(e.TakeExclusiveLock(f).ok()) << e.EngineError();
  size_t longest = 0;
  for (int i = 0; i < 3000; ++i) {
    EXPECT_TRUE(e.AddKey(f, 1, i, "K" + std::to_string(i * 7919 % 3001)).ok()) << e.EngineError();
    longest = std::max(longest, EngineTestPeer::page_stack(e).marked().size());
  }
  ASSERT_TRUE(e.EngineOk()) << e.EngineError();
  EXPECT_LE(longest, 8u);
  EXPECT_TRUE(e.ReleaseLock(f).ok()) << e.EngineError();
  EXPECT_TRUE(e.CloseIsamFile(f).ok());
}

}  // namespace
}  // namespace zantoria::testing
