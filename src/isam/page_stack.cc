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

namespace zantoria {

bool Engine::WritePageImage(IsamFile* f, int k, int32_t page, const Page& p) {
  size_t used = PackPage(p, f->desc[k].key_length, pack_buf_.data());
  return DosWrite(f->index, SlotOffset(f, k, page), pack_buf_.data(), used);
}

bool Engine::WriteBack(int node) {
  PageNode& n = pages_.node(node);
  IsamFile* f = n.owner;
  // Write-ahead: the journal holding this page's before-image reaches the
  // disk before the page does.
  if (n.journalled && f->journalled && !f->shared) {
    if (!JournalFlush(f)) return false;
  }
  if (!WritePageImage(f, n.key, n.page, n.buf)) return false;
  n.dirty = false;
  return true;
}

bool Engine::PageIsFree(IsamFile* f, int k, int32_t page) {
  if (f->desc[k].free_map_valid) return f->desc[k].free_map[static_cast<size_t>(page)];
  // A free list that cannot be walked is reported when a page is taken
  // from it; reading the tree goes on without the check.
  bool ok = ok_;
  int16_t error = error_;
  uint16_t dos_error = dos_error_, dos_function = dos_function_;
  if (BuildFreeMap(f, k)) return f->desc[k].free_map[static_cast<size_t>(page)];
  ok_ = ok;
  error_ = error;
  dos_error_ = dos_error;
  dos_function_ = dos_function;
  return false;
}

int Engine::GetPage(IsamFile* f, int k, int32_t page) {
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
  n.owner = nullptr;
  n.dirty = false;
  n.journalled = false;
  size_t size = static_cast<size_t>(f->desc[k].size);
  if (!DosReadExactly(f->index, SlotOffset(f, k, page), pack_buf_.data(), size)) return -1;
  ++page_reads_;
  if (!UnpackPage(pack_buf_.data(), f->desc[k].key_length, &n.buf)) {
    Fail(isam_error::kShortRead);
    return -1;
  }
  n.owner = f;
  n.key = k;
  n.page = page;
  pages_.Touch(i);
  return i;
}

int Engine::NewPage(IsamFile* f, int k, int32_t* page) {
  int i = pages_.lru();
  PageNode& n = pages_.node(i);
  if (n.owner != nullptr && n.dirty && !WriteBack(i)) return -1;
  n.owner = nullptr;
  n.dirty = false;
  n.journalled = false;
  if (!BuildFreeMap(f, k)) return -1;
  int32_t link = kNoLink;
  if (!AllocSlot(f, k, page, &link)) return -1;
  if (f->op.active) {
    bool reused = f->desc[k].from_free_list;
    bool ok = f->op.header_written ? (!reused || JournalExtraLink(f, k, *page, link))
                                   : JournalHeader(f, reused ? link : kNoLink);
    if (!ok) return -1;
  }
  n.owner = f;
  n.key = k;
  n.page = *page;
  n.buf.count = 0;
  n.buf.left = 0;
  pages_.Touch(i);
  return i;
}

bool Engine::FreePage(int node) {
  PageNode& n = pages_.node(node);
  IsamFile* f = n.owner;
  if (n.journalled && f->journalled && !f->shared && !JournalFlush(f)) return false;
  if (!BuildFreeMap(f, n.key)) return false;
  if (!ReleaseSlot(f, n.key, n.page)) return false;
  n.owner = nullptr;
  n.page = 0;
  n.dirty = false;
  n.journalled = false;
  pages_.Reorder();
  return true;
}

bool Engine::FlushFilePages(IsamFile* f, bool discard) {
  bool ok = true;
  for (int i = 0; i < pages_.size() && ok; ++i) {
    PageNode& n = pages_.node(i);
    if (n.owner != f) continue;
    if (n.dirty) ok = WriteBack(i);
    if (ok && discard) {
      n.owner = nullptr;
      n.journalled = false;
    }
  }
  if (discard) pages_.Reorder();
  return ok;
}

bool Engine::FlushFile(IsamFile* f, bool discard) {
  if (!FlushFilePages(f, discard)) return false;
  for (int k = 1; k <= f->num_keys; ++k) {
    if (f->desc[k].header_dirty && !WriteKeyHeader(f, k)) return false;
  }
  return true;
}

void Engine::DropFilePages(IsamFile* f) {
  for (int i = 0; i < pages_.size(); ++i) {
    PageNode& n = pages_.node(i);
    if (n.owner != f) continue;
    n.owner = nullptr;
    n.dirty = false;
    n.journalled = false;
  }
  pages_.Reorder();
}

void Engine::DropKeyPages(IsamFile* f, int k) {
  for (int i = 0; i < pages_.size(); ++i) {
    PageNode& n = pages_.node(i);
    if (n.owner != f || n.key != k) continue;
    n.owner = nullptr;
    n.dirty = false;
    n.journalled = false;
  }
  pages_.Reorder();
}

}  // namespace zantoria
