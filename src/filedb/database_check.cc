/*
 * Checks the database in stages and gathers the disagreements as lines in one result. The
 * structure of both files comes first, then a scan of the data file's bytes, whose records serve
 * as the reference for the last stage, a walk of the four keys through the open database. That
 * walk needs a sound structure and the expected key definitions, so the check ends before it when
 * either is lacking.
 */
#include "filedb/database_check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "filedb/data_scan.h"
#include "filedb/file_record.h"
#include "isam/checker.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace zantoria {
namespace {

constexpr int kKeys = 4;

}  // namespace

DatabaseCheckResult CheckDatabase(const DatabaseCheckInput& input) {
  DatabaseCheckResult result;
  std::vector<std::string>& problems = result.problems;
  const std::string& data_path = input.data_path;
  if (!PathExists(data_path)) {
    problems.push_back("no data file " + data_path);
    return result;
  }

  IsamCheckResult structure = CheckIsamFile(DefaultFileIo(), data_path, input.index_path);
  problems = structure.problems;
  // A length of 0 is not compared, so it adds no line of its own here.
  if (structure.record_length != 0 && structure.record_length != kFileDataRecordLength) {
    problems.push_back("record length " + std::to_string(structure.record_length) + ", the file database uses " +
                       std::to_string(kFileDataRecordLength));
  }
  bool keys_as_expected = structure.keys.size() == kKeys;
  // Bounded by both counts, so an index with too few or too many keys is not read out of range.
  for (size_t k = 0; k < structure.keys.size() && k < kKeys; ++k) {
    if (structure.keys[k].key_length != kFileKeys[k].length ||
        structure.keys[k].duplicates != kFileKeys[k].duplicates) {
      keys_as_expected = false;
    }
  }
  // Reported only when the structure has no problems of its own; otherwise those lines already
  // stand in the result.
  if (!keys_as_expected && structure.ok()) {
    problems.push_back("the index does not hold the four file keys (lengths 15, 15, 12, 30)");
  }

  std::string bytes;
  if (!ReadWholeFile(data_path, &bytes)) {
    problems.push_back("cannot read " + data_path);
    return result;
  }
  DataScan scan = ScanDataFile(bytes);
  for (const UnreadableRecord& u : scan.unreadable) result.unreadable_records.push_back(u.ref);
  // The structure check may have reported the same line already, so each text is added once.
  for (const auto& p : scan.problems) {
    if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
  }
  for (const auto& sr : scan.records) {
    const FileRecord& r = sr.record;
    if (sr.length_mismatch) {
      problems.push_back("record at slot " + std::to_string(sr.ref) + " (" + DescribeRecord(r) +
                         "): " + std::to_string((sr.bytes.size())) + " bytes stored, ExtDescLength " +
                         std::to_string(r.ExtDescLength) + " says " +
                         std::to_string(kFixedPartSize + r.ExtDescLength));
    }
    for (const RecordTextField& t : kRecordTextFields) {
      // The byte at a field's offset is its text length, which must not exceed the field's
      // capacity.
      if (r.fixed[t.offset] > t.capacity) {
        problems.push_back("record at slot " + std::to_string(sr.ref) + " (" + DescribeRecord(r) +
                           "): " + t.name + " length " + std::to_string(r.fixed[t.offset]) + " above " +
                           std::to_string((t.capacity)));
      }
    }
  }
  result.records = scan.records.size();

  // Each key must hold exactly the key strings of the stored records.
  if (!structure.ok() || !keys_as_expected) return result;
  if (input.db == nullptr) {
    problems.push_back(input.open_error.empty() ? "the database cannot be opened" : input.open_error);
    return result;
  }
  FileDatabase& db = *input.db;
  // Points into scan.records, which must not change while the map is in use.
  std::map<int32_t, const FileRecord*> by_slot;
  for (const auto& sr : scan.records) by_slot[sr.ref] = &sr.record;
  for (int k = 1; k <= kKeys; ++k) {
    std::vector<std::pair<std::string, int32_t>> want, have;
    for (const auto& sr : scan.records) want.emplace_back(FileKey(sr.record, k), sr.ref);
    const auto key_id = static_cast<FileKeyId>(k);
    db.RewindKey(key_id);
    int32_t ref = 0;
    std::string key;
    const uint64_t expected = uint64_t{kKeys} * scan.records.size();
    // Progress runs over all four keys: with 100 records the total is 400, and key 3 starts from
    // 200.
    const uint64_t before = uint64_t(k - 1) * scan.records.size();
    while (db.NextKeyEntry(key_id, ref, key)) {
      have.emplace_back(key, ref);
      if (input.progress) input.progress(before + have.size(), expected);
    }
    // The walk also stops on an error. Comparing a partial list would report false missing
    // entries, so this key is skipped and the next one tried.
    if (db.result().code() != db_error::kEndOfKey) {
      problems.push_back("key " + std::to_string(k) + ": cannot be walked (engine error " +
                         std::to_string(db.result().code()) + ")");
      continue;
    }
    // set_difference needs both lists sorted. It counts repeats: an entry held twice but wanted
    // once leaves one extra.
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    std::vector<std::pair<std::string, int32_t>> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    for (const auto& [s, r] : missing) {
      // Missing entries come from scanned records, so their slot is in the map; an extra entry's
      // slot may not be, hence the count test below.
      problems.push_back("key " + std::to_string(k) + ": no entry \"" + Printable(s) +
                         "\" for the record at slot " + std::to_string(r) + " (" + DescribeRecord(*by_slot[r]) +
                         ")");
    }
    for (const auto& [s, r] : extra) {
      problems.push_back("key " + std::to_string(k) + ": entry \"" + Printable(s) + "\" -> slot " +
                         std::to_string(r) +
                         (by_slot.count(r) ? " does not match that record" : " names no readable record"));
    }
  }
  return result;
}

}  // namespace zantoria
