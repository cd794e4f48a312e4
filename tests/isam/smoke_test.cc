/*
 * Loads 5000 keys out of order, walks them sorted, deletes every second one, and expects the other
 * 2500 before and after a reopen.
 */
#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

class SmokeTest : public IsamTest {};

TEST_F(SmokeTest, AddWalkDelete) {
  CreateOneKey(10, false);
  // 7919 shares no factor with 5000, so each key comes exactly once.
  for (int i = 0; i < 5000; ++i) Add(1, i + 1, Key((i * 7919) % 5000));
  auto all = Walk(1);
  ASSERT_EQ(all.size(), 5000u);
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(all[i].first, Key(i));
  for (int i = 0; i < 5000; i += 2) Del(1, 0, Key(i));
  all = Walk(1);
  ASSERT_EQ(all.size(), 2500u);
  Reopen();
  all = Walk(1);
  ASSERT_EQ(all.size(), 2500u);
  EXPECT_EQ(engine_.CountKeyEntries(file_, 1), 2500);
}

}  // namespace
}  // namespace zantoria::testing
