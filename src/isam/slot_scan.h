// Reading the chained records of a data file straight from its bytes,
// without the index and without opening it: for salvage (a rebuild reads
// what is left of a damaged file) and for the check that compares the keys
// with the records (docs/data-file.md describes the slots and chains).
//
// Slots are told apart by their first bytes: a free slot holds its free-list
// link there (-1 or a slot number, never 0), a record's main slot holds 0
// (the record's first bytes: for the file database its Status) and at
// least one byte of its record, and a continuation slot starts with the
// byte 1. A slot that is none of these, or a continuation slot that no
// record uses, is an orphaned slot: reported as a problem, never as a
// record. Each main slot's chain is
// followed; a chain is whole when it stays inside the file, runs through
// continuation slots that nothing else uses and fits in 65535 bytes.
//
// The free list is trusted only as far as it can be true: a header left
// behind by a crash may name slots that records took since. The walk stops
// at a slot that starts with 0 (a link is never 0: a record's main slot),
// and a record's chain may run through a slot the list names when that
// slot starts as a continuation slot (both are reported as problems).
#ifndef ZANTORIA_ISAM_SLOT_SCAN_H_
#define ZANTORIA_ISAM_SLOT_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zantoria {

// What the scan hands its user, in the order it meets them.
class SlotScanVisitor {
 public:
  virtual ~SlotScanVisitor() = default;
  // A problem of the file: the header, the free list, a slot no record
  // uses. One line of text.
  virtual void OnProblem(std::string problem) = 0;
  // Called for each chain that is whole, with the record's bytes: why the
  // record cannot be used after all (empty: it can). A record refused here
  // gives its continuation slots back, so that another chain through them
  // is not blamed.
  virtual std::string Judge(int32_t ref, const std::string& record) = 0;
  // Each main slot's record, in slot order: `why` is empty for a record
  // that is whole (and not refused by Judge), otherwise it says what is
  // wrong and `record` holds what could be read (the main slot's bytes at
  // least).
  virtual void OnRecord(int32_t ref, std::string record, const std::string& why) = 0;
};

struct SlotScanHeader {
  bool ok = false;             // false: nothing else could be read
  int32_t record_length = 0;   // S
  int32_t slots_in_use = 0;    // as far as the file holds them
  int32_t orphaned_slots = 0;  // slots in use that belong to no record
};

// Scans the data file whose bytes are `bytes`.
SlotScanHeader ScanSlots(const std::string& bytes, SlotScanVisitor& visitor);

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_SLOT_SCAN_H_
