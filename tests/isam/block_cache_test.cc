/*
 * Checks an in-memory cache of fixed-size file blocks: which block gives way when it is full, when
 * a block becomes visible, and what invalidating or clearing drops. A block goes in by Prepare, a
 * write into the returned buffer, then Filled, in that order. Lookups also compare the first and
 * last byte, and a lookup that succeeds renews the block's age.
 */
#include "isam/block_cache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zantoria::testing {
namespace {

// Fills block `b` with the byte b, as a read of the file would.
void Fill(BlockCache& cache, int64_t b) {
  uint8_t* bytes = cache.Prepare(b);
  std::memset(bytes, static_cast<int>(b), BlockCache::kBlockSize);
  cache.Filled(b);
}

bool Has(BlockCache& cache, int64_t b) {
  const uint8_t* bytes = cache.Find(b);
  if (bytes == nullptr) return false;
  // The cast matches memset, which also keeps only the low byte of the block number.
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(b));
  EXPECT_EQ(bytes[BlockCache::kBlockSize - 1], static_cast<uint8_t>(b));
  return true;
}

TEST(BlockCacheTest, TheLeastRecentlyUsedBlockMakesRoom) {
  BlockCache cache(3);
  Fill(cache, 1);
  Fill(cache, 2);
  Fill(cache, 3);
  EXPECT_TRUE(Has(cache, 1));  // 2 is now the oldest
  Fill(cache, 4);
  EXPECT_FALSE(Has(cache, 2));
  EXPECT_TRUE(Has(cache, 1));
  EXPECT_TRUE(Has(cache, 3));
  EXPECT_TRUE(Has(cache, 4));
  EXPECT_EQ(cache.places_used(), 3u);
}

TEST(BlockCacheTest, APreparedBlockCountsOnlyOnceFilled) {
  BlockCache cache(2);
  Fill(cache, 1);
  // If this place counted as taken, filling 8 in a cache of two would push out block 1.
  cache.Prepare(7);  // the read came back short: never Filled
  EXPECT_FALSE(Has(cache, 7));
  Fill(cache, 8);  // takes the place prepared for 7
  EXPECT_TRUE(Has(cache, 1));
  EXPECT_TRUE(Has(cache, 8));
}

TEST(BlockCacheTest, InvalidateDropsEveryOverlappingBlock) {
  constexpr int64_t kB = BlockCache::kBlockSize;
  struct Case {
    // The end is exclusive: kB + 10 plus 3 * kB - 10 is 4 * kB, so block 4 stays.
    int64_t offset, length;
    bool keep[5];  // blocks 0..4 afterwards
  } cases[] = {
      {2 * kB, 1, {true, true, false, true, true}},
      {2 * kB - 1, 2, {true, false, false, true, true}},
      {kB + 10, 3 * kB - 10, {true, false, false, false, true}},
      {0, 100 * kB, {false, false, false, false, false}},  // longer than the cache
      {4 * kB - 1, 0, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // Eight places for five blocks, so a missing block was dropped by Invalidate and not evicted.
    BlockCache cache(8);
    for (int64_t b = 0; b < 5; ++b) Fill(cache, b);
    cache.Invalidate(c.offset, c.length);
    for (int64_t b = 0; b < 5; ++b)
      EXPECT_EQ(Has(cache, b), c.keep[b]) << c.offset << "+" << c.length << " block " << b;
  }
}

TEST(BlockCacheTest, ClearedPlacesAreReused) {
  BlockCache cache(2);
  Fill(cache, 1);
  Fill(cache, 2);
  cache.Clear();
  EXPECT_FALSE(Has(cache, 1));
  EXPECT_FALSE(Has(cache, 2));
  Fill(cache, 3);
  Fill(cache, 4);
  EXPECT_TRUE(Has(cache, 3));
  EXPECT_TRUE(Has(cache, 4));
  EXPECT_EQ(cache.places_used(), 2u);
}

}  // namespace
}  // namespace zantoria::testing
