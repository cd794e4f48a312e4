// The file areas of the BBS as one run sees them.
//
// For every area number 1 to 999 the table keeps the area's name (from
// FileArea.Dat), whether the run lists the area (the selection line of the
// list configuration) and whether its descriptions are replaced (the
// replacement line). Area directories are not kept: they are read from
// FileArea.Dat each time one is asked for.
//
// FileArea.Dat holds one 119-byte record per area, area k in record k:
// offset 0 the name (length byte + up to 30 characters), offset 31 the
// directory (length byte + text). It is opened with no sharing restriction,
// only read, and closed again by every operation. A missing file, or a
// file that ends before an area's record, gives that area an empty name and
// an empty directory.
#ifndef ZANTORIA_DRIVER_AREA_TABLE_H_
#define ZANTORIA_DRIVER_AREA_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

class AreaTable {
 public:
  static constexpr int kCapacity = 999;
  static constexpr size_t kRecordSize = 119;
  static constexpr size_t kNameOffset = 0;
  static constexpr size_t kNameMax = 30;
  static constexpr size_t kDirectoryOffset = 31;

  AreaTable();

  // Names the FileArea.Dat to read and the number of areas of the BBS
  // (values above kCapacity count as kCapacity, below 0 as 0).
  void SetSource(std::string file_area_name, int highest_area);

  int highest_area() const { return highest_area_; }

  // Fills the name of areas 1 to the highest area from FileArea.Dat; the
  // names of every other area are empty.
  void LoadAreaNames();

  // The directory text of area `area`'s record; empty when the file cannot
  // be read, ends before that record, or `area` is outside 1 to 999.
  std::string AreaDirectory(int area) const;

  // Sets the selected marks from the text of the selection line:
  //   INCLUDE a b c-d ...  lists only the areas named;
  //   EXCLUDE a b c-d ...  lists every area but those named;
  //   ALL                  lists areas 1 to the highest area.
  // Any other line lists no area.
  void ApplySelection(std::string_view line);

  // Sets the replaced marks from the text of the replacement line: ALL
  // marks areas 1 to the highest area; otherwise every word is an area
  // number or a range. An empty line marks nothing.
  void ApplyReplacement(std::string_view line);

  // Areas outside 1 to 999 are neither selected nor replaced and have an
  // empty name.
  bool IsSelected(int area) const;
  bool IsReplaced(int area) const;
  std::string AreaName(int area) const;

 private:
  // Record `area` of FileArea.Dat: 119 bytes, zeros where the file has none.
  // False when the file cannot be opened or the record is not in it at all.
  bool ReadRecord(int area, std::array<uint8_t, kRecordSize>& record) const;

  // Gives `value` to each area named by `words[first]` onwards: a number,
  // or a range "low-high" split at its first dash. Areas outside 1 to 999
  // are skipped.
  static void MarkWords(const std::vector<std::string>& words, size_t first, uint8_t value,
                        std::array<uint8_t, kCapacity + 1>& marks);

  std::string file_area_name_;
  int highest_area_ = 0;
  // Indexed by area number; index 0 is never used.
  std::array<std::string, kCapacity + 1> names_;
  std::array<uint8_t, kCapacity + 1> selected_;
  std::array<uint8_t, kCapacity + 1> replaced_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_AREA_TABLE_H_
