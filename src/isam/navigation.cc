// Key navigation: the search shared by FindKey, SearchKey and the
// re-positioning of NextKey, and the in-order step of NextKey
// (docs/index-file.md, "Cursors").
#include "isam/engine_impl.h"

namespace zantoria {
namespace {

std::string_view Cut(std::string_view s) { return s.size() > kMaxKeyLength ? s.substr(0, kMaxKeyLength) : s; }

}  // namespace

// Walks from the root towards a leaf, recording page and entry index per level in path[1..depth].
// On a match the cursor stands on the entry and *ref receives its reference. Otherwise it stands
// on the last entry below (s, *ref), or at depth 0 when there is none, so that one NextStep yields
// the first entry above.
bool EngineImpl::Search(IsamFile* f, int k, std::string_view s, int32_t* ref, bool* found) {
  KeyDescriptor& d = f->desc[k];
  Cursor& c = d.cursor;
  const bool dups = d.duplicates != 0;
  // Stays false until the walk is complete, so a failed page read never leaves a half-built path
  // marked usable.
  c.valid = false;
  *found = false;
  c.depth = 0;
  int32_t page = d.root;
  while (page != 0 && !*found) {
    // A path deeper than the cursor can hold is a damaged (or cyclic) tree.
    if (c.depth == kMaxTreeDepth) return Fail(isam_error::kShortRead);
    c.depth += 1;
    c.path[c.depth].page = page;
    int node = GetPage(f, k, page);
    if (node < 0) return false;
    const Page& p = Buf(node);
    int lo = 1, hi = p.count, m = 0;
    while (hi >= lo) {
      m = static_cast<int>(static_cast<unsigned>(lo + hi) / 2);
      int cmp = CompareEntry(s, *ref, p.e[m], dups);
      if (cmp <= 0) hi = m - 1;
      if (cmp >= 0) lo = m + 1;
    }
    // A match moves both bounds past m, leaving lo - hi at 2; a search that runs out leaves 1,
    // with hi on the last smaller entry.
    if (lo - hi == 2) {
      *found = true;
      *ref = p.e[m].ref;
      hi = m;
    } else {
      page = p.ChildBefore(hi + 1);
    }
    c.path[c.depth].index = static_cast<uint8_t>(hi);
  }
  // A level with index 0 has no smaller entry on its page, so the predecessor is found further up.
  if (!*found) {
    while (c.depth > 0 && c.path[c.depth].index == 0) c.depth -= 1;
  }
  c.valid = true;
  return true;
}

// Moves the cursor to the next entry in key order: down to the leftmost entry of the subtree after
// the current one, or, without such a subtree, up to the first level that has entries left. `ref`
// and `key_string` say where to resume when the cursor is not valid, and receive the new entry on
// success.
bool EngineImpl::NextStep(IsamFile* f, int k, int32_t& ref, std::string& key_string) {
  KeyDescriptor& d = f->desc[k];
  Cursor& c = d.cursor;
  if (!c.valid) {
    int32_t r = ref;
    bool found = false;
    if (!Search(f, k, Cut(key_string), &r, &found)) return false;
  }
  // The path is changed step by step below; an early return leaves it invalid, to be searched for
  // again.
  c.valid = false;
  int32_t next;
  if (c.depth == 0) {
    next = d.root;
  } else {
    int node = GetPage(f, k, c.path[c.depth].page);
    if (node < 0) return false;
    const Page& p = Buf(node);
    int index = c.path[c.depth].index;
    // ChildBefore(index + 1) reads e[index], which must lie within the page's count.
    if (index > p.count) return Fail(isam_error::kShortRead);
    next = p.ChildBefore(index + 1);
  }
  while (next != 0) {
    if (c.depth == kMaxTreeDepth) return Fail(isam_error::kShortRead);
    c.depth += 1;
    c.path[c.depth].page = next;
    // Index 0 means before the page's first entry; the increment further down then selects entry
    // 1.
    c.path[c.depth].index = 0;
    int node = GetPage(f, k, next);
    if (node < 0) return false;
    next = Buf(node).left;
  }
  if (c.depth > 0) {
    int node = GetPage(f, k, c.path[c.depth].page);
    if (node < 0) return false;
    // A used-up page hands over to its parent, whose index still names the entry to the left of
    // that child, so the parent's next entry follows. Level 1 is kept for the end test below.
    while (c.depth > 1 && c.path[c.depth].index >= Buf(node).count) {
      c.depth -= 1;
      node = GetPage(f, k, c.path[c.depth].page);
      if (node < 0) return false;
    }
    const Page& p = Buf(node);
    if (c.path[c.depth].index < p.count) {
      c.path[c.depth].index += 1;
      const PageEntry& e = p.e[c.path[c.depth].index];
      ref = e.ref;
      key_string.assign(reinterpret_cast<const char*>(e.key), e.len);
    } else {
      c.depth = 0;
    }
  }
  c.valid = true;
  // Reached after the last entry and for an empty tree. The cursor stays valid at depth 0, so
  // another NextKey starts again at the first entry.
  if (c.depth == 0) return Fail(isam_error::kEndOfKey);
  return true;
}

void EngineImpl::ResetKeyCursor(IsamFile* f, int key) {
  // The key number shares one word with the check flags, so only its low byte is passed.
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckKey | kCheckSync | (key & 0xFF)));
  if (scope.entered()) {
    f->desc[key].cursor.depth = 0;
    f->desc[key].cursor.valid = true;
  }
}

