// Cuts the byte stream that a child program writes into display lines.
//
// The stream is what a program would have written to a terminal, so the
// splitter interprets the few controls that move the cursor within a line:
//  - LF ends a line (CR LF too: the CR only returns to the start);
//  - a CR not followed by LF returns to the start of the line, and what
//    follows overwrites it, as a terminal shows a progress counter;
//  - a backspace steps one column back; a tab advances to the next multiple
//    of eight columns;
//  - escape sequences (colours, cursor movement) and the other control
//    characters are dropped, as they have nothing to show in plain lines.
// A line longer than the limit is delivered in pieces of the limit's length,
// and whatever is left when the stream ends is delivered by Finish().
#ifndef ZANTORIA_ARCHIVE_LINE_SPLITTER_H_
#define ZANTORIA_ARCHIVE_LINE_SPLITTER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zantoria {

class LineSplitter {
 public:
  using LineSink = std::function<void(std::string_view line)>;

  static constexpr size_t kDefaultMaxLine = 4096;

  // REQUIRES: max_line > 0; `sink` outlives the splitter.
  explicit LineSplitter(LineSink sink, size_t max_line = kDefaultMaxLine);

  // Takes the next bytes of the stream; complete lines go to the sink.
  void Feed(std::string_view bytes);

  // Ends the stream: a partial last line (text not ended by LF) is delivered.
  void Finish();

 private:
  void Put(char c);
  void Emit();

  enum class Escape { kNone, kAfterEsc, kInSequence };

  LineSink sink_;
  size_t max_line_;
  std::string line_;               // the line being assembled
  size_t column_ = 0;              // where the next character lands in line_
  Escape escape_ = Escape::kNone;  // where we are in an escape sequence
};

}  // namespace zantoria

#endif  // ZANTORIA_ARCHIVE_LINE_SPLITTER_H_
