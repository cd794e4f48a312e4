// The page stack: least-recently-used page buffers, with write-back of
// changed pages and the write-ahead rule for journalled ones
// (docs/index-file.md, docs/control-file.md).
#include "isam/page_stack.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "isam/engine_impl.h"

namespace zantoria {

// Links n empty buffers into a ring, where lru_ marks the oldest and its older neighbour is the
// most recently used. Expects n to be at least 1.
void PageStack::Init(int n) {
  nodes_.assign(static_cast<size_t>(n), PageNode{});
  static_assert(std::is_trivially_destructible_v<Page>);
  // calloc runs no constructors; zeroed memory matches the default member values of Page, which
  // are all 0.
  bufs_.reset(static_cast<Page*>(std::calloc(static_cast<size_t>(n), sizeof(Page))));
  if (bufs_ == nullptr) throw std::bad_alloc();
  order_.assign(static_cast<size_t>(n), 0);
  marked_.clear();
  for (int i = 0; i < n; ++i) {
    nodes_[i].newer = (i + 1) % n;
    nodes_[i].older = (i + n - 1) % n;
  }
  lru_ = 0;
  buckets_.clear();
  chain_.clear();
  // Larger stacks get a hash table with a power-of-two size of at least 2n, so that mask_ can
  // replace a division: 100 buffers give 256 buckets and mask 255.
  if (n > kLinearLimit) {
    size_t b = 1;
    while (b < 2 * static_cast<size_t>(n)) b <<= 1;
    buckets_.assign(b, -1);
    chain_.assign(static_cast<size_t>(n), -1);
    mask_ = b - 1;
  }
}

size_t PageStack::Bucket(const IsamFile* owner, int key, int32_t page) const {
  uint64_t h = reinterpret_cast<uintptr_t>(owner) >> 4;
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(key);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(page);
  return static_cast<size_t>((h ^ (h >> 29)) & mask_);
}

// Takes node i out of its hash chain. Must run while owner, key and page still hold the old
// identity, because they select the bucket. Following links rather than nodes lets the chain's
// head be removed like any other member.
void PageStack::Unhash(int i) {
  PageNode& n = nodes_[i];
  if (buckets_.empty() || n.owner == nullptr) return;
  int* link = &buckets_[Bucket(n.owner, n.key, n.page)];
  while (*link != -1 && *link != i) link = &chain_[*link];
  if (*link == i) *link = chain_[i];
  chain_[i] = -1;
}

// Gives buffer i a new identity and clears its dirty and journalled marks, so changes worth
// keeping must be written back first. The `listed` flag and the entry in marked_ stay until
// PruneMarked. A null owner leaves the buffer free and out of the hash table.
void PageStack::Assign(int i, IsamFile* owner, int key, int32_t page) {
  Unhash(i);
  PageNode& n = nodes_[i];
  n.owner = owner;
  n.key = key;
  n.page = page;
  n.dirty = false;
  n.journalled = false;
  if (!buckets_.empty() && owner != nullptr) {
    size_t b = Bucket(owner, key, page);
    chain_[i] = buckets_[b];
    buckets_[b] = i;
  }
}

void PageStack::Unassign(int i) { Assign(i, nullptr, 0, 0); }

void PageStack::Release() {
  nodes_.clear();
  nodes_.shrink_to_fit();
  bufs_.reset();
  order_.clear();
  order_.shrink_to_fit();
  marked_.clear();
  marked_.shrink_to_fit();
  buckets_.clear();
  chain_.clear();
  lru_ = 0;
}

// Looks a page up through its hash chain, or in a small stack by walking the ring from the newest
// buffer to older ones. Returns -1 when absent and leaves the use order alone.
int PageStack::Find(const IsamFile* owner, int key, int32_t page) const {
  if (!buckets_.empty()) {
    for (int i = buckets_[Bucket(owner, key, page)]; i != -1; i = chain_[i]) {
      const PageNode& node = nodes_[i];
      if (node.owner == owner && node.page == page && node.key == key) return i;
    }
    return -1;
  }
  int n = size();
  int i = mru();
  for (int step = 0; step < n; ++step) {
    const PageNode& node = nodes_[i];
    if (node.owner == owner && node.page == page && node.key == key) return i;
    i = node.older;
  }
  return -1;
}

void PageStack::Touch(int i) {
  int m = mru();
  if (i == m) return;
  if (i == lru_) {
    // In a ring the oldest node becomes the newest by moving the marker alone: with order 0, 1, 2
    // and lru_ at 0, setting lru_ to 1 gives 1, 2, 0.
    lru_ = nodes_[i].newer;
    return;
  }
  // Unlink, then insert between the MRU and the LRU node.
  nodes_[nodes_[i].older].newer = nodes_[i].newer;
  nodes_[nodes_[i].newer].older = nodes_[i].older;
  nodes_[i].older = m;
  nodes_[i].newer = lru_;
  nodes_[m].newer = i;
  nodes_[lru_].older = i;
}

// Moves free buffers to the old end so that they are reused before a loaded page is evicted,
// keeping the loaded pages in their relative order. From oldest to newest, "A, free, B" becomes
// "free, A, B".
void PageStack::Reorder() {
  int n = size();
  int i = lru_;
  for (int step = 0; step < n; ++step) {
    // The order is copied first because Touch relinks the ring during the second pass.
    order_[step] = i;
    i = nodes_[i].newer;
  }
  for (int step = 0; step < n; ++step) {
    if (nodes_[order_[step]].owner != nullptr) Touch(order_[step]);
  }
}

void PageStack::ClearJournalledMarks(const IsamFile* owner) {
  for (const int i : marked_) {
    if (nodes_[i].owner == owner) nodes_[i].journalled = false;
  }
  PruneMarked();
}

// Compacts the list in place, keeping nodes that are dirty or journalled. Clearing `listed` along
// with removal keeps the flag in step with the list.
void PageStack::PruneMarked() {
  size_t kept = 0;
  for (const int i : marked_) {
    PageNode& n = nodes_[i];
    if (n.dirty || n.journalled) {
      marked_[kept++] = i;
    } else {
      n.listed = false;
    }
  }
  marked_.resize(kept);
}

}  // namespace zantoria

