// Reads the file records straight from the bytes of an ALLFILES data file,
// without its index: what `check` compares the keys with and what `rebuild`
// builds the new database from.
//
// Slots are told apart by their first bytes: a free slot holds its free-list
// link there (-1 or a slot number, never 0), a record's main slot holds the
// record's Status (0), and a continuation slot starts with the byte 1. Each
// main slot's chain is followed; a record is readable when its chain stays
// inside the file, runs through continuation slots that nothing else uses,
// and gives at least the 310-byte fixed part.
//
// The free list is trusted only as far as it can be true: a header left
// behind by a crash may name slots that records took since. The walk stops
// at a slot that starts with 0 (a link is never 0: a record's main slot),
// and a record's chain may run through a slot the list names when that
// slot starts as a continuation slot (both are reported as problems).
#ifndef ZANTORIA_TOOLS_DATA_SCAN_H_
#define ZANTORIA_TOOLS_DATA_SCAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "filedb/file_record.h"

namespace zantoria {

struct ScannedRecord {
  int32_t ref = 0;        // main slot
  std::string bytes;      // the stored record as read from its chain
  FileRecord record;      // decoded from `bytes`
  // The stored length disagrees with 310 + ExtDescLength.
  bool length_mismatch = false;
};

// A record whose main slot was found but whose chain is not whole.
struct UnreadableRecord {
  int32_t ref = 0;        // main slot
  std::string bytes;      // what could be read: the main slot's bytes at least
  std::string why;
};

struct DataScan {
  bool header_ok = false;
  int32_t record_length = 0;
  int32_t slots_in_use = 0;
  std::vector<ScannedRecord> records;  // readable records, in slot order
  std::vector<UnreadableRecord> unreadable;  // in slot order
  // One line per problem: unreadable records, stray slots, a bad free list.
  std::vector<std::string> problems;
};

DataScan ScanDataFile(const std::string& bytes);

// A key string or name shown safely: printable ASCII as is, other bytes as
// \xHH.
std::string Printable(std::string_view bytes);

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_DATA_SCAN_H_
