#include "lists/extended_description.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// The high bit of each byte of `x` that is a blank.
uint64_t BlankBits(uint64_t x) {
  constexpr uint64_t kBlanks = 0x2020202020202020u;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const uint64_t y = x ^ kBlanks;  // a zero byte where x has a blank
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

// True when `piece` holds two blanks in a row, eight bytes at a time.
bool HasBlankPair(std::string_view piece) {
  const char* p = piece.data();
  size_t n = piece.size();
  uint64_t carried = 0;  // the last byte of the word before was a blank
  while (n >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    const uint64_t bits = BlankBits(x);
    // Bytes are in memory order from the low end: a blank whose next
    // byte is a blank, within the word or across from the word before.
    if ((bits & (bits >> 8)) != 0 || (carried & bits & 0x80u) != 0) return true;
    carried = bits >> 56;
    p += 8;
    n -= 8;
  }
  bool after = carried != 0;
  for (; n > 0; --n, ++p) {
    const bool blank = *p == ' ';
    if (blank && after) return true;
    after = blank;
  }
  return false;
}

// Writes `piece` at `w`, dropping every blank that follows a blank, and
// returns the end. `after_blank` says whether the byte before `w` is a
// blank, and is kept up to date: a blank is dropped when the byte before
// it is a blank, whether that byte was dropped or written.
char* PutSqueezed(char* w, std::string_view piece, bool& after_blank) {
  if (piece.empty()) return w;
  if (!(after_blank && piece[0] == ' ') && !HasBlankPair(piece)) {
    // Nothing to drop: most stored lines have single blanks only.
    std::memcpy(w, piece.data(), piece.size());
    after_blank = piece.back() == ' ';
    return w + piece.size();
  }
  bool after = after_blank;
  for (const char c : piece) {
    const bool blank = c == ' ';
    *w = c;
    w += !(blank && after);
    after = blank;
  }
  after_blank = after;
  return w;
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
  for (;;) {
    const void* found = std::memchr(ext_desc.data() + start, kCarriageReturn, walk - start);
    if (found == nullptr) break;
    const size_t i = static_cast<size_t>(static_cast<const char*>(found) - ext_desc.data());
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
  // follows a blank dropped, and trimmed. The text of a slot is built in
  // one of the two work buffers from the carry, which lies in the other.
  std::string_view carry;
  for (int k = 0; k < line_count; ++k) {
    char* const first = work_[k % 2].data();
    char* w = first;
    bool after_blank = false;
    w = PutSqueezed(w, carry, after_blank);
    if (!after_blank) *w++ = ' ';
    after_blank = true;
    w = PutSqueezed(w, slots[k], after_blank);
    const std::string_view text = Trimmed(std::string_view(first, static_cast<size_t>(w - first)));
    if (text.size() > static_cast<size_t>(kContinuationWidth)) {
      const WrapPoint p = WrapSplit(text, kContinuationWidth);
      AddLine(text.substr(0, p.head));
      carry = text.substr(p.rest);
    } else {
      AddLine(text);
      carry = {};
    }
  }
  while (carry.size() > static_cast<size_t>(kContinuationWidth)) {
    const WrapPoint p = WrapSplit(carry, kContinuationWidth);
    AddLine(carry.substr(0, p.head));
    carry = carry.substr(p.rest);
  }
  if (!carry.empty()) AddLine(carry);
}

std::vector<std::string> ContinuationTexts(uint16_t stored_length, std::string_view ext_desc) {
  ContinuationReflow reflow;
  reflow.Reflow(stored_length, ext_desc);
  std::vector<std::string> out;
  for (size_t i = 0; i < reflow.count(); ++i) out.emplace_back(reflow.line(i));
  return out;
}

}  // namespace zantoria
