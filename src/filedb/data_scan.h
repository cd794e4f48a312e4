// Reads the file records straight from the bytes of an ALLFILES data file,
// without its index: what `check` compares the keys with and what `rebuild`
// salvages into the new database.
//
// The engine's slot scan (isam/slot_scan.h) tells the slots apart and
// follows each record's chain; a record is readable when its chain is
// whole and gives at least the 310-byte fixed part. A record's main slot
// starts with its Status (0).
#ifndef ZANTORIA_FILEDB_DATA_SCAN_H_
#define ZANTORIA_FILEDB_DATA_SCAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "filedb/file_record.h"

namespace zantoria {

struct ScannedRecord {
  int32_t ref = 0;    // main slot
  std::string bytes;  // the stored record as read from its chain
  FileRecord record;  // decoded from `bytes`
  // The stored length disagrees with 310 + ExtDescLength.
  bool length_mismatch = false;
};

// A record whose main slot was found but whose chain is not whole.
struct UnreadableRecord {
  int32_t ref = 0;    // main slot
  std::string bytes;  // what could be read: the main slot's bytes at least
  std::string why;
};

struct DataScan {
  bool header_ok = false;
  int32_t record_length = 0;
  int32_t slots_in_use = 0;
  int32_t orphaned_slots = 0;                // slots in use that belong to no record
  std::vector<ScannedRecord> records;        // readable records, in slot order
  std::vector<UnreadableRecord> unreadable;  // in slot order
  // One line per problem: unreadable records, stray slots, a bad free list.
  std::vector<std::string> problems;
};

DataScan ScanDataFile(const std::string& bytes);

// A key string or name shown safely: printable ASCII as is, other bytes as
// \xHH.
std::string Printable(std::string_view bytes);

// A record as the problem lines name it: "NAME in area N".
std::string DescribeRecord(const FileRecord& r);

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DATA_SCAN_H_
