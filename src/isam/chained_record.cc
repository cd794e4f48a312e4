// Chained records: a logical record longer than one slot is kept in a main
// slot and a chain of continuation slots (docs/data-file.md, "Chained
// records"). A slot's last 6 bytes hold the count of record bytes in it
// (word) and the next slot of the chain (dword, 0 at the end); a
// continuation slot starts with the byte 1.
#include <algorithm>
#include <cstring>
#include <vector>

#include "isam/engine_impl.h"

namespace zantoria {

bool EngineImpl::AllocRecordBuffer(uint16_t size) {
  Reset();
  size_t old = record_buffer_.size();
  if (heap_limit_ - heap_used_ + old < size || heap_used_ > heap_limit_) return false;
  HeapGive(old);
  HeapTake(size);
  record_buffer_.assign(size, 0);
  return true;
}

bool EngineImpl::EnsureRecordBuffer(size_t size) {
  if (record_buffer_.size() >= size) return true;
  size_t old = record_buffer_.size();
  if (heap_limit_ < heap_used_ || heap_limit_ - heap_used_ + old < size) {
    return Fail(isam_error::kNoMemoryRecordBuffer);
  }
  HeapGive(old);
  HeapTake(size);
  record_buffer_.assign(size, 0);
  return true;
}

void EngineImpl::ChainSlotImage(int32_t s, bool main, const uint8_t* bytes, size_t count, int32_t next,
                                uint8_t* slot) {
  std::memset(slot, 0, static_cast<size_t>(s));
  if (!main) slot[0] = kContinuationMark;
  std::memcpy(slot + ChainDataAt(main), bytes, count);
  PutU16(slot + ChainCountAt(s), static_cast<uint16_t>(count));
  PutI32(slot + ChainNextAt(s), next);
}

bool EngineImpl::AddContinuationChain(IsamFile* f, const uint8_t* bytes, size_t length, int32_t* first,
                                      std::vector<int32_t>* taken) {
  const int32_t s = f->desc[0].size;
  const size_t main_room = ChainRoom(s, true);
  const size_t cont_room = ChainRoom(s, false);
  *first = 0;
  if (length <= main_room) return true;
  uint8_t* buf = record_buffer_.data();
  // The tail goes into a new chain, built from its last slot to its first
  // so that each slot can carry its successor's reference.
  const size_t tail = length - main_room;
  const size_t k = (tail + cont_room - 1) / cont_room;
  int32_t next = 0;
  for (size_t i = k; i-- > 0;) {
    const size_t count = i + 1 == k ? tail - (k - 1) * cont_room : cont_room;
    ChainSlotImage(s, false, bytes + main_room + i * cont_room, count, next, buf);
    int32_t got = 0;
    AddRecord(f, got, buf);
    if (!ok_) return false;
    if (taken != nullptr) taken->push_back(got);
    next = got;
  }
  *first = next;
  return true;
}

void EngineImpl::AddChainedRecord(IsamFile* f, const void* data, uint16_t length, int32_t& ref) {
  {
    OperationScope scope(*this, f, kCheckWrite | kCheckExclusive);
    if (!scope.entered()) return;
  }
  // On a journalled file the record is one change: a group of its own
  // unless the caller has one open.
  const bool own_group = f->journalled && !f->scope.group;
  if (own_group) {
    BeginChangeGroup(f);
    if (!ok_) return;
  }
  const int32_t s = f->desc[0].size;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<int32_t> taken;
  int32_t first = 0;
  bool ok = EnsureRecordBuffer(static_cast<size_t>(s)) && AddContinuationChain(f, bytes, length, &first, &taken);
  int32_t main_slot = 0;
  if (ok) {
    uint8_t* buf = record_buffer_.data();
    ChainSlotImage(s, true, bytes, std::min<size_t>(length, ChainRoom(s, true)), first, buf);
    AddRecord(f, main_slot, buf);
    ok = ok_;
  }
  if (ok && own_group) {
    EndChangeGroup(f);
    ok = ok_;
  }
  if (ok) {
    ref = main_slot;
    return;
  }
  // Give back every slot taken; the first error stays the one reported.
  const int16_t error = error_;
  const uint16_t dos_error = dos_error_, dos_function = dos_function_;
  if (f->journalled) {
    // The failed operation undid the group already; an own group that is
    // still open is undone here.
    if (own_group) AbandonChangeGroup(f);
  } else {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) DeleteRecord(f, *it);
  }
  const bool undo_failed = !ok_ && error_ == isam_error::kUndoFailed;
  Replace(undo_failed ? isam_error::kUndoFailed : error);
  dos_error_ = dos_error;
  dos_function_ = dos_function;
}