namespace zantoria {

// Writes just the used part of the page. pack_buf_ is shared with GetPage, so its contents do not
// outlive the call.
bool EngineImpl::WritePageImage(IsamFile* f, int k, int32_t page, const Page& p) {
  size_t used = PackPage(p, f->desc[k].key_length, pack_buf_.data());
  return DosWrite(f->index, SlotOffset(f, k, page), pack_buf_.data(), used);
}

bool EngineImpl::WriteBack(int node) {
  PageNode& n = pages_.node(node);
  IsamFile* f = n.owner;
  // Write-ahead: the journal holding this page's before-image reaches the
  // disk before the page does.
  if (n.journalled && f->journalled) {
    if (!JournalFlush(f)) return false;
  }
  if (!WritePageImage(f, n.key, n.page, pages_.buf(node))) return false;
  // Cleared only after the write succeeded; a failed page stays dirty and can be tried again.
  n.dirty = false;
  return true;
}

// Uses `page` as an index into the free map without checking it, so callers must test the range
// first, as GetPage does.
bool EngineImpl::PageIsFree(IsamFile* f, int k, int32_t page) {
  if (f->desc[k].free_map_valid) return f->desc[k].free_map[static_cast<size_t>(page)];
  // A free list that cannot be walked is reported when a page is taken
  // from it; reading the tree goes on without the check.
  bool ok = ok_;
  int16_t error = error_;
  uint16_t dos_error = dos_error_, dos_function = dos_function_;
  if (BuildFreeMap(f, k)) return f->desc[k].free_map[static_cast<size_t>(page)];
  // Puts back the error state from before the failed map build, so the caller sees no new error.
  ok_ = ok;
  error_ = error;
  dos_error_ = dos_error;
  dos_function_ = dos_function;
  return false;
}

// Returns the buffer number holding the page, reading it into the least recently used buffer if
// needed, or -1 with the failure recorded. A later call may reuse that buffer, so a Page reference
// should not be held across calls that load other pages.
int EngineImpl::GetPage(IsamFile* f, int k, int32_t page) {
  int i = pages_.Find(f, k, page);
  if (i >= 0) {
    pages_.Touch(i);
    return i;
  }
  if (page < 1 || page > f->desc[k].in_use) {
    Fail(isam_error::kShortRead);
    return -1;
  }
  if (PageIsFree(f, k, page)) {
    // A child pointer into the free list: the index is damaged.
    Fail(isam_error::kBadFreeLink);
    return -1;
  }
  i = pages_.lru();
  PageNode& n = pages_.node(i);
  if (n.owner != nullptr && n.dirty && !WriteBack(i)) return -1;
  // The old identity goes before the read: if reading or unpacking fails, the buffer is left free
  // instead of naming a page whose contents were overwritten.
  pages_.Unassign(i);
  size_t size = static_cast<size_t>(f->desc[k].size);
  if (!DosReadExactly(f->index, SlotOffset(f, k, page), pack_buf_.data(), size)) return -1;
  ++page_reads_;
  if (!UnpackPage(pack_buf_.data(), f->desc[k].key_length, &pages_.buf(i))) {
    Fail(isam_error::kShortRead);
    return -1;
  }
  pages_.Assign(i, f, k, page);
  pages_.Touch(i);
  return i;
}

// Takes a slot for a new page and returns its buffer as an empty leaf. A buffer is cleared first,
// so a failed write-back returns before any slot is taken. Assign leaves the page clean; marking
// it dirty is left to the caller.
int EngineImpl::NewPage(IsamFile* f, int k, int32_t* page) {
  int i = pages_.lru();
  PageNode& n = pages_.node(i);
  if (n.owner != nullptr && n.dirty && !WriteBack(i)) return -1;
  pages_.Unassign(i);
  if (!BuildFreeMap(f, k)) return -1;
  int32_t link = kNoLink;
  if (!AllocSlot(f, k, page, &link)) return -1;
  // While an operation is active the taken slot is journalled, along with whether it came from the
  // free list and the link it held.
  if (f->op.active && !JournalTakenSlot(f, k, *page, f->desc[k].from_free_list, link)) return -1;
  pages_.Assign(i, f, k, *page);
  pages_.buf(i).count = 0;
  pages_.buf(i).left = 0;
  pages_.Touch(i);
  return i;
}

// Releases the page's slot and drops its buffer without writing the contents, even if dirty. A
// journalled before-image is flushed before the slot is released, the same order WriteBack keeps.
bool EngineImpl::FreePage(int node) {
  PageNode& n = pages_.node(node);
  IsamFile* f = n.owner;
  if (n.journalled && f->journalled && !JournalFlush(f)) return false;
  if (!BuildFreeMap(f, n.key)) return false;
  if (!ReleaseSlot(f, n.key, n.page)) return false;
  pages_.Unassign(node);
  pages_.Reorder();
  return true;
}

// Writes the file's dirty pages, stopping at the first failure. With `discard` it scans the whole
// stack, since clean pages must be given up as well.
bool EngineImpl::FlushFilePages(IsamFile* f, bool discard) {
  bool ok = true;
  if (!discard) {
    // Only listed nodes can be dirty. A copy, since the journal's flush
    // before a write-back prunes the list.
    const std::vector<int> listed = pages_.marked();
    for (const int i : listed) {
      PageNode& n = pages_.node(i);
      if (n.owner == f && n.dirty && !(ok = WriteBack(i))) break;
    }
    pages_.PruneMarked();
    return ok;
  }
  for (int i = 0; i < pages_.size() && ok; ++i) {
    PageNode& n = pages_.node(i);
    if (n.owner != f) continue;
    if (n.dirty) ok = WriteBack(i);
    // A page whose write failed keeps its buffer, so its changes are not lost.
    if (ok && discard) pages_.Unassign(i);
  }
  if (discard) pages_.Reorder();
  return ok;
}

bool EngineImpl::FlushFile(IsamFile* f, bool discard) {
  // The records first, then the pages whose entries name them.
  if (!FlushGathered(f->data)) return false;
  if (!FlushFilePages(f, discard)) return false;
  // Changed key headers follow once the pages are written; a failure in an earlier stage leaves
  // them unwritten and still marked.
  for (int k = 1; k <= f->num_keys; ++k) {
    if (f->desc[k].header_dirty && !WriteKeyHeader(f, k)) return false;
  }
  return true;
}

// Forgets the file's buffered pages without writing them, so unsaved changes are lost;
// FlushFilePages with `discard` is the variant that saves them.
void EngineImpl::DropFilePages(IsamFile* f) {
  for (int i = 0; i < pages_.size(); ++i) {
    PageNode& n = pages_.node(i);
    if (n.owner == f) pages_.Unassign(i);
  }
  pages_.Reorder();
}

// Does the same for a single key, leaving the pages of the file's other keys buffered.
void EngineImpl::DropKeyPages(IsamFile* f, int k) {
  for (int i = 0; i < pages_.size(); ++i) {
    PageNode& n = pages_.node(i);
    if (n.owner == f && n.key == k) pages_.Unassign(i);
  }
  pages_.Reorder();
}

}  // namespace zantoria
