#include "lists/extended_description.h"

#include <algorithm>
#include <array>

#include "pictures/text_fields.h"

namespace zantoria {
namespace {

constexpr char kCarriageReturn = '\r';

}  // namespace

std::vector<std::string> ContinuationTexts(uint16_t stored_length, std::string_view ext_desc) {
  std::vector<std::string> out;
  if (stored_length == 0) return out;

  // Split into line slots. The last stored byte is not part of the text.
  std::array<std::string, kExtDescSlots> slots;
  int current = 0;
  const size_t walk = std::min<size_t>(stored_length - 1u, ext_desc.size());
  for (size_t i = 0; i < walk; ++i) {
    const char c = ext_desc[i];
    if (c == kCarriageReturn) {
      if (current == kExtDescSlots - 1) break;
      ++current;
      continue;
    }
    if (slots[current].size() < kExtDescSlotBytes) slots[current].push_back(c);
  }
  const int line_count = current + 1;

  // Reflow at the continuation width, carrying what does not fit into the
  // next slot.
  std::string carry;
  for (int k = 0; k < line_count; ++k) {
    std::string text = carry + " " + slots[k];
    carry.clear();
    text = TrimBoth(SqueezeBlanks(text));
    if (text.size() > static_cast<size_t>(kContinuationWidth)) {
      WrappedText w = WrapAt(text, kContinuationWidth, false);
      text = std::move(w.head);
      carry = std::move(w.rest);
    }
    out.push_back(text);
    if (k == line_count - 1 && !carry.empty()) {
      while (carry.size() > static_cast<size_t>(kContinuationWidth)) {
        WrappedText w = WrapAt(carry, kContinuationWidth, false);
        out.push_back(std::move(w.head));
        carry = std::move(w.rest);
      }
      out.push_back(carry);
    }
  }
  return out;
}

}  // namespace zantoria
