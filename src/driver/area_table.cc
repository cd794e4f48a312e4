/*
 * Reads area names and directories from a file of fixed-size records and keeps two marks per area,
 * selected and replaced. SetSource must come first: LoadAreaNames and an ALL line use the highest
 * area as it stands when they run, and a later change does not redo them. The lookups check the
 * area number before they index an array.
 */
#include "driver/area_table.h"

#include <algorithm>
#include <vector>

#include "driver/config_text.h"
#include "pictures/upper_case.h"
#include "platform/files.h"

namespace zantoria {
namespace {

// The counted string at `offset` of `record`, at most `max` characters and
// never past the record's end.
template <size_t N>
std::string CountedString(const std::array<uint8_t, N>& record, size_t offset, size_t max) {
  size_t length = std::min<size_t>(record[offset], max);
  // The length byte comes from the file and may claim too much; a directory at offset 31 gets at
  // most 119 - 31 - 1 = 87 characters.
  length = std::min(length, N - offset - 1);
  return std::string(reinterpret_cast<const char*>(record.data()) + offset + 1, length);
}

}  // namespace

AreaTable::AreaTable() {
  selected_.fill(0);
  replaced_.fill(0);
}

void AreaTable::SetSource(std::string file_area_name, int highest_area) {
  file_area_name_ = std::move(file_area_name);
  // The clamp keeps loops up to highest_area_ inside the arrays, whose last index is kCapacity.
  highest_area_ = std::clamp(highest_area, 0, kCapacity);
}

bool AreaTable::ReadRecord(int area, std::array<uint8_t, kRecordSize>& record) const {
  record.fill(0);
  if (area < 1 || area > kCapacity) return false;
  BlockFile file;
  if (!file.Open(file_area_name_)) return false;
  // The records before it are read in sequence; a file that ends before
  // the record leaves it empty.
  for (int k = 1; k < area; ++k) {
    // Each skipped record must be complete, or the wanted one cannot exist.
    if (file.Read(record.data(), kRecordSize) < kRecordSize) {
      record.fill(0);
      return false;
    }
  }
  record.fill(0);
  size_t got = file.Read(record.data(), kRecordSize);
  // A record cut short by the end of the file still counts; the fill above has zeroed its missing
  // bytes.
  return got > 0;
}

void AreaTable::LoadAreaNames() {
  // Clearing first means that an early return or a short file leaves no names from an earlier
  // load.
  for (auto& name : names_) name.clear();
  if (highest_area_ == 0) return;
  BlockFile file;
  if (!file.Open(file_area_name_)) return;
  std::array<uint8_t, kRecordSize> record;
  for (int area = 1; area <= highest_area_; ++area) {
    record.fill(0);
    if (file.Read(record.data(), kRecordSize) == 0) break;  // the rest stay empty
    names_[area] = CountedString(record, kNameOffset, kNameMax);
  }
}

std::string AreaTable::AreaDirectory(int area) const {
  std::array<uint8_t, kRecordSize> record;
  if (!ReadRecord(area, record)) return {};
  // The limit of 255 is the most a length byte can hold, so the record's end is what bounds the
  // text.
  return CountedString(record, kDirectoryOffset, 255);
}

void AreaTable::MarkWords(const std::vector<std::string>& words, size_t first, uint8_t value,
                          std::array<uint8_t, kCapacity + 1>& marks) {
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& word = words[i];
    uint32_t low;
    uint32_t high;
    size_t dash = word.find('-');
    if (dash != std::string::npos) {
      low = ReadDecimalOrZero(std::string_view(word).substr(0, dash));
      high = ReadDecimalOrZero(std::string_view(word).substr(dash + 1));
    } else {
      low = high = ReadDecimalOrZero(word);
    }
    // Clamping both ends also drops what lies outside: "990-2000" marks 990 to 999, while "0",
    // "1500" and a reversed "5-3" leave low above high and mark nothing.
    low = std::max<uint32_t>(low, 1);
    high = std::min<uint32_t>(high, kCapacity);
    for (uint32_t area = low; area <= high; ++area) marks[area] = value;
  }
}

void AreaTable::ApplySelection(std::string_view line) {
  std::vector<std::string> words = SplitWords(line);
  std::string first = words.empty() ? std::string() : UpperCase(words[0]);
  uint8_t value;
  selected_.fill(0);
  if (first == "INCLUDE") {
    value = 1;
  } else if (first == "EXCLUDE") {
    // Starts from every area up to kCapacity, not just the highest one; MarkWords then clears
    // those named.
    std::fill(selected_.begin() + 1, selected_.end(), 1);
    value = 0;
  } else {
    // The whole line is compared, not its first word, so "ALL 5" lists no area.
    if (UpperCase(line) == "ALL") {
      for (int area = 1; area <= highest_area_; ++area) selected_[area] = 1;
    }
    return;  // any other line lists no area
  }
  // Starts at word 1 to pass over the keyword.
  MarkWords(words, 1, value, selected_);
}

void AreaTable::ApplyReplacement(std::string_view line) {
  replaced_.fill(0);
  if (UpperCase(line) == "ALL") {
    for (int area = 1; area <= highest_area_; ++area) replaced_[area] = 1;
    return;
  }
  // There is no keyword here, so the areas start at word 0.
  MarkWords(SplitWords(line), 0, 1, replaced_);
}

bool AreaTable::IsSelected(int area) const { return area >= 1 && area <= kCapacity && selected_[area] != 0; }

bool AreaTable::IsReplaced(int area) const { return area >= 1 && area <= kCapacity && replaced_[area] != 0; }

std::string AreaTable::AreaName(int area) const {
  if (area < 1 || area > kCapacity) return {};
  return names_[area];
}

}  // namespace zantoria