void EngineImpl::ForgetKeyCursor(IsamFile* f, int key) {
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckKey | (key & 0xFF)));
  if (scope.entered()) {
    // Any depth but 0 (which NextKey takes for "before the first entry"):
    // the cursor is found again from the caller's entry.
    Cursor& c = f->desc[key].cursor;
    c.depth = 1;
    c.valid = false;
  }
}

// Stamps the copy with the file's change counter, by which RestoreKeyCursor tells whether the path
// still fits the pages. A closed handle or a key outside 1..num_keys yields a default Cursor.
Cursor EngineImpl::SaveKeyCursor(const IsamFile* f, int key) const {
  if (!IsHandleOpen(f) || key < 1 || key > f->num_keys) return Cursor{};
  Cursor c = f->desc[key].cursor;
  c.saved_at = f->changes_applied;
  return c;
}

void EngineImpl::RestoreKeyCursor(IsamFile* f, int key, const Cursor& cursor) {
  if (!IsHandleOpen(f) || key < 1 || key > f->num_keys) return;
  Cursor& c = f->desc[key].cursor;
  c = cursor;
  // The pages the copy points into may have changed since.
  if (cursor.saved_at != f->changes_applied) c.valid = false;
}

// Reads the count kept in the key descriptor without walking the tree; returns 0 when the scope is
// not entered.
int32_t EngineImpl::CountKeyEntries(IsamFile* f, int key) {
  int32_t n = 0;
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckKey | kCheckSync | (key & 0xFF)));
  if (scope.entered()) n = f->desc[key].entries;
  return n;
}

void EngineImpl::NextKey(IsamFile* f, int key, int32_t& ref, std::string& key_string) {
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckKey | kCheckSync | (key & 0xFF)));
  if (scope.entered()) {
    Cursor& c = f->desc[key].cursor;
    if (c.depth == 0) c.valid = true;
    int32_t r = ref;
    // The step works on copies, so the caller's reference and key string stay unchanged on an
    // error or at the end of the key.
    scratch_key_.assign(key_string);
    if (NextStep(f, key, r, scratch_key_)) {
      ref = r;
      key_string.assign(scratch_key_);
    }
  }
}

void EngineImpl::FindKey(IsamFile* f, int key, int32_t& ref, std::string_view key_string) {
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckKey | kCheckSync | (key & 0xFF)));
  if (scope.entered()) {
    std::string_view s = Cut(key_string);
    // With duplicates, reference 0 sorts before positive ones: for entries ("AB", 5) and ("AB", 9)
    // the search stops just before 5, and the step below lands on it.
    int32_t r = 0;
    bool found = false;
    if (Search(f, key, s, &r, &found)) {
      if (found) {
        ref = r;
      } else if (f->desc[key].duplicates) {
        Reset();
        if (NextStep(f, key, r, scratch_key_)) {
          if (scratch_key_ == s) {
            ref = r;
          } else {
            Fail(isam_error::kKeyNotFound);
          }
        }
      } else {
        Fail(isam_error::kKeyNotFound);
      }
    }
    // Codes 10200 to 10299, or no code at all, become kKeyNotFound; other errors reach the caller
    // unchanged.
    if (!ok_ && (error_ == 0 || (error_ >= 10200 && error_ <= 10299))) Replace(isam_error::kKeyNotFound);
  }
}

// Finds the first entry at or after the key string. With keys B, D and F, searching C returns D,
// while G runs off the end and reports kNoKeyAtOrAfter.
void EngineImpl::SearchKey(IsamFile* f, int key, int32_t& ref, std::string& key_string) {
  OperationScope scope(*this, f, static_cast<uint16_t>(kCheckKey | kCheckSync | (key & 0xFF)));
  if (scope.entered()) {
    if (key_string.size() > kMaxKeyLength) key_string.resize(kMaxKeyLength);
    int32_t r = 0;
    bool found = false;
    if (Search(f, key, key_string, &r, &found)) {
      if (found) {
        ref = r;
      } else {
        Reset();
        scratch_key_ = key_string;
        if (NextStep(f, key, r, scratch_key_)) {
          ref = r;
          key_string.assign(scratch_key_);
        }
      }
    }
    if (!ok_ && (error_ == 0 || (error_ >= 10200 && error_ <= 10299))) Replace(isam_error::kNoKeyAtOrAfter);
  }
}

}  // namespace zantoria
