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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

inline constexpr int kExtDescSlots = 15;
inline constexpr size_t kExtDescSlotBytes = 80;
inline constexpr int kContinuationWidth = 55;
inline constexpr int kContinuationIndent = 21;

// The texts of the continuation lines (without their indent) for an
// extended description whose stored length is `stored_length` and whose
// bytes at hand are `ext_desc` (fewer than stored_length when the record
// buffer cut it). A stored length of 0 gives no line; 1 gives one empty
// line.
std::vector<std::string> ContinuationTexts(uint16_t stored_length, std::string_view ext_desc);

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_EXTENDED_DESCRIPTION_H_
