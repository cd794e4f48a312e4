#include "lists/extended_description.h"

#include <algorithm>
#include <array>

#include "pictures/text_fields.h"

namespace zantoria {
namespace {

constexpr char kCarriageReturn = '\r';

// Appends `piece` to `text`, a blank that would follow a blank dropped.
void AppendSqueezed(std::string& text, std::string_view piece) {
  for (const char c : piece) {
    if (c == ' ' && !text.empty() && text.back() == ' ') continue;
    text.push_back(c);
  }
}

// Cuts the white bytes (0x00 to 0x20) off both ends of `text`.
void TrimInPlace(std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  size_t begin = 0;
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  text.resize(end);
  text.erase(0, begin);
}

}  // namespace

std::vector<std::string> ContinuationTexts(uint16_t stored_length, std::string_view ext_desc) {
  std::vector<std::string> out;
  if (stored_length == 0) return out;

  // Split into line slots of at most 80 bytes each (the rest of a longer
  // line is dropped). The last stored byte is not part of the text.
  std::array<std::string_view, kExtDescSlots> slots{};
  const size_t walk = std::min<size_t>(stored_length - 1u, ext_desc.size());
  auto slot = [&](size_t from, size_t to) {
    return ext_desc.substr(from, std::min(to - from, kExtDescSlotBytes));
  };
  int current = 0;
  size_t start = 0;
  size_t end = walk;
  for (size_t i = 0; i < walk; ++i) {
    if (ext_desc[i] != kCarriageReturn) continue;
    if (current == kExtDescSlots - 1) {
      end = i;
      break;
    }
    slots[current++] = slot(start, i);
    start = i + 1;
  }
  slots[current] = slot(start, std::max(start, end));
  const int line_count = current + 1;

  // Reflow at the continuation width, carrying what does not fit into the
  // next slot.
  std::string carry;
  std::string text;
  for (int k = 0; k < line_count; ++k) {
    text.clear();
    AppendSqueezed(text, carry);
    AppendSqueezed(text, " ");
    AppendSqueezed(text, slots[k]);
    carry.clear();
    TrimInPlace(text);
    if (text.size() > static_cast<size_t>(kContinuationWidth)) {
      WrappedText w = WrapAt(text, kContinuationWidth, false);
      out.push_back(std::move(w.head));
      carry = std::move(w.rest);
    } else {
      out.push_back(text);
    }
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
