// Chained records: a logical record longer than one slot is kept in a main
// slot and a chain of continuation slots. A slot's last 6 bytes hold the
// count of record bytes in it (word) and the next slot of the chain
// (dword, 0 at the end); a continuation slot starts with the byte 1.
#include <algorithm>
#include <cstring>
#include <vector>

#include "isam/engine.h"

namespace zantoria {

bool Engine::AllocRecordBuffer(uint16_t size) {
  Reset();
  size_t old = record_buffer_.size();
  if (heap_limit_ - heap_used_ + old < size || heap_used_ > heap_limit_) return false;
  HeapGive(old);
  HeapTake(size);
  record_buffer_.assign(size, 0);
  return true;
}

bool Engine::EnsureRecordBuffer(size_t size) {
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

void Engine::WriteChainedRecord(IsamFile* f, int32_t ref, const void* data, uint16_t length) {
  if (!Enter(f, kCheckWrite)) {
    Leave(f);
    return;
  }
  // The main slot must be a record in use: a chain written into the header
  // slot, past the end or into a free slot would corrupt the file. This is
  // checked before any continuation slot is taken.
  if (ref <= 0) {
    Fail(isam_error::kReferenceZero);
  } else if (ref > f->desc[0].in_use || IsFree(f, 0, ref)) {
    if (ok_) Fail(isam_error::kBadReference);
  }
  Leave(f);
  if (!ok_) return;
  const int32_t s = f->desc[0].size;
  if (!EnsureRecordBuffer(static_cast<size_t>(s))) return;
  uint8_t* buf = record_buffer_.data();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t main_room = static_cast<size_t>(s) - 6;
  const size_t cont_room = static_cast<size_t>(s) - 7;
  int32_t first_cont = 0;
  size_t n = length;
  if (n > main_room) {
    // The tail goes into a new chain, built from its last slot to its first
    // so that each slot can carry its successor's reference.
    size_t tail = n - main_room;
    size_t k = (tail + cont_room - 1) / cont_room;
    int32_t next = 0;
    for (size_t i = k; i-- > 0;) {
      size_t count = i + 1 == k ? tail - (k - 1) * cont_room : cont_room;
      std::memset(buf, 0, static_cast<size_t>(s));
      buf[0] = 1;
      std::memcpy(buf + 1, bytes + main_room + i * cont_room, count);
      PutU16(buf + s - 6, static_cast<uint16_t>(count));
      PutI32(buf + s - 4, next);
      int32_t got = 0;
      AddRecord(f, got, buf);
      if (!ok_) return;
      next = got;
    }
    first_cont = next;
    n = main_room;
  }
  // The old chain of this slot is freed.
  Reset();
  uint8_t raw[4];
  // These reads run outside the operation bracket, so a general DOS error
  // on a shared file is turned into the lock-conflict code here.
  auto read_failed = [&] {
    if (f->lock && error_ == isam_error::kDosFailure) Replace(isam_error::kSharedDosFailure);
  };
  if (!DosReadExactly(f->data, int64_t{s} * ref + s - 4, raw, 4)) return read_failed();
  int32_t old = GetI32(raw);
  while (old != 0) {
    Reset();
    if (old < 1 || old > f->desc[0].in_use) {
      Fail(isam_error::kBadFreeLink);
      return;
    }
    if (!DosReadExactly(f->data, int64_t{s} * old + s - 4, raw, 4)) return read_failed();
    int32_t next = GetI32(raw);
    DeleteRecord(f, old);
    if (!ok_) return;
    old = next;
  }
  std::memset(buf, 0, static_cast<size_t>(s));
  std::memcpy(buf, bytes, n);
  PutU16(buf + s - 6, static_cast<uint16_t>(n));
  PutI32(buf + s - 4, first_cont);
  WriteRecord(f, ref, buf, false);
}

void Engine::DeleteChainedRecord(IsamFile* f, int32_t ref) {
  if (!Enter(f, kCheckWrite | kCheckExclusive)) {
    Leave(f);
    return;
  }
  // The whole chain is checked before anything is freed: freeing a slot
  // that another record uses would lose that record.
  const int32_t s = f->desc[0].size;
  std::vector<int32_t> slots;
  if (ref < 1 || ref > f->desc[0].in_use || IsFree(f, 0, ref)) {
    if (ok_) Fail(isam_error::kBadReference);
  } else {
    uint8_t raw[4];
    for (int32_t at = ref;;) {
      if (!DosReadExactly(f->data, int64_t{s} * at + s - 4, raw, 4)) break;
      slots.push_back(at);
      const int32_t next = GetI32(raw);
      if (next == 0) break;
      uint8_t first = 0;
      if (next < 1 || next > f->desc[0].in_use || static_cast<int32_t>(slots.size()) > f->desc[0].in_use ||
          IsFree(f, 0, next) || !DosReadExactly(f->data, int64_t{s} * next, &first, 1) || first != 1) {
        if (ok_) Fail(isam_error::kBadFreeLink);
        break;
      }
      at = next;
    }
  }
  Leave(f);
  if (!ok_) return;
  for (int32_t slot : slots) {
    DeleteRecord(f, slot);
    if (!ok_) return;
  }
}

void Engine::ReadChainedRecord(IsamFile* f, int32_t ref, void* buffer, uint16_t& length) {
  if (!Enter(f, kCheckSync)) {
    Leave(f);
    return;
  }
  const int32_t s = f->desc[0].size;
  if (!EnsureRecordBuffer(static_cast<size_t>(s))) {
    Leave(f);
    return;
  }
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
      read_ok = DosReadExactly(f->data, int64_t{s} * next, slot, static_cast<size_t>(s));
    }
    if (!read_ok) break;
    size_t room = main ? static_cast<size_t>(s) - 6 : static_cast<size_t>(s) - 7;
    size_t count = std::min<size_t>({GetU16(slot + s - 6), room, capacity - got});
    std::memcpy(out + got, slot + (main ? 0 : 1), count);
    got += count;
    next = GetI32(slot + s - 4);
    main = false;
    if (next == 0 || got >= capacity) break;
  }
  length = static_cast<uint16_t>(got);
  if (ok_ && locked_main) Fail(isam_error::kRecordLocked);
  Leave(f);
}

}  // namespace zantoria
