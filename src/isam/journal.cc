// The before-image journal in the control file: header and page entries
// written before the first change of an operation, commit, and undo. The
// entries' layout is in isam/control_format.h (docs/control-file.md).
//
// Seals: this engine opens each journal with a seal and appends one before
// each sync of it. Playback stops after the last seal whose CRC matches:
// what follows was never synced, so nothing it protects was written, and
// it may be torn (docs/control-file.md, "Seals").
#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

#include "isam/engine_impl.h"

namespace zantoria {
namespace {

// CRC-32 (the IEEE polynomial, reflected), kept as its register: start
// with kCrcStart, and the value is ~register.
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// zlib's crc32 takes and gives the value; the register is its complement.
uint32_t CrcUpdate(uint32_t reg, const uint8_t* bytes, size_t n) {
  return ~static_cast<uint32_t>(::crc32(~reg, bytes, static_cast<uInt>(n)));
}

bool IsSeal(const uint8_t* entry, uint32_t crc_reg) {
  return GetU16(entry) == kHeaderEntryTag && GetU16(entry + kHeaderEntryDescriptor) == 0 &&
         GetI32(entry + kHeaderEntryLink) == kNoLink && entry[kSealMarkAt] == kSealMark &&
         static_cast<uint32_t>(GetI32(entry + kSealCrcAt)) == ~crc_reg;
}

}  // namespace

void EngineImpl::StartJournalScope(IsamFile* f) {
  JournalScope& sc = f->scope;
  for (int d = 0; d <= kMaxKeys; ++d) {
    sc.imaged[d] = false;
    sc.header_written[d] = false;
    sc.first_link[d] = kNoLink;
    sc.covered[d].clear();
  }
  sc.freed_records.clear();
  sc.journal_emptied = false;
  // Sizes at the start, so that an undo can also take back file growth.
  sc.data_size = f->data.fd >= 0 ? io_->Size(f->data.fd) : -1;
  sc.index_size = f->index.fd >= 0 ? io_->Size(f->index.fd) : -1;
}

void EngineImpl::BeginJournalOp(IsamFile* f, int d) {
  JournalScope& sc = f->scope;
  // Outside a change group each operation is a scope of its own.
  if (!sc.group) StartJournalScope(f);
  if (!sc.imaged[d]) {
    if (d == 0) {
      DataHeaderImage(f, sc.image[d], 0);
    } else {
      KeyHeaderImage(f, d, sc.image[d]);
    }
    sc.imaged[d] = true;
  }
  // In a group every header entry of a descriptor carries its image from
  // before the group, so that whichever of them an undo keeps restores it.
  JournalOp& op = f->op;
  op.active = true;
  op.key = d;
  std::memcpy(op.image, sc.image[d], kKeyHeaderSize);
  op.header_written = sc.header_written[d];
  op.first_link = sc.first_link[d];
}

bool EngineImpl::WriteHeaderEntry(IsamFile* f, int d, const uint8_t* image, int32_t link) {
  uint8_t entry[kHeaderEntrySize];
  PutU16(entry, kHeaderEntryTag);
  PutU16(entry + kHeaderEntryDescriptor, static_cast<uint16_t>(d));
  std::memcpy(entry + kHeaderEntryImage, image, kKeyHeaderSize);
  PutI32(entry + kHeaderEntryLink, link);
  return AppendJournal(f, entry, sizeof entry);
}

bool EngineImpl::AppendJournal(IsamFile* f, const uint8_t* bytes, size_t n) {
  if (f->journal_end == kJournalStart) {
    // A new journal opens with a seal: a journal of this engine whose
    // first entries never reached the disk is then told from one of a
    // station that does not seal (see SealedJournalEnd).
    f->journal_crc = kCrcStart;
    f->journal_sealed = kJournalStart;
    f->journal_synced = kJournalStart;
    if (!WriteSeal(f)) return false;
  }
  JournalWrite(f, bytes, n);
  f->journal_end += static_cast<int64_t>(n);
  f->journal_crc = CrcUpdate(f->journal_crc, bytes, n);
  return true;
}

// The entries wait among the control file's gathered bytes (see DosWrite)
// and go out in one write when the journal is synced, or before anything
// is written to the data or index file (DosFile::journal_of). Until then
// the station's own reads of the journal (an undo's playback) find them
// in memory, also when they cannot be written (a full disk): entries that
// never reached the file protect nothing that did.
void EngineImpl::JournalWrite(IsamFile* f, const uint8_t* bytes, size_t n) {
  std::vector<uint8_t>& pending = f->control.gathered;
  if (pending.empty()) f->control.gathered_at = f->journal_end;
  pending.insert(pending.end(), bytes, bytes + n);
}

bool EngineImpl::WritePendingJournal(IsamFile* f) { return FlushGathered(f->control); }

bool EngineImpl::WriteSeal(IsamFile* f) {
  uint8_t entry[kHeaderEntrySize];
  PutU16(entry, kHeaderEntryTag);
  PutU16(entry + kHeaderEntryDescriptor, 0);
  // The data header as the scope restores it: a reader that does not know
  // seals plays this entry back as the header entry it is, to the same end.
  if (f->scope.imaged[0]) {
    std::memcpy(entry + kHeaderEntryImage, f->scope.image[0], kKeyHeaderSize);
  } else {
    DataHeaderImage(f, entry + kHeaderEntryImage, 0);
  }
  entry[kSealMarkAt] = kSealMark;
  PutI32(entry + kSealCrcAt, static_cast<int32_t>(~f->journal_crc));
  PutI32(entry + kHeaderEntryLink, kNoLink);
  JournalWrite(f, entry, sizeof entry);
  f->journal_end += sizeof entry;
  f->journal_crc = CrcUpdate(f->journal_crc, entry, sizeof entry);
  f->journal_sealed = f->journal_end;
  return true;
}

bool EngineImpl::JournalHeader(IsamFile* f, int32_t link) {
  JournalOp& op = f->op;
  if (!op.active || op.header_written) return true;
  if (!WriteHeaderEntry(f, op.key, op.image, link)) return false;
  op.header_written = true;
  op.first_link = link;
  f->scope.header_written[op.key] = true;
  f->scope.first_link[op.key] = link;
  if (link != kNoLink) Cover(f, op.key, GetI32(op.image));
  return true;
}

bool EngineImpl::JournalExtraLink(IsamFile* f, int d, int32_t slot, int32_t link) {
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
  Cover(f, d, slot);
  if (op.header_written) return WriteHeaderEntry(f, d, op.image, op.first_link);
  return true;
}

bool EngineImpl::Covered(const IsamFile* f, int d, int32_t slot) const {
  const JournalScope& sc = f->scope;
  // A slot beyond those in use at the start did not exist then: the undo
  // cuts it off or leaves it outside the restored header's count.
  if (sc.imaged[d] && slot > GetI32(sc.image[d] + kKeyHeaderInUse)) return true;
  return sc.covered[d].count(slot) > 0;
}

void EngineImpl::Cover(IsamFile* f, int d, int32_t slot) { f->scope.covered[d].insert(slot); }

bool EngineImpl::JournalTakenSlot(IsamFile* f, int d, int32_t slot, bool reused, int32_t link) {
  if (Covered(f, d, slot)) return JournalHeader(f, kNoLink);
  Cover(f, d, slot);
  if (!reused) return JournalHeader(f, kNoLink);
  // The slot was the first free one when the image was taken: the first
  // header entry itself puts its link back.
  if (!f->op.header_written && GetI32(f->op.image) == slot) return JournalHeader(f, link);
  return JournalHeader(f, kNoLink) && JournalExtraLink(f, d, slot, link);
}

bool EngineImpl::JournalFreedSlot(IsamFile* f, int d, int32_t slot, int32_t first_bytes) {
  if (!JournalHeader(f, kNoLink)) return false;
  if (Covered(f, d, slot)) return true;
  if (d == 0) f->scope.freed_records.insert(slot);
  return JournalExtraLink(f, d, slot, first_bytes);
}

bool EngineImpl::JournalPage(IsamFile* f, int node) {
  if (!f->journalled || !f->op.active) return true;
  PageNode& n = pages_.node(node);
  if (Covered(f, n.key, n.page)) {
    // Its state before the scope is in the journal already (or it was
    // free then): one before-image of each page, and the write-ahead rule
    // still holds for the entry that covers it.
    pages_.MarkJournalled(node);
    return true;
  }
  const Page& p = pages_.buf(node);
  if (p.count < 1 || p.count > kMaxPageEntries) return Fail(isam_error::kUndoFailed);
  int key_length = f->desc[n.key].key_length;
  uint8_t* out = io_scratch_.data();
  size_t used = PackPage(p, key_length, out);  // count, left, entries
  // Rearranged into the journal's layout: tag, key, spare, entries, page, left.
  static_assert(kPageEntryEntries == kPageEntries, "the entries stay where the page has them");
  size_t entries = used - kPageEntries;
  PutU16(out, p.count);
  PutU16(out + kPageEntryKey, static_cast<uint16_t>(n.key));
  PutU16(out + kPageEntrySpare, 0);
  PutI32(out + kPageEntryEntries + entries + kTrailerPage, n.page);
  PutI32(out + kPageEntryEntries + entries + kTrailerLeft, p.left);
  size_t size = kPageEntryEntries + entries + kPageEntryTrailer;
  if (!AppendJournal(f, out, size)) return false;
  pages_.MarkJournalled(node);
  Cover(f, n.key, n.page);
  return true;
}

bool EngineImpl::JournalFlush(IsamFile* f) {
  // One seal and one sync for all the entries written since the last one.
  if (f->journal_end > f->journal_synced) {
    if (f->journal_end > f->journal_sealed && !WriteSeal(f)) return false;
    if (!WritePendingJournal(f) || !DosFlush(f->control, f->shared)) return false;
    f->journal_synced = f->journal_end;
  }
  pages_.ClearJournalledMarks(f);
  return true;
}

bool EngineImpl::Commit(IsamFile* f, bool sync) {
  // Entries not yet written are cut off with the rest.
  f->control.gathered.clear();
  if (!DosTruncate(f->control, 1)) return false;
  f->journal_end = kJournalStart;
  f->scope.journal_emptied = true;
  // No before-image waits in the journal any more, even if the sync below
  // fails.
  pages_.ClearJournalledMarks(f);
  return !sync || DosFlush(f->control, f->shared);
}

bool EngineImpl::CommitOp(IsamFile* f, int16_t undone_code) {
  // Inside a change group the journal is emptied only at the group's end.
  if (f->scope.group) {
    f->scope.commit_undone_code = undone_code;
    return true;
  }
  return Commit(f);
}

int64_t EngineImpl::SealedJournalEnd(IsamFile* f) {
  // A failed read here is met again by the playback: the result stays.
  const bool ok = ok_;
  const int16_t error = error_;
  const uint16_t dos_error = dos_error_, dos_function = dos_function_;
  uint8_t* buf = io_scratch_.data();
  size_t got = 0;
  int64_t pos = kJournalStart, sealed = -1;
  uint32_t crc = kCrcStart;
  for (;;) {
    if (!DosRead(f->control, pos, buf, kPageEntryEntries, &got) || got < 2) break;
    const uint16_t tag = GetU16(buf);
    if (pos == kJournalStart && tag == 0) {
      sealed = kJournalStart;  // the opening seal never reached the disk
      break;
    }
    size_t size = 0;
    if (tag == kHeaderEntryTag) {
      size = kHeaderEntrySize;
    } else if (tag >= 1 && tag <= kMaxPageEntries && got == kPageEntryEntries) {
      const int k = GetU16(buf + kPageEntryKey);
      if (k < 1 || k > f->num_keys) break;
      size = kPageEntryEntries + PageEntryBody(tag, f->desc[k].key_length);
    } else {
      break;  // the change table, the end, or bytes that never were an entry
    }
    if (size > io_scratch_.size() || !DosRead(f->control, pos, buf, size, &got) || got < size) break;
    if (tag == kHeaderEntryTag && IsSeal(buf, crc)) sealed = pos + static_cast<int64_t>(size);
    crc = CrcUpdate(crc, buf, size);
    pos += static_cast<int64_t>(size);
  }
  ok_ = ok;
  error_ = error;
  dos_error_ = dos_error;
  dos_function_ = dos_function;
  return sealed;
}

bool EngineImpl::UndoJournal(IsamFile* f, bool to_last_seal) {
  if (f->read_only) return Fail(isam_error::kUndoReadOnly);
  // The playback reads entries not yet written from memory, and its own
  // writes need none of them on disk: what an entry not written protects
  // was never written either.
  struct KeepJournalInMemory {
    IsamFile* f;
    explicit KeepJournalInMemory(IsamFile* file) : f(file) { f->data.journal_of = f->index.journal_of = nullptr; }
    ~KeepJournalInMemory() {
      if (f->journalled) f->data.journal_of = f->index.journal_of = f;
    }
  } in_memory(f);
  DropFilePages(f);
  static const uint8_t kFiller = 0;
  if (!DosWrite(f->control, 0, &kFiller, 1)) return Fail(isam_error::kUndoFailed);
  // A sealed journal is played up to its last valid seal; the rest was
  // never synced, so nothing it protects reached the files.
  const int64_t sealed = to_last_seal ? SealedJournalEnd(f) : -1;
  const int64_t end = sealed < 0 ? INT64_MAX : sealed;
  int64_t pos = kJournalStart;
  uint8_t* buf = io_scratch_.data();
  bool at_table = false;
  bool have_image[kMaxKeys + 1] = {};
  uint8_t first_image[kMaxKeys + 1][kKeyHeaderSize];
  while (pos < end) {
    size_t got = 0;
    if (!DosRead(f->control, pos, buf, 2, &got)) return Fail(isam_error::kUndoFailed);
    if (got < 2) break;  // the end of the journal
    uint16_t tag = GetU16(buf);
    if (tag == kChangeTableMark) {
      at_table = true;
      break;
    }
    if (tag >= 1 && tag <= kMaxPageEntries) {
      const size_t head = kPageEntryEntries - kPageEntryKey;  // key and spare
      if (!DosRead(f->control, pos + kPageEntryKey, buf, head, &got)) return Fail(isam_error::kUndoFailed);
      if (got < head) break;
      int k = GetU16(buf);
      if (k < 1 || k > f->num_keys) return Fail(isam_error::kUndoFailed);
      int key_length = f->desc[k].key_length;
      size_t body = PageEntryBody(tag, key_length);
      // Rebuild the on-disk page form: count, leftmost child, entries.
      if (!DosRead(f->control, pos + kPageEntryEntries, buf + kPageEntries, body, &got)) {
        return Fail(isam_error::kUndoFailed);
      }
      if (got < body) break;
      size_t entries = body - kPageEntryTrailer;
      int32_t page = GetI32(buf + kPageEntries + entries + kTrailerPage);
      int32_t left = GetI32(buf + kPageEntries + entries + kTrailerLeft);
      PutU16(buf + kPageCount, tag);
      PutI32(buf + kPageLeft, left);
      Page& p = scratch_page_;
      if (page < 1 || !UnpackPage(buf, key_length, &p)) return Fail(isam_error::kUndoFailed);
      if (!WritePageImage(f, k, page, p)) return Fail(isam_error::kUndoFailed);
      pos += kPageEntryEntries + static_cast<int64_t>(body);
    } else if (tag == kHeaderEntryTag) {
      // The entry after its tag.
      constexpr size_t kAfterTag = kHeaderEntryDescriptor;
      if (!DosRead(f->control, pos + kAfterTag, buf, kHeaderEntrySize - kAfterTag, &got)) {
        return Fail(isam_error::kUndoFailed);
      }
      if (got < kHeaderEntrySize - kAfterTag) break;
      int d = GetU16(buf + kHeaderEntryDescriptor - kAfterTag);
      if (d > f->num_keys) return Fail(isam_error::kUndoFailed);
      const uint8_t* image = buf + kHeaderEntryImage - kAfterTag;
      int32_t link = GetI32(buf + kHeaderEntryLink - kAfterTag);
      if (!have_image[d]) {
        std::memcpy(first_image[d], image, kKeyHeaderSize);
        have_image[d] = true;
      }
      if (link != kNoLink) {
        int32_t slot = GetI32(image + kKeyHeaderFreeHead);
        int32_t limit = std::max(f->desc[d].in_use, GetI32(image + kKeyHeaderInUse));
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
  // The restored images reach the disk before the journal is emptied, so
  // that a crash before the cut leaves the journal to be played again.
  if (f->desc[0].header_dirty && !WriteDataHeader(f)) return Fail(isam_error::kUndoFailed);
  if (!DosFlush(f->data, f->shared)) return Fail(isam_error::kUndoFailed);
  if (f->num_keys > 0 && !DosFlush(f->index, f->shared)) return Fail(isam_error::kUndoFailed);
  (void)at_table;
  if (!Commit(f)) return Fail(isam_error::kUndoFailed);
  return true;
}

bool EngineImpl::UndoScope(IsamFile* f) {
  const JournalScope& sc = f->scope;
  // The journal puts back only the headers whose entry reached it. A header
  // changes in memory before its entry is written (a page is taken or freed
  // first; a key operation writes the entry at its end), and that write may
  // be the one that failed: such a header is put back from the image taken
  // when the scope began, or a later header write would store the abandoned
  // state (a free list running into pages the undo gave back to the tree).
  for (int d = 0; d <= f->num_keys; ++d) {
    if (sc.imaged[d] && !sc.header_written[d]) ApplyHeaderImage(f, d, sc.image[d]);
  }
  // New slots still gathered (see DosWrite) go with the growth below: they
  // are never written, which a full disk could refuse.
  if (sc.data_size >= 0) DropGatheredBeyond(f->data, sc.data_size);
  bool undone = UndoJournal(f, /*to_last_seal=*/false);
  // Growth of the files during the scope is taken back too, so that the
  // files are byte for byte as before it.
  if (undone && sc.data_size >= 0 && io_->Size(f->data.fd) > sc.data_size) {
    undone = DosTruncate(f->data, sc.data_size);
  }
  if (undone && f->num_keys > 0 && sc.index_size >= 0 && io_->Size(f->index.fd) > sc.index_size) {
    undone = DosTruncate(f->index, sc.index_size);
    if (undone && f->row_size > 0) f->rows = static_cast<int32_t>(sc.index_size / f->row_size) - 1;
  }
  for (int k = 1; k <= f->num_keys; ++k) f->desc[k].cursor.valid = false;
  return undone;
}

void EngineImpl::UndoFailedOp(IsamFile* f, int16_t undone_code) {
  if (f->scope.journal_emptied) {
    // Only the sync of the emptied journal failed: the change is whole in
    // the files and its before-images are gone. An undo would put nothing
    // back, report the change as undone, and cut the growth of the files
    // from under the headers that count it. The change stands, and the
    // failed sync is the error reported.
    return;
  }
  // The undo runs with a clean result; the first DOS error stays recorded.
  ok_ = true;
  error_ = 0;
  bool undone = UndoScope(f);
  const int16_t code = undone ? undone_code : isam_error::kUndoFailed;
  // A group is undone as a whole; its later operations fail alike.
  if (f->scope.group) f->scope.failed_code = code;
  Replace(code);
}

}  // namespace zantoria
