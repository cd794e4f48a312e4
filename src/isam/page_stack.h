// The page stack: the engine's fixed set of index page buffers, shared by
// every open file and key, kept as a circular least-recently-used list.
//
// This class only keeps the list and the buffers; reading and writing the
// pages is the engine's business (it knows the files). Buffers are
// allocated once by Init and never per operation.
#ifndef ZANTORIA_ISAM_PAGE_STACK_H_
#define ZANTORIA_ISAM_PAGE_STACK_H_

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "isam/page.h"

namespace zantoria {

struct IsamFile;

// Heap cost of one buffer with its node, as the format's memory planning
// counts it (2746-byte buffer + 25-byte node).
constexpr size_t kPageNodeCost = 2746 + 25;
constexpr int kMinPageNodes = 8;

struct PageNode {
  int newer = 0;              // index of the neighbour towards the MRU end
  int older = 0;              // index of the neighbour towards the LRU end
  IsamFile* owner = nullptr;  // nullptr when the buffer is free
  int32_t page = 0;
  int key = 0;
  bool dirty = false;
  bool journalled = false;  // before-image is in the journal, not yet flushed
  bool listed = false;      // on the stack's list of marked nodes
};

class PageStack {
 public:
  // Allocates `n` zeroed buffers, all free. REQUIRES: n >= 1.
  void Init(int n);
  void Release();
  int size() const { return static_cast<int>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }

  PageNode& node(int i) { return nodes_[i]; }
  const PageNode& node(int i) const { return nodes_[i]; }
  // Node i's page buffer. The buffers lie apart from the nodes, so that
  // looking up and reordering the nodes of a large stack stays within a
  // small, cache-friendly array.
  Page& buf(int i) { return bufs_[i]; }
  const Page& buf(int i) const { return bufs_[i]; }
  int lru() const { return lru_; }
  // The circle runs from the LRU node through newer links to the MRU node,
  // whose newer link wraps round to the LRU node again.
  int mru() const { return nodes_[lru_].older; }

  // The node holding (owner, key, page); -1 when not cached. Small stacks
  // are searched from the most recently used end; large ones (more than
  // kLinearLimit nodes) through a hash of the owned nodes.
  int Find(const IsamFile* owner, int key, int32_t page) const;
  // Gives node i to (owner, key, page), or takes it back (free, clean).
  void Assign(int i, IsamFile* owner, int key, int32_t page);
  void Unassign(int i);
  // Makes node i the most recently used.
  void Touch(int i);
  // Visits the nodes from least to most recently used and touches every
  // owned one, so that free nodes gather at the least recently used end.
  void Reorder();
  // Marks node i changed (to be written back) or journalled (its
  // before-image waits in the journal), and lists it, so that the nodes
  // to write back or unmark are found without visiting every buffer: a
  // large stack (a tool's) has thousands, a commit touches a few.
  void MarkDirty(int i) {
    nodes_[i].dirty = true;
    List(i);
  }
  void MarkJournalled(int i) {
    nodes_[i].journalled = true;
    List(i);
  }
  // Unmarks the journalled nodes of `owner` (its journal is on disk, or
  // emptied).
  void ClearJournalledMarks(const IsamFile* owner);
  // The nodes marked since they were last found unmarked: every dirty or
  // journalled node is among them (some may be neither any more).
  const std::vector<int>& marked() const { return marked_; }
  // Drops the listed nodes that are neither dirty nor journalled.
  void PruneMarked();

 private:
  static constexpr int kLinearLimit = 16;
  size_t Bucket(const IsamFile* owner, int key, int32_t page) const;
  void Unhash(int i);
  void List(int i) {
    if (!nodes_[i].listed) {
      nodes_[i].listed = true;
      marked_.push_back(i);
    }
  }

  std::vector<PageNode> nodes_;
  // The buffers come zeroed from calloc (all-zero bytes are an empty Page):
  // a large stack's memory is then the kernel's untouched zero pages until a
  // buffer is first used, so a short run does not pay for the whole stack.
  struct FreeBuffers {
    void operator()(Page* p) const { std::free(p); }
  };
  std::unique_ptr<Page[], FreeBuffers> bufs_;
  std::vector<int> order_;    // scratch for Reorder, sized once
  std::vector<int> marked_;   // see marked()
  std::vector<int> buckets_;  // first node of each hash chain, -1 empty
  std::vector<int> chain_;    // next node in the same chain
  size_t mask_ = 0;
  int lru_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_PAGE_STACK_H_
