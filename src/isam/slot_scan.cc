/*
 * Checks an in-memory image of a data file slot by slot and rebuilds the records stored in it,
 * passing records and faults to a visitor. The header gives the slot size and count, then the free
 * list and the slots' own bytes give every slot a kind. With the kinds settled, chains are
 * followed from their main slots, claiming continuation slots as they go. What no chain has
 * claimed or released is reported last, so the passes must keep this order.
 */
#include "isam/slot_scan.h"

#include <algorithm>
#include <vector>

#include "isam/isam_file.h"
#include "isam/page.h"

namespace zantoria {
namespace {

// Neither reader checks bounds. Offsets stay inside the image because slot numbers are held to
// 1..in_use before use, and in_use never exceeds the whole slots present.
int32_t I32(const std::string& b, size_t off) { return GetI32(reinterpret_cast<const uint8_t*>(b.data()) + off); }

uint16_t U16(const std::string& b, size_t off) {
  return GetU16(reinterpret_cast<const uint8_t*>(b.data()) + off);
}

// kReleased: a continuation slot of a chain that turned out broken. It
// belongs to that (unreadable) record, so it is no orphan; another chain
// may still claim it.
enum class Slot : uint8_t { kUnknown, kFree, kMain, kContinuation, kClaimed, kReleased };

}  // namespace

SlotScanHeader ScanSlots(const std::string& bytes, SlotScanVisitor& visitor) {
  SlotScanHeader header;
  if (bytes.size() < static_cast<size_t>(kDataHeaderSize)) {
    visitor.OnProblem("data file shorter than its header");
    return header;
  }
  const int32_t s = I32(bytes, kDataHeaderRecordLength);
  header.record_length = s;
  if (s < kMinRecordLength) {
    visitor.OnProblem("record length " + std::to_string(s) + " below " + std::to_string(kMinRecordLength));
    return header;
  }
  const auto slot_size = static_cast<size_t>(s);
  // Slot 0 is the header, hence the minus one, and a partial slot at the end is not counted: 1050
  // bytes in slots of 100 give 10 - 1 = 9. An image shorter than one slot gives -1, which the
  // clamp below turns into 0.
  const int64_t in_file = static_cast<int64_t>(bytes.size() / slot_size) - 1;
  int32_t in_use = I32(bytes, kDataHeaderInUse);
  if (in_use < 0 || in_use > in_file) {
    visitor.OnProblem("data header counts " + std::to_string(in_use) + " slots, the file holds " +
                      std::to_string(in_file));
    in_use = static_cast<int32_t>(std::max<int64_t>(in_file, 0));
  }
  header.slots_in_use = in_use;
  // Set even when the slot count had to be corrected, since the scan can go on with the corrected
  // one.
  header.ok = true;
  auto at = [&](int32_t slot) { return static_cast<size_t>(slot) * slot_size; };
  auto first_byte = [&](int32_t slot) { return static_cast<uint8_t>(bytes[at(slot)]); };

  std::vector<Slot> kind(static_cast<size_t>(in_use) + 1, Slot::kUnknown);
  // The free list.
  for (int32_t f = I32(bytes, kDataHeaderFreeHead); f != -1;) {
    // Marking before following the link makes a loop end: with head 4, 4 linking to 7 and 7 back
    // to 4, the third step finds 4 already free. Marks made before a break stay; slots past it are
    // judged by their bytes below.
    if (f < 1 || f > in_use || kind[static_cast<size_t>(f)] == Slot::kFree || I32(bytes, at(f)) == 0) {
      visitor.OnProblem("free list broken at link " + std::to_string(f));
      break;
    }
    kind[static_cast<size_t>(f)] = Slot::kFree;
    f = I32(bytes, at(f));
  }
  const size_t main_room = ChainRoom(s, /*main=*/true);
  const size_t cont_room = ChainRoom(s, /*main=*/false);
  const size_t count_at = ChainCountAt(s);
  const size_t link_at = ChainNextAt(s);
  for (int32_t r = 1; r <= in_use; ++r) {
    if (kind[static_cast<size_t>(r)] == Slot::kFree) continue;
    // A main slot holds at least one byte of its record: a slot starting
    // with 0 that holds none (a zeroed slot) is no record.
    kind[static_cast<size_t>(r)] = I32(bytes, at(r)) == 0 && U16(bytes, at(r) + count_at) != 0 ? Slot::kMain
                                   : first_byte(r) == kContinuationMark ? Slot::kContinuation
                                                                        : Slot::kUnknown;
  }
  for (int32_t r = 1; r <= in_use; ++r) {
    if (kind[static_cast<size_t>(r)] != Slot::kMain) continue;
    std::string record;
    std::string why;
    std::vector<int32_t> chain;
    const size_t count = U16(bytes, at(r) + count_at);
    // With an impossible count the link is not followed either, so this record's continuation
    // slots stay unclaimed and count as orphans unless another chain takes them.
    if (count > main_room) {
      why = "main slot count " + std::to_string(count) + " above " + std::to_string(main_room);
      record.assign(bytes, at(r), main_room);
    } else {
      record.assign(bytes, at(r), count);
      for (int32_t next = I32(bytes, at(r) + link_at); next != 0;) {
        if (next < 1 || next > in_use) {
          why = "continuation " + std::to_string(next) + " out of range";
          break;
        }
        Slot& next_kind = kind[static_cast<size_t>(next)];
        if (next_kind == Slot::kFree && first_byte(next) == kContinuationMark) {
          // A free list left behind by a crash: the record's chain is taken
          // for the truth.
          visitor.OnProblem("slot " + std::to_string(next) + ": on the free list, but the record at slot " +
                            std::to_string(r) + " continues there");
          next_kind = Slot::kContinuation;
        }
        if (next_kind != Slot::kContinuation && next_kind != Slot::kReleased) {
          why = "continuation " + std::to_string(next) +
                (next_kind == Slot::kClaimed ? " already used by another record" : " is not a continuation slot");
          break;
        }
        const size_t c = U16(bytes, at(next) + count_at);
        if (c > cont_room) {
          why = "continuation " + std::to_string(next) + " count " + std::to_string(c) + " too large";
          break;
        }
        // Claimed only after the count passes, and before moving on, so a chain that loops back to
        // one of its own slots stops at the check above.
        next_kind = Slot::kClaimed;
        chain.push_back(next);
        record.append(bytes, at(next) + ChainDataAt(/*main=*/false), c);
        if (record.size() > kMaxChainedRecordLength) {
          why = "chain longer than a record can be";
          break;
        }
        next = I32(bytes, at(next) + link_at);
      }
    }
    // The visitor judges only records whose chain was read to its end. A reason it returns
    // releases the slots just as a broken chain does: if record 2 fails after claiming slot 5,
    // record 7 may still claim 5.
    if (why.empty()) why = visitor.Judge(r, record);
    if (!why.empty()) {
      // Give the slots back so that another chain claiming them is not blamed.
      for (int32_t c : chain) kind[static_cast<size_t>(c)] = Slot::kReleased;
    }
    // Broken records are passed on too, with the bytes gathered up to the fault.
    visitor.OnRecord(r, std::move(record), why);
  }
  for (int32_t r = 1; r <= in_use; ++r) {
    const Slot k = kind[static_cast<size_t>(r)];
    if (k == Slot::kContinuation) {
      visitor.OnProblem("slot " + std::to_string(r) + ": continuation slot that no record uses");
      ++header.orphaned_slots;
    } else if (k == Slot::kUnknown) {
      const int32_t first = I32(bytes, at(r));
      visitor.OnProblem("slot " + std::to_string(r) + ": neither free, a record, nor a continuation (" +
                        (first == 0 ? std::string("starts with 0 but holds no record bytes")
                                    : "starts with " + std::to_string(first)) +
                        ")");
      ++header.orphaned_slots;
    }
  }
  return header;
}

}  // namespace zantoria
