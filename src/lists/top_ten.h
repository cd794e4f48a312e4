// The ten most downloaded files of the area being listed, and the block
// that shows them in the ASCII list after the area.
//
// Slots 1 to 10 hold a file name and its download count; a count of 0
// marks an empty slot. A file enters at the first slot whose count is less
// than its own and the slots from there on move down one place, the tenth
// falling out; files with equal counts therefore keep the order in which
// they were listed, and a file with no download never enters. The filled
// slots always run unbroken from slot 1 with counts that never rise.
#ifndef ZANTORIA_LISTS_TOP_TEN_H_
#define ZANTORIA_LISTS_TOP_TEN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

struct TopTenSlot {
  std::string name;    // at most 12 bytes
  uint16_t count = 0;  // downloads; 0 = empty slot
};

class TopTenTable {
 public:
  static constexpr int kSlots = 10;

  // Offers a listed file with `downloads` downloads. The name is cut to 12
  // bytes.
  void Offer(std::string_view name, uint16_t downloads);

  // Slot `i`, 1 to 10.
  // REQUIRES: 1 <= i <= 10.
  const TopTenSlot& slot(int i) const { return slots_[static_cast<size_t>(i - 1)]; }

  // True when slot 1 is empty (and so every slot).
  bool empty() const { return slots_[0].count == 0; }

  // The block's lines: the centred heading, an empty line and up to five
  // rows of two columns (one column, indented further, when no more than
  // five files are held). Does not clear the table.
  std::vector<std::string> BlockLines(std::string_view heading) const;

  void Clear();

 private:
  std::array<TopTenSlot, kSlots> slots_;
};

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_TOP_TEN_H_
