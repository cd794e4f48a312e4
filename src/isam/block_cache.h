// A read cache of one file in whole blocks, so that reading records one by
// one does not cost a system call each: a record and its continuation slots
// usually share a block, and a scan in key order comes back to the blocks
// it read for the previous area.
//
// The cache only keeps bytes; the engine decides when they may be trusted.
// Every write or truncation of the file must call Invalidate (or Clear)
// first, so that the cache never returns bytes older than the file's.
//
// The memory for the whole capacity is taken when the first block is read
// (a cache never used costs nothing); once every place is taken, the least
// recently used block makes room.
#ifndef ZANTORIA_ISAM_BLOCK_CACHE_H_
#define ZANTORIA_ISAM_BLOCK_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zantoria {

class BlockCache {
 public:
  static constexpr size_t kBlockSize = 4096;

  // REQUIRES: capacity_blocks >= 1.
  explicit BlockCache(size_t capacity_blocks);

  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The cached kBlockSize bytes of block `block` (file offset
  // block * kBlockSize); nullptr when the block is not cached. Marks the
  // block as the most recently used.
  const uint8_t* Find(int64_t block);
  // Whether block `block` is cached (the order of use unchanged).
  bool Contains(int64_t block) const { return where_.count(block) != 0; }

  // A buffer of kBlockSize bytes to read block `block` into, taking the
  // least recently used place when the cache is full. The block counts as
  // cached only once Filled is called: a block the file could not fill
  // (its end, or a short read) is not kept, so that the cache never
  // answers for bytes it has not seen.
  // REQUIRES: Find(block) is nullptr.
  uint8_t* Prepare(int64_t block);
  // REQUIRES: the last call was Prepare(block) and the buffer holds the
  // whole block.
  void Filled(int64_t block);

  // Forgets every block that overlaps bytes [offset, offset + length).
  void Invalidate(int64_t offset, int64_t length);
  // Forgets every block (cost: the blocks in use, not the capacity).
  void Clear();

  // Places handed out so far (cached blocks and places freed for reuse).
  size_t places_used() const { return used_; }
  size_t capacity() const { return capacity_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Slot {
    int64_t block = -1;  // -1 while the slot holds nothing
    uint32_t newer = kNone;
    uint32_t older = kNone;
  };

  void Unlink(uint32_t s);
  void PushNewest(uint32_t s);
  void Drop(uint32_t s);
  uint8_t* Bytes(uint32_t s) { return data_.get() + size_t{s} * kBlockSize; }

  const size_t capacity_;
  std::unique_ptr<uint8_t[]> data_;  // allocated at the first Prepare
  std::vector<Slot> slots_;          // slots_[0 .. used_) have been handed out
  size_t used_ = 0;
  std::vector<uint32_t> free_slots_;  // handed out, then dropped
  uint32_t pending_ = kNone;          // prepared, not yet filled
  uint32_t newest_ = kNone;
  uint32_t oldest_ = kNone;
  std::unordered_map<int64_t, uint32_t> where_;  // block -> slot
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_BLOCK_CACHE_H_
