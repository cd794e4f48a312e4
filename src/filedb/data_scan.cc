/*
 * Turns the raw bytes of a data file into a DataScan. ScanSlots walks the slots and reports to a
 * RecordCollector, which files what it is told as readable records, unreadable ones or problem
 * lines, straight into the DataScan being built. The header's findings are copied in after the
 * walk.
 */
#include "filedb/data_scan.h"

#include <cstdio>
#include <span>

#include "isam/slot_scan.h"

namespace zantoria {
namespace {

// Builds the file records from the chains the engine's slot scan finds.
class RecordCollector : public SlotScanVisitor {
 public:
  explicit RecordCollector(DataScan& scan) : scan_(scan) {}

  void OnProblem(std::string problem) override { scan_.problems.push_back(std::move(problem)); }

  std::string Judge(int32_t, const std::string& record) override {
    if (record.size() >= kFixedPartSize) return std::string();
    return "record of " + std::to_string(record.size()) + " bytes, shorter than the 310-byte fixed part";
  }

  void OnRecord(int32_t ref, std::string record, const std::string& why) override {
    if (!why.empty()) {
      // The name only when the bytes read reach past it.
      constexpr size_t kNameEnd = record_layout::kName + 1 + record_layout::kNameCapacity;
      const std::string name = record.size() >= kNameEnd ? Decode(record).Name : std::string();
      scan_.problems.push_back("record at slot " + std::to_string(ref) +
                               (name.empty() ? "" : " (" + Printable(name) + ")") + " unreadable: " + why);
      scan_.unreadable.push_back({ref, std::move(record), why});
      return;
    }
    ScannedRecord sr;
    sr.ref = ref;
    sr.record = Decode(record);
    // A mismatch does not make the record unreadable; it is kept and flagged. With ExtDescLength
    // 40, 350 bytes are expected.
    sr.length_mismatch = record.size() != kFixedPartSize + sr.record.ExtDescLength;
    // Moved last, because the decode and the size test still need `record`.
    sr.bytes = std::move(record);
    scan_.records.push_back(std::move(sr));
  }

 private:
  static FileRecord Decode(const std::string& bytes) {
    return DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }

  DataScan& scan_;
};

}  // namespace

std::string Printable(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    // Unsigned, so that a byte such as 0xE1 is not sign-extended where char is signed. A backslash
    // is escaped too (\x5C), which keeps it distinct from the start of an escape.
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

std::string DescribeRecord(const FileRecord& r) {
  return Printable(r.Name) + " in area " + std::to_string(r.Area);
}

DataScan ScanDataFile(const std::string& bytes) {
  DataScan scan;
  RecordCollector collector(scan);
  const SlotScanHeader header = ScanSlots(bytes, collector);
  scan.header_ok = header.ok;
  scan.record_length = header.record_length;
  scan.slots_in_use = header.slots_in_use;
  scan.orphaned_slots = header.orphaned_slots;
  return scan;
}

}  // namespace zantoria
