/*
 * Loads the data file, and the index file when there are keys, into memory and cross-checks the
 * stored headers against what walking the links finds. Findings become lines in the result; a
 * fault that would make later arithmetic or allocation meaningless ends the check early, while
 * lesser ones are noted and passed over. Each index key gets its own bitmap of pages, filled first
 * by the free-list walk and then by the recursive tree walk, so overlaps between the two show up.
 * The counts gathered on the way are compared with the header last.
 */
#include "isam/checker.h"

#include <functional>
#include <string_view>

#include "isam/isam_file.h"
#include "isam/page.h"

namespace zantoria {
namespace {

// Leaves the file's full contents in `out`, or a reason in `why`. The descriptor is closed on
// every path after a successful open. An empty file succeeds with an empty string, so callers test
// the length themselves.
bool ReadWhole(FileIo& io, const std::string& path, std::string* out, std::string* why) {
  int fd = io.Open(path, FileOpenMode{false, true});
  if (fd < 0) {
    *why = "cannot open " + path;
    return false;
  }
  int64_t size = io.Size(fd);
  if (size < 0) {
    io.Close(fd);
    *why = "cannot size " + path;
    return false;
  }
  out->assign(static_cast<size_t>(size), '\0');
  int64_t got = size > 0 ? io.PRead(fd, out->data(), out->size(), 0) : 0;
  io.Close(fd);
  // A failed read and a short one both differ from the size taken earlier, so a partial image is
  // never checked.
  if (got != size) {
    *why = "cannot read " + path;
    return false;
  }
  return true;
}

// Does no bounds check: callers compare the offset and field length with the string's size first.
const uint8_t* At(const std::string& s, int64_t offset) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}

// Walks a free list whose links sit at `link_at` in each slot, which starts
// at offset(slot). Marks the slots in `mark`; reports problems with `what`.
int32_t WalkFreeList(const std::string& bytes, int32_t head, int32_t in_use, int32_t count,
                     const std::function<int64_t(int32_t)>& offset, size_t link_at, std::vector<bool>* mark,
                     const std::string& what, std::vector<std::string>* problems) {
  int32_t n = 0;
  int32_t s = head;
  while (s != -1) {
    // Tested before the bitmap is indexed. Slot 0 holds the header, so a link of 0 is as bad as
    // one past in_use; only -1 ends the list.
    if (s < 1 || s > in_use) {
      problems->push_back(what + ": free-list link " + std::to_string(s) + " out of range 1.." +
                          std::to_string(in_use));
      break;
    }
    // Each pass marks a new slot or stops, so even a damaged list ends after at most in_use steps.
    if ((*mark)[static_cast<size_t>(s)]) {
      problems->push_back(what + ": free list runs into " + std::to_string(s) + " twice (a cycle)");
      break;
    }
    (*mark)[static_cast<size_t>(s)] = true;
    // Counted before its link is read, so a slot beyond the end of the file is still included in
    // the total.
    ++n;
    int64_t off = offset(s);
    if (off < 0 || static_cast<size_t>(off) + link_at + sizeof(int32_t) > bytes.size()) {
      problems->push_back(what + ": free slot " + std::to_string(s) + " lies beyond the end of the file");
      break;
    }
    s = GetI32(At(bytes, off + static_cast<int64_t>(link_at)));
  }
  // Also runs after a break, so a broken list usually yields a second line about the count.
  if (n != count) {
    problems->push_back(what + ": free list holds " + std::to_string(n) + " slots, header says " +
                        std::to_string(count));
  }
  return n;
}

// State of one key's tree walk, kept across the recursion: the bitmap catches pages reached again,
// and `last` carries the ordering check from one page to the next.
struct TreeWalk {
  const std::string& ix;
  int32_t row_size;
  int32_t key_offset;
  int key_length;
  int32_t page_size;
  int32_t in_use;
  bool dups;
  std::string what;
  std::vector<bool>* mark;  // pages on the free list or already visited
  std::vector<std::string>* problems;
  // Set by the first leaf reached, the leftmost; later leaves are compared with it. -1 means no
  // leaf was reached.
  int leaf_depth = -1;
  int32_t entries = 0;
  int32_t pages = 0;
  bool have_last = false;
  PageEntry last{};

