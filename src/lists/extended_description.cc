#include "lists/extended_description.h"

#include <algorithm>
#include <array>

#include "pictures/text_fields.h"

namespace zantoria {
namespace {

constexpr char kCarriageReturn = '\r';

bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// `text` without the white bytes (0x00 to 0x20) at both ends.
std::string_view Trimmed(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsWhite(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsWhite(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

}  // namespace

void ContinuationReflow::AddLine(std::string_view text) {
  lines_.append(text);
  ends_.push_back(lines_.size());
}

void ContinuationReflow::Reflow(uint16_t stored_length, std::string_view ext_desc) {
  lines_.clear();
  ends_.clear();
  if (stored_length == 0) return;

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
  // next slot: the carry, a blank and the slot, with every blank that
  // follows a blank dropped, and trimmed.
  carry_.clear();
  for (int k = 0; k < line_count; ++k) {
    text_.resize(carry_.size() + 1 + slots[k].size());
    char* const first = text_.data();
    char* w = first;
    auto put = [&](std::string_view piece) {
      for (const char c : piece) {
        if (c == ' ' && w != first && w[-1] == ' ') continue;
        *w++ = c;
      }
    };
    put(carry_);
    put(" ");
    put(slots[k]);
    text_.resize(static_cast<size_t>(w - first));
    const std::string_view text = Trimmed(text_);
    if (text.size() > static_cast<size_t>(kContinuationWidth)) {
      const WrapPoint p = WrapSplit(text, kContinuationWidth);
      AddLine(text.substr(0, p.head));
      carry_.assign(text.substr(p.rest));
    } else {
      AddLine(text);
      carry_.clear();
    }
    if (k == line_count - 1 && !carry_.empty()) {
      std::string_view rest = carry_;
      while (rest.size() > static_cast<size_t>(kContinuationWidth)) {
        const WrapPoint p = WrapSplit(rest, kContinuationWidth);
        AddLine(rest.substr(0, p.head));
        rest = rest.substr(p.rest);
      }
      AddLine(rest);
    }
  }
}

std::vector<std::string> ContinuationTexts(uint16_t stored_length, std::string_view ext_desc) {
  ContinuationReflow reflow;
  reflow.Reflow(stored_length, ext_desc);
  std::vector<std::string> out;
  for (size_t i = 0; i < reflow.count(); ++i) out.emplace_back(reflow.line(i));
  return out;
}

}  // namespace zantoria
