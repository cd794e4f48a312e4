// The before-image journal in the control file: header and page entries
// written before the first change of an operation, commit, and undo.
//
// Entries follow each other from offset 1 of the control file:
//   header entry: word 1000, word descriptor, 26-byte header image,
//                 int32 free-list link to restore (-2: none);
//   page entry:   word count (1..62, also the tag), word key, 2 spare bytes,
//                 the entries packed as on disk, int32 page, int32 leftmost
//                 child.
// The journal ends at the end of the file or at a word 2000 (the change
// table of a shared file). An empty journal is a control file of 1 byte.
#include <algorithm>
#include <cstring>

#include "isam/engine.h"

namespace zantoria {
namespace {

constexpr uint16_t kHeaderTag = 1000;
constexpr uint16_t kChangeTableTag = 2000;
constexpr size_t kHeaderEntrySize = 34;

}  // namespace

void Engine::BeginJournalOp(IsamFile* f, int d) {
  JournalOp& op = f->op;
  op.active = true;
  op.key = d;
  if (d == 0) {
    DataHeaderImage(f, op.image, 0);
  } else {
    KeyHeaderImage(f, d, op.image);
  }
  op.header_written = false;
  op.first_link = kNoLink;
  op.page_count = 0;
  // Sizes at the start, so that an undo can also take back file growth.
  op.data_size = f->data.fd >= 0 ? io_->Size(f->data.fd) : -1;
  op.index_size = f->index.fd >= 0 ? io_->Size(f->index.fd) : -1;
}

bool Engine::WriteHeaderEntry(IsamFile* f, int d, const uint8_t* image, int32_t link) {
  uint8_t entry[kHeaderEntrySize];
  PutU16(entry, kHeaderTag);
  PutU16(entry + 2, static_cast<uint16_t>(d));
  std::memcpy(entry + 4, image, kKeyHeaderSize);
  PutI32(entry + 30, link);
  if (!DosWrite(f->control, f->journal_end, entry, sizeof entry)) return false;
  f->journal_end += sizeof entry;
  return true;
}

bool Engine::JournalHeader(IsamFile* f, int32_t link) {
  JournalOp& op = f->op;
  if (!op.active || op.header_written) return true;
  if (!WriteHeaderEntry(f, op.key, op.image, link)) return false;
  op.header_written = true;
  op.first_link = link;
  return true;
}

bool Engine::JournalExtraLink(IsamFile* f, int d, int32_t slot, int32_t link) {
  // An undo of a header entry with a link releases the slot named by the
  // image's free-list head, which writes the link back into that slot. An
  // image whose head is `slot` therefore restores `slot`'s first 4 bytes.
  // REQUIRES: the operation's header entry is already in the journal, so
  // that its image comes first (undo keeps a descriptor's first image); the
  // original entry is written once more after this one, so that a reader
  // that keeps the last image restores the same state.
  JournalOp& op = f->op;
  uint8_t image[kKeyHeaderSize];
  std::memcpy(image, op.image, sizeof image);
  PutI32(image, slot);
  if (!WriteHeaderEntry(f, d, image, link)) return false;
  if (op.header_written) return WriteHeaderEntry(f, d, op.image, op.first_link);
  return true;
}

bool Engine::JournalPage(IsamFile* f, int node) {
  if (!f->journalled || !f->op.active) return true;
  PageNode& n = pages_.node(node);
  JournalOp& op = f->op;
  for (int i = 0; i < op.page_count; ++i) {
    if (op.pages[i] == n.page) return true;
  }
  const Page& p = n.buf;
  if (p.count < 1 || p.count > kMaxPageEntries) return Fail(isam_error::kUndoFailed);
  int key_length = f->desc[n.key].key_length;
  uint8_t* out = io_scratch_.data();
  size_t used = PackPage(p, key_length, out + 0);  // count, left, entries
  // Rearranged into the journal's layout: tag, key, spare, entries, page, left.
  size_t entries = used - 6;
  PutU16(out, p.count);
  PutU16(out + 2, static_cast<uint16_t>(n.key));
  PutU16(out + 4, 0);
  PutI32(out + 6 + entries, n.page);
  PutI32(out + 10 + entries, p.left);
  size_t size = entries + 14;
  if (!DosWrite(f->control, f->journal_end, out, size)) return false;
  f->journal_end += static_cast<int64_t>(size);
  n.journalled = true;
  if (op.page_count < JournalOp::kMaxPages) op.pages[op.page_count++] = n.page;
  return true;
}

bool Engine::JournalFlush(IsamFile* f) {
  if (!DosFlush(f->control, f->shared)) return false;
  pages_.ClearJournalledMarks();
  return true;
}

bool Engine::Commit(IsamFile* f) {
  if (!DosTruncate(f->control, 1)) return false;
  f->journal_end = 1;
  if (!f->shared && !DosFlush(f->control, false)) return false;
  return true;
}

bool Engine::UndoJournal(IsamFile* f) {
  if (f->read_only) return Fail(isam_error::kUndoReadOnly);
  DropFilePages(f);
  static const uint8_t kFiller = 0;
  if (!DosWrite(f->control, 0, &kFiller, 1)) return Fail(isam_error::kUndoFailed);
  int64_t pos = 1;
  uint8_t* buf = io_scratch_.data();
  bool at_table = false;
  bool have_image[kMaxKeys + 1] = {};
  uint8_t first_image[kMaxKeys + 1][kKeyHeaderSize];
  for (;;) {
    size_t got = 0;
    if (!DosRead(f->control, pos, buf, 2, &got)) return Fail(isam_error::kUndoFailed);
    if (got < 2) break;  // the end of the journal
    uint16_t tag = GetU16(buf);
    if (tag == kChangeTableTag) {
      at_table = true;
      break;
    }
    if (tag >= 1 && tag <= kMaxPageEntries) {
      if (!DosRead(f->control, pos + 2, buf, 4, &got)) return Fail(isam_error::kUndoFailed);
      if (got < 4) break;
      int k = GetU16(buf);
      if (k < 1 || k > f->num_keys) return Fail(isam_error::kUndoFailed);
      int key_length = f->desc[k].key_length;
      size_t body = static_cast<size_t>(tag) * (key_length + 9) + 8;
      // Rebuild the on-disk page form: count, leftmost child, entries.
      if (!DosRead(f->control, pos + 6, buf + 6, body, &got)) return Fail(isam_error::kUndoFailed);
      if (got < body) break;
      size_t entries = body - 8;
      int32_t page = GetI32(buf + 6 + entries);
      int32_t left = GetI32(buf + 10 + entries);
      PutU16(buf, tag);
      PutI32(buf + 2, left);
      Page& p = scratch_page_;
      if (page < 1 || !UnpackPage(buf, key_length, &p)) return Fail(isam_error::kUndoFailed);
      if (!WritePageImage(f, k, page, p)) return Fail(isam_error::kUndoFailed);
      pos += 6 + static_cast<int64_t>(body);
    } else if (tag == kHeaderTag) {
      if (!DosRead(f->control, pos + 2, buf, kHeaderEntrySize - 2, &got)) {
        return Fail(isam_error::kUndoFailed);
      }
      if (got < kHeaderEntrySize - 2) break;
      int d = GetU16(buf);
      if (d > f->num_keys) return Fail(isam_error::kUndoFailed);
      const uint8_t* image = buf + 2;
      int32_t link = GetI32(buf + 28);
      if (!have_image[d]) {
        std::memcpy(first_image[d], image, kKeyHeaderSize);
        have_image[d] = true;
      }
      if (link != kNoLink) {
        int32_t slot = GetI32(image);
        int32_t limit = std::max(f->desc[d].in_use, GetI32(image + 8));
        if (slot < 1 || slot > limit) return Fail(isam_error::kUndoFailed);
        f->desc[d].free_head = link;
        if (!ReleaseSlot(f, d, slot)) return Fail(isam_error::kUndoFailed);
      }
      // The first image of a descriptor is its state before the operation;
      // later entries of the same descriptor only put links back.
      ApplyHeaderImage(f, d, first_image[d]);
      if (d > 0) f->desc[d].cursor.valid = false;
      if (!WriteHeader(f, d)) return Fail(isam_error::kUndoFailed);
      pos += kHeaderEntrySize;
    } else {
      return Fail(isam_error::kUndoFailed);
    }
  }
  // The restored images reach the disk before the journal is emptied.
  if (!f->shared) {
    if (f->desc[0].header_dirty && !WriteDataHeader(f)) return Fail(isam_error::kUndoFailed);
    if (!DosFlush(f->data, false)) return Fail(isam_error::kUndoFailed);
    if (f->num_keys > 0 && !DosFlush(f->index, false)) return Fail(isam_error::kUndoFailed);
  }
  (void)at_table;
  if (!Commit(f)) return Fail(isam_error::kUndoFailed);
  return true;
}

void Engine::UndoFailedOp(IsamFile* f, int16_t undone_code) {
  // The undo runs with a clean result; the first DOS error stays recorded.
  ok_ = true;
  error_ = 0;
  bool undone = UndoJournal(f);
  // Growth of the files during the operation is taken back too, so that the
  // files are byte for byte as before it.
  JournalOp& op = f->op;
  if (undone && op.data_size >= 0 && io_->Size(f->data.fd) > op.data_size) {
    undone = DosTruncate(f->data, op.data_size);
  }
  if (undone && f->num_keys > 0 && op.index_size >= 0 && io_->Size(f->index.fd) > op.index_size) {
    undone = DosTruncate(f->index, op.index_size);
    if (undone && f->row_size > 0) f->rows = static_cast<int32_t>(op.index_size / f->row_size) - 1;
  }
  for (int k = 1; k <= f->num_keys; ++k) f->desc[k].cursor.valid = false;
  Replace(undone ? undone_code : isam_error::kUndoFailed);
}

}  // namespace zantoria