  // Returns false when the walk must stop (page unreadable).
  bool Visit(int32_t p, int depth, bool is_root) {
    if (depth > kMaxTreeDepth) {
      problems->push_back(what + ": tree deeper than " + std::to_string(kMaxTreeDepth) + " levels at page " +
                          std::to_string(p));
      return false;
    }
    if (p < 1 || p > in_use) {
      problems->push_back(what + ": child page " + std::to_string(p) + " out of range 1.." +
                          std::to_string(in_use));
      return false;
    }
    if ((*mark)[static_cast<size_t>(p)]) {
      problems->push_back(what + ": page " + std::to_string(p) + " is on the free list or reached twice");
      return false;
    }
    (*mark)[static_cast<size_t>(p)] = true;
    // Row p of the index holds page p of every key side by side, and row 0 holds the key headers.
    // With rows of 1000 bytes and a key at offset 400, page 3 starts at 3400.
    int64_t off = int64_t{p} * row_size + key_offset;
    if (static_cast<size_t>(off) + static_cast<size_t>(page_size) > ix.size()) {
      problems->push_back(what + ": page " + std::to_string(p) + " lies beyond the end of the index file");
      return false;
    }
    Page local;
    if (!UnpackPage(At(ix, off), key_length, &local)) {
      problems->push_back(what + ": page " + std::to_string(p) + " has a bad count or key length");
      return false;
    }
    ++pages;
    int min = is_root ? 1 : kMinPageEntries;
    if (local.count < min || local.count > kMaxPageEntries) {
      problems->push_back(what + ": page " + std::to_string(p) + " holds " + std::to_string(local.count) +
                          " entries");
    }
    // Page 0 is never a valid child, so a zero leftmost child marks a leaf, and every entry must
    // then agree.
    bool leaf = local.left == 0;
    for (int i = 1; i <= local.count; ++i) {
      if ((local.e[i].child == 0) != leaf) {
        problems->push_back(what + ": page " + std::to_string(p) + " mixes leaf and inner child pointers");
        break;
      }
    }
    if (leaf) {
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) {
        problems->push_back(what + ": leaf " + std::to_string(p) + " at depth " + std::to_string(depth) +
                            ", others at " + std::to_string(leaf_depth));
      }
    }
    // In order: leftmost child, then each entry followed by its child.
    for (int i = 0; i <= local.count; ++i) {
      if (i > 0) {
        const PageEntry& e = local.e[i];
        // An entry equal to its predecessor is reported too, since the order must strictly rise.
        // The first entry of the tree has nothing to be compared with.
        if (have_last && CompareEntry(e.Key(), e.ref, last, dups) <= 0) {
          problems->push_back(what + ": entry \"" + std::string(e.Key()) + "\"/" + std::to_string(e.ref) +
                              " in page " + std::to_string(p) + " is out of order");
        }
        last = e;
        have_last = true;
        ++entries;
      }
      if (!leaf) {
        int32_t child = i == 0 ? local.left : local.e[i].child;
        // A failure below unwinds the whole walk, leaving the entry and page totals partial.
        if (!Visit(child, depth + 1, false)) return false;
      }
    }
    return true;
  }
};

}  // namespace

