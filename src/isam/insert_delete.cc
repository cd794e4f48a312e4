// Key insertion and deletion: B-tree pages of 31 to 62 entries (the root 1
// to 62). A full page first passes entries to a sibling (rotation) and
// splits only when the sibling is full; a page that falls to 30 entries
// borrows from a sibling or is merged with it (docs/index-file.md).
//
// Pages are addressed by number and fetched from the page stack again
// after every call that may load other pages, so that a buffer reused by
// the least-recently-used rule is never written through a stale reference.
#include <algorithm>

#include "isam/engine_impl.h"

namespace zantoria {

struct EngineImpl::KeyOp {
  IsamFile* f = nullptr;
  int k = 0;
  bool dups = false;
  std::string_view key;
  int32_t ref = 0;
  bool pending = false;  // `entry` still has to be placed one level up
  PageEntry entry;
  bool success = true;     // false: entry exists (add) / absent (delete)
  bool underflow = false;  // the page just changed has 30 or fewer entries
};

namespace {

constexpr int kUnderflowAt = kMinPageEntries - 1;  // 30

// Binary search of `p` for (key, ref). Returns true when the last
// comparison was equal; then *m is the entry. *hi is the index of the last
// entry below the key (0: none).
bool FindInPage(const Page& p, std::string_view key, int32_t ref, bool dups, int* hi_out, int* m_out) {
  int lo = 1, hi = p.count, m = 0;
  while (hi >= lo) {
    m = static_cast<int>(static_cast<unsigned>(lo + hi) / 2);
    int c = CompareEntry(key, ref, p.e[m], dups);
    if (c <= 0) hi = m - 1;
    if (c >= 0) lo = m + 1;
  }
  *m_out = m;
  if (lo - hi == 2) {
    *hi_out = m;
    return true;
  }
  *hi_out = hi;
  return false;
}

void CopyKey(PageEntry& to, const PageEntry& from) {
  to.ref = from.ref;
  to.len = from.len;
  std::memcpy(to.key, from.key, sizeof to.key);
}

}  // namespace

bool EngineImpl::BeginKeyOp(KeyOp& op, IsamFile* f, int key, int32_t ref, std::string_view key_string) {
  op.f = f;
  op.k = key;
  op.dups = f->desc[key].duplicates != 0;
  op.key = key_string.size() > kMaxKeyLength ? key_string.substr(0, kMaxKeyLength) : key_string;
  op.ref = ref;
  if (!MarkModified(f)) return false;
  if (f->journalled) BeginJournalOp(f, key);
  f->desc[key].cursor.valid = false;
  op.success = true;
  return true;
}

void EngineImpl::AddKey(IsamFile* f, int key, int32_t ref, std::string_view key_string) {
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckWrite | kCheckKey | kCheckExclusive | (key & 0xFF)));
  if (!scope.entered()) return;
  std::string_view s = key_string.size() > kMaxKeyLength ? key_string.substr(0, kMaxKeyLength) : key_string;
  if (static_cast<int>(s.size()) > f->desc[key].key_length) {
    Fail(isam_error::kKeyTooLong);
    return;
  }
  KeyOp op;
  if (!BeginKeyOp(op, f, key, ref, s)) {
    return;
  }
  KeyDescriptor& d = f->desc[key];
  bool ok = Insert(op, d.root, -1, 0, 1);
  if (ok && op.pending) {
    // The tree grows by a new root above the old one.
    int32_t page = 0;
    int node = NewPage(f, key, &page);
    ok = node >= 0;
    if (ok) {
      Page& p = Buf(node);
      p.count = 1;
      p.left = d.root;
      p.e[1] = op.entry;
      MarkDirty(node);
      d.root = page;
      d.header_dirty = true;
      op.pending = false;
    }
  }
  EndKeyOp(op, ok, +1, isam_error::kEntryExists, isam_error::kAddKeyUndone);
}

