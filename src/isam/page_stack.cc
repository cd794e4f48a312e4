// The page stack: least-recently-used page buffers, with write-back of
// changed pages and the write-ahead rule for journalled ones.
#include "isam/page_stack.h"

#include <cstring>

#include "isam/engine.h"

namespace zantoria {

void PageStack::Init(int n) {
  nodes_.assign(static_cast<size_t>(n), PageNode{});
  order_.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    nodes_[i].newer = (i + 1) % n;
    nodes_[i].older = (i + n - 1) % n;
  }
  lru_ = 0;
}

void PageStack::Release() {
  nodes_.clear();
  nodes_.shrink_to_fit();
  order_.clear();
  order_.shrink_to_fit();
  lru_ = 0;
}

int PageStack::Find(const IsamFile* owner, int key, int32_t page) const {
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

void PageStack::Reorder() {
  int n = size();
  int i = lru_;
  for (int step = 0; step < n; ++step) {
    order_[step] = i;
    i = nodes_[i].newer;
  }
  for (int step = 0; step < n; ++step) {
    if (nodes_[order_[step]].owner != nullptr) Touch(order_[step]);
  }
}

void PageStack::ClearJournalledMarks() {
  for (PageNode& node : nodes_) node.journalled = false;
}

}  // namespace zantoria
