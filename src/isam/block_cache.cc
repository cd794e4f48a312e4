/*
 * Slots hold the blocks and are joined by index into a list from most to least recently used,
 * while a map leads from block number to slot. After a miss in Find, the caller reads into the
 * buffer from Prepare and then calls Filled, which enters the block in both. Dropped slots wait on
 * a free stack that Prepare uses up before it takes an untouched slot or evicts.
 */
#include "isam/block_cache.h"

#include <algorithm>

namespace zantoria {

BlockCache::BlockCache(size_t capacity_blocks) : capacity_(std::max<size_t>(capacity_blocks, 1)) {}

void BlockCache::Unlink(uint32_t s) {
  Slot& slot = slots_[s];
  if (slot.newer != kNone) slots_[slot.newer].older = slot.older;
  else newest_ = slot.older;
  if (slot.older != kNone) slots_[slot.older].newer = slot.newer;
  else oldest_ = slot.newer;
  slot.newer = slot.older = kNone;
}

void BlockCache::PushNewest(uint32_t s) {
  Slot& slot = slots_[s];
  slot.newer = kNone;
  slot.older = newest_;
  if (newest_ != kNone) slots_[newest_].newer = s;
  else oldest_ = s;
  newest_ = s;
}

void BlockCache::Drop(uint32_t s) {
  Slot& slot = slots_[s];
  // A free or pending slot is in no list; unlinking it would set newest_ and oldest_ to kNone and
  // lose the whole list.
  if (slot.block < 0) return;
  Unlink(s);
  where_.erase(slot.block);
  slot.block = -1;
  free_slots_.push_back(s);
}

const uint8_t* BlockCache::Find(int64_t block) {
  auto it = where_.find(block);
  if (it == where_.end()) return nullptr;
  const uint32_t s = it->second;
  if (newest_ != s) {
    Unlink(s);
    PushNewest(s);
  }
  return Bytes(s);
}

uint8_t* BlockCache::Prepare(int64_t block) {
  (void)block;
  // A slot prepared but never filled is handed out again, so a short read costs no slot.
  if (pending_ == kNone) {
    if (!data_) {
      // Not zeroed: a block is only ever read after a read filled it.
      data_ = std::make_unique_for_overwrite<uint8_t[]>(capacity_ * kBlockSize);
      slots_.resize(capacity_);
    }
    if (!free_slots_.empty()) {
      pending_ = free_slots_.back();
      free_slots_.pop_back();
    } else if (used_ < capacity_) {
      pending_ = static_cast<uint32_t>(used_++);
    } else {
      // The least recently used block makes room.
      const uint32_t victim = oldest_;
      Drop(victim);
      // Drop has just pushed the victim onto the empty free stack; left there, it would be handed
      // out twice.
      free_slots_.pop_back();
      pending_ = victim;
    }
  }
  return Bytes(pending_);
}

void BlockCache::Filled(int64_t block) {
  const uint32_t s = pending_;
  pending_ = kNone;
  Slot& slot = slots_[s];
  slot.block = block;
  where_[block] = s;
  PushNewest(s);
}

void BlockCache::Invalidate(int64_t offset, int64_t length) {
  if (length <= 0 || where_.empty()) return;
  const int64_t first = offset / static_cast<int64_t>(kBlockSize);
  // The last byte counts, not the end: offset 4000 with length 200 ends at byte 4199, so blocks 0
  // and 1 are dropped.
  const int64_t last = (offset + length - 1) / static_cast<int64_t>(kBlockSize);
  if (last - first >= static_cast<int64_t>(where_.size())) {
    // A long range: look at the cached blocks instead of the range.
    for (size_t s = 0; s < used_; ++s) {
      const int64_t b = slots_[s].block;
      if (b >= first && b <= last) Drop(static_cast<uint32_t>(s));
    }
    return;
  }
  for (int64_t b = first; b <= last; ++b) {
    auto it = where_.find(b);
    if (it != where_.end()) Drop(it->second);
  }
}

void BlockCache::Clear() {
  if (where_.empty()) return;
  for (size_t s = 0; s < used_; ++s) Drop(static_cast<uint32_t>(s));
}

}  // namespace zantoria