void EngineImpl::DeleteKey(IsamFile* f, int key, int32_t ref, std::string_view key_string) {
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckWrite | kCheckKey | kCheckExclusive | (key & 0xFF)));
  if (!scope.entered()) return;
  KeyOp op;
  if (!BeginKeyOp(op, f, key, ref, key_string)) {
    return;
  }
  KeyDescriptor& d = f->desc[key];
  bool ok = Remove(op, d.root, 1);
  if (ok && d.root != 0) {
    int node = GetPage(f, key, d.root);
    ok = node >= 0;
    if (ok && Buf(node).count == 0) {
      // The root emptied: its only child becomes the root.
      d.root = Buf(node).left;
      d.header_dirty = true;
      ok = FreePage(node);
    }
  }
  EndKeyOp(op, ok, -1, isam_error::kEntryNotFound, isam_error::kDeleteKeyUndone);
}

void EngineImpl::EndKeyOp(KeyOp& op, bool ok, int delta, int16_t absent_code, int16_t undone_code) {
  IsamFile* f = op.f;
  KeyDescriptor& d = f->desc[op.k];
  if (f->journalled) {
    if (ok) ok = JournalHeader(f, kNoLink);
    // In a group the pages and headers stay in the cache until the group
    // ends (or a page is written back early), with one sync of the journal
    // before them.
    const bool now = !f->scope.group;
    if (ok && now) ok = JournalFlush(f);
    if (ok && op.success) {
      d.entries += delta;
      d.header_dirty = true;
    }
    if (ok && now) ok = FlushFile(f, false);
    // Synced before the journal is cut; in a group, when the group ends.
    if (ok && now) ok = DosFlush(f->index, f->shared);
    // A journal that cannot be emptied would undo this operation at the
    // next open: undo it now, so that the caller's view and the file agree.
    if (ok) ok = CommitOp(f, undone_code);
    if (!ok) UndoFailedOp(f, undone_code);
    EndJournalOp(f);
  } else if (ok && op.success) {
    d.entries += delta;
    d.header_dirty = true;
  }
  if (ok && ok_ && !op.success) Fail(absent_code);
}

bool EngineImpl::Insert(KeyOp& op, int32_t page, int index_in_parent, int32_t parent, int depth) {
  if (page == 0) {
    op.entry = PageEntry{};
    op.entry.ref = op.ref;
    op.entry.child = 0;
    op.entry.SetKey(op.key);
    op.pending = true;
    return true;
  }
  if (depth > kMaxTreeDepth) return Fail(isam_error::kShortRead);
  int node = GetPage(op.f, op.k, page);
  if (node < 0) return false;
  int hi = 0, m = 0;
  if (FindInPage(Buf(node), op.key, op.ref, op.dups, &hi, &m)) {
    op.success = false;
    op.pending = false;
    return true;
  }
  int32_t child = Buf(node).ChildBefore(hi + 1);
  if (!Insert(op, child, hi, page, depth + 1)) return false;
  if (op.pending) return Place(op, page, hi, index_in_parent, parent);
  return true;
}

bool EngineImpl::Place(KeyOp& op, int32_t page, int h, int index_in_parent, int32_t parent) {
  int node = GetPage(op.f, op.k, page);
  if (node < 0 || !JournalPage(op.f, node)) return false;
  {
    Page& p = Buf(node);
    if (p.count < kMaxPageEntries) {
      for (int j = p.count; j > h; --j) p.e[j + 1] = p.e[j];
      p.e[h + 1] = op.entry;
      p.count += 1;
      MarkDirty(node);
      op.pending = false;
      return true;
    }
  }
  bool rotated = false;
  if (!Rotate(op, page, h, index_in_parent, parent, &rotated)) return false;
  if (rotated) {
    op.pending = false;
    return true;
  }
  // Split: entries 1-31 stay, 32 goes up, 33-63 move to a new page.
  int32_t new_page = 0;
  int nnode = NewPage(op.f, op.k, &new_page);
  if (nnode < 0) return false;
  node = GetPage(op.f, op.k, page);
  if (node < 0) return false;
  Page& x = Buf(node);
  Page& n = Buf(nnode);
  for (int j = x.count; j > h; --j) x.e[j + 1] = x.e[j];
  x.e[h + 1] = op.entry;
  n.left = x.e[kMinPageEntries + 1].child;
  for (int j = 1; j <= kMinPageEntries; ++j) n.e[j] = x.e[kMinPageEntries + 1 + j];
  n.count = kMinPageEntries;
  op.entry = x.e[kMinPageEntries + 1];
  op.entry.child = new_page;
  x.count = kMinPageEntries;
  MarkDirty(node);
  MarkDirty(nnode);
  return true;
}

