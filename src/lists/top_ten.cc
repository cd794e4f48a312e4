/*
 * Keeps the table sorted by insertion as files are offered, then lays out slots 1 to 5 beside
 * slots 6 to 10.
 */
#include "lists/top_ten.h"

#include "pictures/pictures.h"

namespace zantoria {
namespace {

constexpr size_t kNameBytes = 12;

std::string Column(const TopTenSlot& s) { return PadRight(s.name, 15) + PadLeft(LongToText(s.count), 4); }

}  // namespace

void TopTenTable::Offer(std::string_view name, uint16_t downloads) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].count < downloads) {
      // Runs from the bottom up, so that each slot is read before it is overwritten.
      for (size_t j = slots_.size() - 1; j > i; --j) slots_[j] = std::move(slots_[j - 1]);
      slots_[i].name = std::string(name.substr(0, kNameBytes));
      slots_[i].count = downloads;
      return;
    }
  }
}

std::vector<std::string> TopTenTable::BlockLines(std::string_view heading) const {
  std::vector<std::string> lines;
  lines.push_back(Centre(heading, 79));
  lines.emplace_back();
  const bool two_columns = slots_[5].count != 0;
  // Two 19-byte columns and the gap of 3 make 41 of 79 bytes, centred by 19 blanks; one column
  // needs about 12 more.
  const std::string indent = two_columns ? std::string() : RepeatChar(' ', 12);
  for (size_t i = 0; i < 5; ++i) {
    // Loses nothing on the right, since slot i + 5 is filled only after slot i.
    if (slots_[i].count == 0) continue;
    std::string row = indent + RepeatChar(' ', 19) + Column(slots_[i]) + "   ";
    if (slots_[i + 5].count != 0) row += Column(slots_[i + 5]);
    lines.push_back(std::move(row));
  }
  return lines;
}

void TopTenTable::Clear() { slots_ = {}; }

}  // namespace zantoria