void EngineImpl::WriteChainedRecord(IsamFile* f, int32_t ref, const void* data, uint16_t length) {
  {
    OperationScope scope(*this, f, kCheckWrite);
    if (!scope.entered()) return;
    // The main slot must be a record in use: a chain written into the
    // header slot, past the end or into a free slot would corrupt the
    // file. This is checked before any continuation slot is taken.
    if (ref <= 0) {
      Fail(isam_error::kReferenceZero);
    } else if (ref > f->desc[0].in_use || IsFree(f, 0, ref)) {
      if (ok_) Fail(isam_error::kBadReference);
    }
  }
  if (!ok_) return;
  // The old chain is freed below: it must be whole, or freeing it would
  // free slots another record uses (a link into another record's main
  // slot). Checked before any slot is taken.
  std::vector<int32_t> old_chain;
  {
    OperationScope scope(*this, f, kCheckWrite);
    if (!scope.entered() || !CollectChain(f, ref, &old_chain)) return;
  }
  const int32_t s = f->desc[0].size;
  if (!EnsureRecordBuffer(static_cast<size_t>(s))) return;
  uint8_t* buf = record_buffer_.data();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  int32_t first_cont = 0;
  if (!AddContinuationChain(f, bytes, length, &first_cont, nullptr)) return;
  const size_t n = std::min<size_t>(length, ChainRoom(s, true));
  // The old chain of this slot (after its main slot) is freed.
  for (size_t i = 1; i < old_chain.size(); ++i) {
    Reset();
    DeleteRecord(f, old_chain[i]);
    if (!ok_) return;
  }
  ChainSlotImage(s, true, bytes, n, first_cont, buf);
  WriteRecord(f, ref, buf, false);
}

bool EngineImpl::CollectChain(IsamFile* f, int32_t ref, std::vector<int32_t>* slots) {
  const int32_t s = f->desc[0].size;
  if (ref < 1 || ref > f->desc[0].in_use || IsFree(f, 0, ref)) {
    return ok_ ? Fail(isam_error::kBadReference) : false;
  }
  uint8_t raw[4];
  for (int32_t at = ref;;) {
    if (!DosReadExactly(f->data, SlotOffset(f, 0, at) + static_cast<int64_t>(ChainNextAt(s)), raw, 4))
      return false;
    slots->push_back(at);
    const int32_t next = GetI32(raw);
    if (next == 0) return true;
    uint8_t first = 0;
    if (next < 1 || next > f->desc[0].in_use || static_cast<int32_t>(slots->size()) > f->desc[0].in_use ||
        IsFree(f, 0, next) || !DosReadExactly(f->data, SlotOffset(f, 0, next), &first, 1) ||
        first != kContinuationMark) {
      return ok_ ? Fail(isam_error::kBadFreeLink) : false;
    }
    at = next;
  }
}

void EngineImpl::DeleteChainedRecord(IsamFile* f, int32_t ref) {
  std::vector<int32_t> slots;
  {
    OperationScope scope(*this, f, kCheckWrite | kCheckExclusive);
    // The whole chain is checked before anything is freed: freeing a slot
    // that another record uses would lose that record.
    if (!scope.entered() || !CollectChain(f, ref, &slots)) return;
  }
  for (int32_t slot : slots) {
    DeleteRecord(f, slot);
    if (!ok_) return;
  }
}

void EngineImpl::ReadChainedRecord(IsamFile* f, int32_t ref, void* buffer, uint16_t& length) {
  OperationScope scope(*this, f, kCheckSync);
  if (!scope.entered()) return;
  const int32_t s = f->desc[0].size;
  if (!EnsureRecordBuffer(static_cast<size_t>(s))) return;
  uint8_t* slot = record_buffer_.data();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // A main slot whose first bytes another station has locked is read
  // without them when this station already held a lock on the file (or the
  // file is not shared); under the read lock taken just for this read, the
  // lock conflict is reported instead.
  const bool tolerant = !UsesProtocol(f) || !f->lock->temporary;
  size_t capacity = length;
  size_t got = 0;
  int32_t next = ref;
  bool main = true;
  bool locked_main = false;
  // A chain longer than the slots in use can only be a loop.
  for (int32_t visited = 0;; ++visited) {
    if (visited > f->desc[0].in_use || next < 0 || (!main && next > f->desc[0].in_use)) {
      Fail(isam_error::kBadFreeLink);
      break;
    }
    bool read_ok;
    if (main && tolerant) {
      read_ok = ReadRecordTolerant(f, next, slot);
      if (!read_ok && error_ == isam_error::kRecordLocked) {
        locked_main = true;
        read_ok = true;
        Reset();
      }
    } else {
      read_ok = DosReadExactly(f->data, SlotOffset(f, 0, next), slot, static_cast<size_t>(s));
    }
    if (!read_ok) break;
    size_t room = ChainRoom(s, main);
    size_t count = std::min<size_t>({GetU16(slot + ChainCountAt(s)), room, capacity - got});
    std::memcpy(out + got, slot + ChainDataAt(main), count);
    got += count;
    next = GetI32(slot + ChainNextAt(s));
    main = false;
    if (next == 0 || got >= capacity) break;
  }
  length = static_cast<uint16_t>(got);
  if (ok_ && locked_main) Fail(isam_error::kRecordLocked);
}

}  // namespace zantoria