bool EngineImpl::Rotate(KeyOp& op, int32_t page, int h, int index_in_parent, int32_t parent, bool* done) {
  *done = false;
  if (index_in_parent < 0) return true;  // the root has no sibling
  const int i = index_in_parent;
  int pnode = GetPage(op.f, op.k, parent);
  if (pnode < 0) return false;
  const Page& pa = Buf(pnode);
  const bool x_is_left = i < pa.count;
  const int sep = x_is_left ? i + 1 : i;
  const int32_t sibling = x_is_left ? pa.e[i + 1].child : pa.ChildBefore(i);
  int snode = GetPage(op.f, op.k, sibling);
  if (snode < 0) return false;
  if (Buf(snode).count >= kMaxPageEntries) return true;  // split instead
  if (!JournalPage(op.f, pnode) || !JournalPage(op.f, snode)) return false;
  int xnode = GetPage(op.f, op.k, page);
  if (xnode < 0) return false;
  Page& x = Buf(xnode);
  Page& s = Buf(snode);
  Page& p = Buf(pnode);
  // X with the pending entry in place: 63 entries.
  for (int j = x.count; j > h; --j) x.e[j + 1] = x.e[j];
  x.e[h + 1] = op.entry;
  x.count += 1;
  Page& left = x_is_left ? x : s;
  Page& right = x_is_left ? s : x;
  const int32_t right_page = x_is_left ? sibling : page;
  // All entries of both pages and the separator, in key order.
  int t = 0;
  for (int j = 1; j <= left.count; ++j) run_[t++] = left.e[j];
  run_[t] = p.e[sep];
  run_[t++].child = right.left;
  for (int j = 1; j <= right.count; ++j) run_[t++] = right.e[j];
  const int n = s.count;             // sibling's count before
  const int big = (n + 63 + 1) / 2;  // the full page's share
  const int small = (n + 63) / 2;
  const int nl = x_is_left ? big : small;
  const int nr = t - 1 - nl;
  for (int j = 1; j <= nl; ++j) left.e[j] = run_[j - 1];
  left.count = static_cast<uint16_t>(nl);
  const PageEntry& mid = run_[nl];
  right.left = mid.child;
  CopyKey(p.e[sep], mid);
  p.e[sep].child = right_page;
  for (int j = 1; j <= nr; ++j) right.e[j] = run_[nl + j];
  right.count = static_cast<uint16_t>(nr);
  MarkDirty(xnode);
  MarkDirty(snode);
  MarkDirty(pnode);
  *done = true;
  return true;
}

bool EngineImpl::Remove(KeyOp& op, int32_t page, int depth) {
  if (page == 0) {
    op.success = false;
    return true;
  }
  if (depth > kMaxTreeDepth) return Fail(isam_error::kShortRead);
  int node = GetPage(op.f, op.k, page);
  if (node < 0) return false;
  int hi = 0, m = 0;
  if (!FindInPage(Buf(node), op.key, op.ref, op.dups, &hi, &m)) {
    if (!Remove(op, Buf(node).ChildBefore(hi + 1), depth + 1)) return false;
    if (op.underflow) return FixUnderflow(op, page, hi);
    return true;
  }
  int32_t left_child = Buf(node).ChildBefore(m);
  if (left_child == 0) {
    if (!JournalPage(op.f, node)) return false;
    Page& p = Buf(node);
    for (int j = m; j < p.count; ++j) p.e[j] = p.e[j + 1];
    p.count -= 1;
    MarkDirty(node);
    op.underflow = p.count <= kUnderflowAt;
    return true;
  }
  // An inner entry is replaced by its in-order predecessor.
  PageEntry pred;
  if (!RemovePredecessor(op, left_child, depth + 1, &pred)) return false;
  bool child_underflow = op.underflow;
  node = GetPage(op.f, op.k, page);
  if (node < 0 || !JournalPage(op.f, node)) return false;
  CopyKey(Buf(node).e[m], pred);
  MarkDirty(node);
  op.underflow = false;
  if (child_underflow) return FixUnderflow(op, page, m - 1);
  return true;
}

