// The data file: header, slot allocation through the free list, and the
// fixed-length record operations (docs/data-file.md).
#include <cstring>

#include "isam/engine_impl.h"

namespace zantoria {

// The data header and the key headers start alike, so that one image
// form (kKeyHeaderSize bytes) carries either through the journal.
// Free slots and free pages carry their link alike.
constexpr int64_t kFreeLinkAt = kFreeSlotNext;
static_assert(kFreeSlotNext == kFreePageNext);

static_assert(kDataHeaderFreeHead == kKeyHeaderFreeHead && kDataHeaderFreeCount == kKeyHeaderFreeCount &&
              kDataHeaderInUse == kKeyHeaderInUse && kDataHeaderRecordLength == kKeyHeaderPageSize);

void EngineImpl::DataHeaderImage(const IsamFile* f, uint8_t* out, uint8_t modified) const {
  const KeyDescriptor& d = f->desc[0];
  std::memset(out, 0, kKeyHeaderSize);
  PutI32(out + kDataHeaderFreeHead, d.free_head);
  PutI32(out + kDataHeaderFreeCount, d.free_count);
  PutI32(out + kDataHeaderInUse, d.in_use);
  PutI32(out + kDataHeaderRecordLength, d.size);
  PutI32(out + kDataHeaderKeys, f->num_keys);
  out[kDataHeaderModified] = modified;
}

void EngineImpl::KeyHeaderImage(const IsamFile* f, int k, uint8_t* out) const {
  const KeyDescriptor& d = f->desc[k];
  std::memset(out, 0, kKeyHeaderSize);
  PutI32(out + kKeyHeaderFreeHead, d.free_head);
  PutI32(out + kKeyHeaderFreeCount, d.free_count);
  PutI32(out + kKeyHeaderInUse, d.in_use);
  PutI32(out + kKeyHeaderPageSize, d.size);
  PutI32(out + kKeyHeaderRoot, d.root);
  out[kKeyHeaderDuplicates] = d.duplicates;
  out[kKeyHeaderSpare] = d.spare;
  PutI32(out + kKeyHeaderEntries, d.entries);
}

void EngineImpl::ApplyHeaderImage(IsamFile* f, int k, const uint8_t* in) {
  KeyDescriptor& d = f->desc[k];
  d.free_head = GetI32(in + kKeyHeaderFreeHead);
  d.free_count = GetI32(in + kKeyHeaderFreeCount);
  d.in_use = GetI32(in + kKeyHeaderInUse);
  d.free_map_valid = false;
  if (k == 0) return;
  d.root = GetI32(in + kKeyHeaderRoot);
  d.duplicates = in[kKeyHeaderDuplicates];
  d.spare = in[kKeyHeaderSpare];
  d.entries = GetI32(in + kKeyHeaderEntries);
}

bool EngineImpl::WriteDataHeader(IsamFile* f) {
  uint8_t image[kKeyHeaderSize];
  DataHeaderImage(f, image, 0);
  if (!DosWrite(f->data, 0, image, kDataHeaderSize)) return false;
  f->desc[0].header_dirty = false;
  f->desc[0].header_written = true;
  return true;
}

bool EngineImpl::WriteKeyHeader(IsamFile* f, int k) {
  uint8_t image[kKeyHeaderSize];
  KeyHeaderImage(f, k, image);
  if (!DosWrite(f->index, f->desc[k].key_offset, image, kKeyHeaderSize)) return false;
  f->desc[k].header_dirty = false;
  f->desc[k].header_written = true;
  return true;
}

bool EngineImpl::ReadKeyHeader(IsamFile* f, int k) {
  uint8_t image[kKeyHeaderSize];
  KeyDescriptor& d = f->desc[k];
  if (!DosReadExactly(f->index, d.key_offset, image, kKeyHeaderSize)) return false;
  int32_t size = GetI32(image + kKeyHeaderPageSize);
  if (size != d.size) return Fail(isam_error::kBadPageSize);
  ApplyHeaderImage(f, k, image);
  d.header_dirty = false;
  return true;
}

bool EngineImpl::ReadDataHeader(IsamFile* f) {
  uint8_t image[kKeyHeaderSize] = {};
  if (!DosReadExactly(f->data, 0, image, kDataHeaderSize)) return false;
  // Another station cannot change the record length or the keys.
  if (GetI32(image + kDataHeaderRecordLength) != f->desc[0].size ||
      GetI32(image + kDataHeaderKeys) != f->num_keys) {
    return Fail(isam_error::kOpenFailed);
  }
  ApplyHeaderImage(f, 0, image);
  f->desc[0].header_dirty = false;
  return true;
}

bool EngineImpl::MarkModified(IsamFile* f) {
  if (f->modified) return true;
  f->modified = true;
  if (f->journalled) return true;
  static const uint8_t kOne = 1;
  return DosWrite(f->data, 20, &kOne, 1);
}

int64_t EngineImpl::SlotOffset(const IsamFile* f, int d, int32_t slot) const {
  if (d == 0) return int64_t{f->desc[0].size} * slot;
  return int64_t{f->row_size} * slot + f->desc[d].key_offset;
}

bool EngineImpl::AllocSlot(IsamFile* f, int d, int32_t* slot, int32_t* link) {
  KeyDescriptor& desc = f->desc[d];
  desc.header_dirty = true;
  *link = kNoLink;
  // In a change group a record slot freed by the group stays free until
  // the group ends (see JournalScope::freed_records): the file grows.
  const bool keep_freed = d == 0 && f->scope.group && f->scope.freed_records.count(desc.free_head) > 0;
  if (desc.free_head == -1 || keep_freed) {
    desc.from_free_list = false;
    if (desc.in_use == INT32_MAX) return Fail(isam_error::kShortWrite);
    desc.in_use += 1;
    if (d > 0 && desc.in_use > f->rows) {
      // A new index row of zeros for the page beyond the last row.
      if (!DosWriteZeros(f->index, int64_t{f->rows + 1} * f->row_size, f->row_size)) {
        desc.in_use -= 1;
        return false;
      }
      f->rows += 1;
    }
    *slot = desc.in_use;
    if (desc.free_map_valid) desc.free_map.resize(static_cast<size_t>(desc.in_use) + 1);
    return true;
  }
  int32_t head = desc.free_head;
  if (head < 1 || head > desc.in_use) return Fail(isam_error::kBadFreeLink);
  uint8_t raw[4];
  if (!DosReadExactly(SlotFile(f, d), SlotOffset(f, d, head) + kFreeLinkAt, raw, 4)) return false;
  int32_t next = GetI32(raw);
  if (next != -1 && (next < 1 || next > desc.in_use || next == head)) {
    return Fail(isam_error::kBadFreeLink);
  }
  *slot = head;
  *link = next;
  desc.free_head = next;
  desc.from_free_list = true;
  desc.free_count -= 1;
  if (desc.free_map_valid) desc.free_map[static_cast<size_t>(head)] = false;
  return true;
}

bool EngineImpl::ReleaseSlot(IsamFile* f, int d, int32_t slot) {
  KeyDescriptor& desc = f->desc[d];
  desc.header_dirty = true;
  uint8_t raw[4];
  PutI32(raw, desc.free_head);
  if (!DosWrite(SlotFile(f, d), SlotOffset(f, d, slot) + kFreeLinkAt, raw, 4)) return false;
  desc.free_head = slot;
  desc.free_count += 1;
  if (desc.free_map_valid && static_cast<size_t>(slot) < desc.free_map.size()) {
    desc.free_map[static_cast<size_t>(slot)] = true;
  }
  return true;
}

bool EngineImpl::BuildFreeMap(IsamFile* f, int d) {
  KeyDescriptor& desc = f->desc[d];
  if (desc.free_map_valid) return true;
  if (desc.in_use < 0) return Fail(isam_error::kBadFreeLink);
  // A count of slots beyond the end of the file is a damaged header; it must
  // not make the map huge.
  int64_t size = 0;
  if (!DosSize(SlotFile(f, d), &size)) return false;
  int64_t item = d == 0 ? f->desc[0].size : f->row_size;
  if (item <= 0 || desc.in_use > size / item + 1) return Fail(isam_error::kShortRead);
  desc.free_map.assign(static_cast<size_t>(desc.in_use) + 1, false);
  int32_t s = desc.free_head;
  int32_t steps = 0;
  while (s != -1) {
    if (s < 1 || s > desc.in_use || desc.free_map[static_cast<size_t>(s)] || ++steps > desc.in_use) {
      desc.free_map.clear();
      return Fail(isam_error::kBadFreeLink);
    }
    desc.free_map[static_cast<size_t>(s)] = true;
    uint8_t raw[4];
    if (!DosReadExactly(SlotFile(f, d), SlotOffset(f, d, s), raw, 4)) {
      desc.free_map.clear();
      return false;
    }
    s = GetI32(raw);
  }
  desc.free_map_valid = true;
  return true;
}

bool EngineImpl::IsFree(IsamFile* f, int d, int32_t slot) {
  if (!BuildFreeMap(f, d)) return true;
  return f->desc[d].free_map[static_cast<size_t>(slot)];
}

void EngineImpl::ReadRecord(IsamFile* f, int32_t ref, void* buffer, bool no_sync) {
  OperationScope scope(*this, f, no_sync ? 0 : kCheckSync);
  if (scope.entered()) {
    if (ref < 0) {
      Fail(isam_error::kShortRead);
    } else {
      DosReadExactly(f->data, SlotOffset(f, 0, ref), buffer, static_cast<size_t>(f->desc[0].size));
    }
  }
}

bool EngineImpl::ReadRecordTolerant(IsamFile* f, int32_t ref, uint8_t* buffer) {
  int64_t offset = SlotOffset(f, 0, ref);
  size_t s = static_cast<size_t>(f->desc[0].size);
  if (DosReadExactly(f->data, offset, buffer, s)) return true;
  if (error_ != isam_error::kDosFailure) return false;
  // The first bytes may be locked by another station's record lock. They
  // are delivered as zeros, never as what the buffer held before.
  Reset();
  std::memset(buffer, 0, kRecordLockBytes);
  if (!DosReadExactly(f->data, offset + static_cast<int64_t>(kRecordLockBytes), buffer + kRecordLockBytes,
                      s - kRecordLockBytes)) {
    return false;
  }
  return Fail(isam_error::kRecordLocked);
}

void EngineImpl::WriteRecord(IsamFile* f, int32_t ref, const void* buffer, bool lock_checked) {
  OperationScope scope(*this, f, kCheckWrite | (lock_checked ? 0 : kCheckExclusive));
  if (scope.entered()) {
    if (ref <= 0) {
      // Slot 0 is the header; a negative reference names no slot at all.
      Fail(isam_error::kReferenceZero);
    } else if (DosWrite(f->data, SlotOffset(f, 0, ref), buffer, static_cast<size_t>(f->desc[0].size))) {
      if (f->journalled && !f->shared) DosFlush(f->data, false);
    }
  }
}

void EngineImpl::AddRecord(IsamFile* f, int32_t& ref, const void* buffer) {
  OperationScope scope(*this, f, kCheckWrite | kCheckExclusive);
  if (!scope.entered() || !MarkModified(f)) return;
  KeyDescriptor& d = f->desc[0];
  const bool journalled = f->journalled;
  if (journalled) BeginJournalOp(f, 0);
  const int32_t old_head = d.free_head;
  int32_t slot = 0, link = kNoLink;
  bool allocated = AllocSlot(f, 0, &slot, &link);
  bool ok = allocated;
  if (ok && journalled) {
    ok = JournalTakenSlot(f, 0, slot, d.from_free_list, link);
    // In a group a slot added at the end of the file needs no sync of the
    // journal before it is written (the undo cuts it off); the header is
    // written when the group ends, after the journal's sync.
    if (ok && (!f->scope.group || d.from_free_list)) ok = JournalFlush(f);
  }
  if (ok) ok = DosWrite(f->data, SlotOffset(f, 0, slot), buffer, static_cast<size_t>(d.size));
  if (ok && journalled) {
    if (d.header_dirty && !f->scope.group) ok = WriteDataHeader(f);
    // Synced before the journal is cut; in a group, when the group ends.
    if (ok && !f->scope.group) ok = DosFlush(f->data, f->shared);
  }
  if (!ok && allocated) {
    // Take the allocation back in memory.
    if (d.from_free_list) {
      d.free_head = old_head;
      d.free_count += 1;
      if (d.free_map_valid) d.free_map[static_cast<size_t>(slot)] = true;
    } else {
      d.in_use -= 1;
      if (d.free_map_valid) d.free_map.resize(static_cast<size_t>(d.in_use) + 1);
    }
  }
  if (journalled) {
    if (ok) ok = CommitOp(f, isam_error::kAddRecordUndone);
    if (!ok) UndoFailedOp(f, isam_error::kAddRecordUndone);
    EndJournalOp(f);
  }
  if (ok && ok_) ref = slot;
}

void EngineImpl::DeleteRecord(IsamFile* f, int32_t ref) {
  OperationScope scope(*this, f, kCheckWrite | kCheckExclusive);
  if (!scope.entered()) return;
  KeyDescriptor& d = f->desc[0];
  if (ref < 1 || ref > d.in_use) {
    Fail(isam_error::kBadReference);
    return;
  }
  if (!BuildFreeMap(f, 0)) {
    return;
  }
  if (d.free_map[static_cast<size_t>(ref)]) {
    // Freeing a free slot would make the free list a cycle.
    Fail(isam_error::kBadReference);
    return;
  }
  if (!MarkModified(f)) {
    return;
  }
  const bool journalled = f->journalled;
  bool ok = true;
  if (journalled) {
    BeginJournalOp(f, 0);
    // The slot's first 4 bytes are about to hold the free-list link: journal
    // them too, so that an undo gives the record back whole.
    uint8_t raw[4];
    ok = DosReadExactly(f->data, SlotOffset(f, 0, ref), raw, 4) && JournalFreedSlot(f, 0, ref, GetI32(raw));
    if (ok) ok = JournalFlush(f);
  }
  if (ok) ok = ReleaseSlot(f, 0, ref);
  if (journalled) {
    if (ok) ok = WriteDataHeader(f);
    if (ok && !f->scope.group) ok = DosFlush(f->data, f->shared);
    if (ok) ok = CommitOp(f, isam_error::kDeleteRecordUndone);
    if (!ok) UndoFailedOp(f, isam_error::kDeleteRecordUndone);
    EndJournalOp(f);
  }
}

}  // namespace zantoria
