// The extended description of a file, reflowed into the continuation lines
// of a long list entry.
//
// The stored text is a sequence of lines separated by carriage returns. It
// is split into at most 15 line slots of at most 80 bytes (the last stored
// byte is not used), and the slots are then rewrapped at 55 columns: text
// left over from one slot flows into the start of the next, runs of blanks
// become one blank and each line loses its leading and trailing white
// bytes. A paragraph stored as many short or long lines thus comes out as
// lines of up to 55 bytes broken at blanks.
#ifndef ZANTORIA_LISTS_EXTENDED_DESCRIPTION_H_
#define ZANTORIA_LISTS_EXTENDED_DESCRIPTION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

inline constexpr int kExtDescSlots = 15;
inline constexpr size_t kExtDescSlotBytes = 80;
inline constexpr int kContinuationWidth = 55;
inline constexpr int kContinuationIndent = 21;

// The reflow of one extended description after another into buffers that
// are kept, so that a scan reflows without allocating once they have grown.
class ContinuationReflow {
 public:
  // Reflows an extended description whose stored length is
  // `stored_length` and whose bytes at hand are `ext_desc` (fewer than
  // stored_length when the record buffer cut it). A stored length of 0
  // gives no line; 1 gives one empty line. The lines stay valid until the
  // next call.
  void Reflow(uint16_t stored_length, std::string_view ext_desc);

  size_t count() const { return ends_.size(); }
  // The bytes of all lines together.
  size_t bytes() const { return lines_.size(); }
  // Line `i`, without its indent. REQUIRES: i < count().
  std::string_view line(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(lines_).substr(begin, ends_[i] - begin);
  }

 private:
  void AddLine(std::string_view text);

  // A slot's text: what the slot before left over, a blank and the slot's
  // bytes, never more than all slots and their blanks together.
  static constexpr size_t kWorkBytes = kExtDescSlots * (kExtDescSlotBytes + 1);

  std::string lines_;                                 // the lines one after another
  std::vector<size_t> ends_;                          // where each line ends in lines_
  std::array<std::array<char, kWorkBytes>, 2> work_;  // slots in turn
};

// The texts of the continuation lines (without their indent): the lines of
// ContinuationReflow as strings.
std::vector<std::string> ContinuationTexts(uint16_t stored_length, std::string_view ext_desc);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_EXTENDED_DESCRIPTION_H_