bool EngineImpl::RemovePredecessor(KeyOp& op, int32_t page, int depth, PageEntry* out) {
  if (depth > kMaxTreeDepth) return Fail(isam_error::kShortRead);
  int node = GetPage(op.f, op.k, page);
  if (node < 0) return false;
  if (Buf(node).count == 0) return Fail(isam_error::kShortRead);  // damaged page
  int32_t last_child = Buf(node).e[Buf(node).count].child;
  if (last_child == 0) {
    if (!JournalPage(op.f, node)) return false;
    Page& p = Buf(node);
    *out = p.e[p.count];
    p.count -= 1;
    MarkDirty(node);
    op.underflow = p.count <= kUnderflowAt;
    return true;
  }
  if (!RemovePredecessor(op, last_child, depth + 1, out)) return false;
  if (!op.underflow) return true;
  node = GetPage(op.f, op.k, page);
  if (node < 0) return false;
  return FixUnderflow(op, page, Buf(node).count);
}

bool EngineImpl::FixUnderflow(KeyOp& op, int32_t parent, int i) {
  IsamFile* f = op.f;
  int pnode = GetPage(f, op.k, parent);
  if (pnode < 0) return false;
  const bool c_is_last = i >= Buf(pnode).count;
  const int32_t child = Buf(pnode).ChildBefore(i + 1);
  const int32_t sibling = c_is_last ? Buf(pnode).ChildBefore(i) : Buf(pnode).e[i + 1].child;
  int cnode = GetPage(f, op.k, child);
  if (cnode < 0) return false;
  int snode = GetPage(f, op.k, sibling);
  if (snode < 0) return false;
  pnode = GetPage(f, op.k, parent);
  if (pnode < 0) return false;
  if (!JournalPage(f, pnode) || !JournalPage(f, cnode) || !JournalPage(f, snode)) return false;
  Page& pa = Buf(pnode);
  Page& c = Buf(cnode);
  Page& s = Buf(snode);
  const int sc = s.count;
  const int cc = c.count;
  const int take = (sc - kUnderflowAt) / 2;
  MarkDirty(pnode);
  MarkDirty(cnode);
  MarkDirty(snode);
  if (!c_is_last) {
    const int sep = i + 1;
    if (take > 0) {
      // Borrow from the right: the separator and S's first take-1 entries.
      c.e[cc + 1] = pa.e[sep];
      c.e[cc + 1].child = s.left;
      for (int j = 1; j < take; ++j) c.e[cc + 1 + j] = s.e[j];
      c.count = static_cast<uint16_t>(cc + take);
      s.left = s.e[take].child;
      CopyKey(pa.e[sep], s.e[take]);
      for (int j = 1; j <= sc - take; ++j) s.e[j] = s.e[take + j];
      s.count = static_cast<uint16_t>(sc - take);
      op.underflow = false;
      return true;
    }
    // Merge S into C.
    c.e[cc + 1] = pa.e[sep];
    c.e[cc + 1].child = s.left;
    for (int j = 1; j <= sc; ++j) c.e[cc + 1 + j] = s.e[j];
    c.count = static_cast<uint16_t>(cc + 1 + sc);
    for (int j = sep; j < pa.count; ++j) pa.e[j] = pa.e[j + 1];
    pa.count -= 1;
    op.underflow = pa.count <= kUnderflowAt;
    return FreePage(snode);
  }
  const int sep = i;
  if (sc >= kMinPageEntries + 1) {
    // Borrow from the left: S's last take-1 entries and the separator.
    for (int j = cc; j >= 1; --j) c.e[j + take] = c.e[j];
    c.e[take] = pa.e[sep];
    c.e[take].child = c.left;
    for (int j = 1; j < take; ++j) c.e[j] = s.e[sc - take + 1 + j];
    c.left = s.e[sc - take + 1].child;
    CopyKey(pa.e[sep], s.e[sc - take + 1]);
    c.count = static_cast<uint16_t>(cc + take);
    s.count = static_cast<uint16_t>(sc - take);
    op.underflow = false;
    return true;
  }
  // Merge C into S.
  s.e[sc + 1] = pa.e[sep];
  s.e[sc + 1].child = c.left;
  for (int j = 1; j <= cc; ++j) s.e[sc + 1 + j] = c.e[j];
  s.count = static_cast<uint16_t>(sc + 1 + cc);
  pa.count -= 1;
  op.underflow = pa.count <= kUnderflowAt;
  return FreePage(cnode);
}

}  // namespace zantoria