IsamCheckResult CheckIsamFile(FileIo& io, const std::string& data_path, const std::string& index_path) {
  IsamCheckResult r;
  std::string dat, why;
  if (!ReadWhole(io, data_path, &dat, &why)) {
    r.problems.push_back(why);
    return r;
  }
  if (dat.size() < static_cast<size_t>(kDataHeaderSize)) {
    r.problems.push_back("data file shorter than its header");
    return r;
  }
  int32_t head = GetI32(At(dat, kDataHeaderFreeHead));
  r.free_slots = GetI32(At(dat, kDataHeaderFreeCount));
  r.slots_in_use = GetI32(At(dat, kDataHeaderInUse));
  r.record_length = GetI32(At(dat, kDataHeaderRecordLength));
  int32_t num_keys = GetI32(At(dat, kDataHeaderKeys));
  if (static_cast<uint8_t>(dat[kDataHeaderModified]) != 0)
    r.problems.push_back("data file marked as not closed after a change");
  // Must precede the division by the record length further down.
  if (r.record_length < kMinRecordLength) {
    r.problems.push_back("record length " + std::to_string(r.record_length) + " below " +
                         std::to_string(kMinRecordLength));
    return r;
  }
  if (num_keys < 0 || num_keys > kMaxKeys) {
    r.problems.push_back("number of keys " + std::to_string(num_keys) + " outside 0..10");
    return r;
  }
  // A negative count would turn into a huge size when the bitmap is allocated.
  if (r.slots_in_use < 0 || r.free_slots < 0) {
    r.problems.push_back("negative slot counts in the data header");
    return r;
  }
  // One more than the slots in use, because slot 0 is the header: 10 slots of 100 bytes need 1100.
  int64_t need = (int64_t{r.slots_in_use} + 1) * r.record_length;
  if (static_cast<int64_t>(dat.size()) < need) {
    r.problems.push_back("data file holds " + std::to_string(static_cast<int64_t>(dat.size())) +
                         " bytes, slots in use need " + std::to_string(need));
  }
  // Keeps a damaged count from sizing the bitmap. A file of 550 bytes with 100-byte records lets
  // up to 6 slots through; a count of 7 or more ends the check here, index included.
  if (r.slots_in_use > static_cast<int64_t>(dat.size()) / r.record_length + 1) return r;  // reported above
  {
    std::vector<bool> mark(static_cast<size_t>(r.slots_in_use) + 1, false);
    int32_t s = r.record_length;
    WalkFreeList(
        dat, head, r.slots_in_use, r.free_slots, [s](int32_t slot) { return int64_t{s} * slot; }, kFreeSlotNext,
        &mark, "data file", &r.problems);
  }
  if (num_keys == 0) return r;

  std::string ix;
  if (!ReadWhole(io, index_path, &ix, &why)) {
    r.problems.push_back(why);
    return r;
  }
  // While the headers are read this is the current key's offset within a row; after the loop it is
  // the length of a whole row.
  int32_t row = 0;
  struct Hdr {
    int32_t free_head, free_count, in_use, size, root, entries;
    uint8_t dups;
    int32_t offset;
    int length;
  };
  std::vector<Hdr> hdrs;
  for (int k = 1; k <= num_keys; ++k) {
    if (static_cast<size_t>(row) + kKeyHeaderSize > ix.size()) {
      r.problems.push_back("index file too short for the header of key " + std::to_string(k));
      return r;
    }
    const uint8_t* h = At(ix, row);
    Hdr hd{GetI32(h + kKeyHeaderFreeHead),
           GetI32(h + kKeyHeaderFreeCount),
           GetI32(h + kKeyHeaderInUse),
           GetI32(h + kKeyHeaderPageSize),
           GetI32(h + kKeyHeaderRoot),
           GetI32(h + kKeyHeaderEntries),
           h[kKeyHeaderDuplicates],
           row,
           0};
    const std::optional<int> length = KeyLengthForPageSize(hd.size);
    if (!length) {
      r.problems.push_back("key " + std::to_string(k) + ": page size " + std::to_string(hd.size) +
                           " fits no whole key length");
      return r;
    }
    hd.length = *length;
    if (hd.length < 1 || hd.length > kMaxKeyLength) {
      r.problems.push_back("key " + std::to_string(k) + ": key length " + std::to_string(hd.length) +
                           " outside 1..35");
      return r;
    }
    row += hd.size;
    hdrs.push_back(hd);
  }
  // All keys share the rows, so the key with the most pages sets the file's length. Keys using 4
  // and 9 pages with 1000-byte rows need 10000 bytes.
  int32_t max_pages = 0;
  for (const Hdr& h : hdrs) max_pages = std::max(max_pages, h.in_use);
  int64_t ix_need = (int64_t{max_pages} + 1) * row;
  if (static_cast<int64_t>(ix.size()) < ix_need) {
    r.problems.push_back("index file holds " + std::to_string(static_cast<int64_t>(ix.size())) +
                         " bytes, pages in use need " + std::to_string(ix_need));
  }
  for (int k = 1; k <= num_keys; ++k) {
    const Hdr& h = hdrs[static_cast<size_t>(k - 1)];
    std::string what = "key " + std::to_string(k);
    IsamCheckResult::KeyInfo info;
    info.key_length = h.length;
    info.duplicates = h.dups != 0;
    if (h.in_use < 0 || h.free_count < 0) {
      r.problems.push_back(what + ": negative page counts");
      // Pushed even for a key that is skipped, so that keys[k - 1] stays key k.
      r.keys.push_back(info);
      continue;
    }
    if (h.in_use > static_cast<int64_t>(ix.size()) / row + 1) {
      r.keys.push_back(info);  // pages beyond the end of the file: reported above
      continue;
    }
    // Page numbers are per key, so each key starts with a fresh bitmap. The free list must be
    // walked before the tree for a page in both to be noticed.
    std::vector<bool> mark(static_cast<size_t>(h.in_use) + 1, false);
    int32_t off = h.offset;
    info.free_pages = WalkFreeList(
        ix, h.free_head, h.in_use, h.free_count, [row, off](int32_t p) { return int64_t{p} * row + off; },
        kFreePageNext, &mark, what, &r.problems);
    if (h.root != 0) {
      TreeWalk walk{ix, row, h.offset, h.length, h.size, h.in_use, h.dups != 0, what, &mark, &r.problems};
      // The result can be ignored: a stopped walk has already recorded its problem, and the
      // partial totals below will normally disagree with the header as well.
      walk.Visit(h.root, 1, true);
      info.entries = walk.entries;
      info.pages = walk.pages;
      info.depth = walk.leaf_depth < 0 ? 0 : walk.leaf_depth;
    }
    if (info.entries != h.entries) {
      r.problems.push_back(what + ": tree holds " + std::to_string(info.entries) + " entries, header says " +
                           std::to_string(h.entries));
    }
    // Finds pages that are in neither the tree nor the free list, which no walk can meet. With 9
    // in use, 6 tree pages and 2 free ones leave one unaccounted for.
    if (info.pages + info.free_pages != h.in_use) {
      r.problems.push_back(what + ": " + std::to_string(info.pages) + " tree pages and " +
                           std::to_string(info.free_pages) + " free pages, header says " +
                           std::to_string(h.in_use) + " in use");
    }
    r.keys.push_back(info);
  }
  return r;
}

}  // namespace zantoria
