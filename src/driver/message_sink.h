// Where start-up and configuration messages go.
//
// The readers and the run write whole lines of code-page-437 text. The
// console sink puts them on standard output (as UTF-8); tests capture them
// with RecordingSink. Lines added for Linux users (why a run failed, its
// summary, warnings) are notes: they go to standard error, each starting
// "zantoria: ".
#ifndef ZANTORIA_DRIVER_MESSAGE_SINK_H_
#define ZANTORIA_DRIVER_MESSAGE_SINK_H_

#include <string>
#include <string_view>
#include <vector>

namespace zantoria {

// The code-page-437 bullet that starts the configuration readers' lines.
inline constexpr char kBullet = '\xFE';

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Writes one line of code-page-437 text.
  virtual void Line(std::string_view cp437) = 0;
  // Clears the screen before a message that stands alone.
  virtual void ClearScreen() = 0;
  // Writes one note for Linux users (code page 437, "zantoria: " included).
  virtual void Note(std::string_view cp437) = 0;
};

// Lines on standard output; the screen is cleared only on a terminal.
class ConsoleSink : public MessageSink {
 public:
  void Line(std::string_view cp437) override;
  void ClearScreen() override;
  // On standard error, as UTF-8.
  void Note(std::string_view cp437) override;
};

// --quiet: passes on only the notes that tell of something wrong (the
// reason of a non-zero exit, warnings, hints), to the sink it wraps; the
// run's lines on standard output and the closing summary are left out.
class QuietSink : public MessageSink {
 public:
  // REQUIRES: `inner` outlives this.
  explicit QuietSink(MessageSink& inner) : inner_(inner) {}
  void Line(std::string_view) override {}
  void ClearScreen() override {}
  void Note(std::string_view cp437) override {
    if (cp437.substr(0, kSummaryNote.size()) != kSummaryNote) inner_.Note(cp437);
  }

  static constexpr std::string_view kSummaryNote = "zantoria: summary: ";

 private:
  MessageSink& inner_;
};

// Keeps every line, for tests. A cleared screen is recorded as the
// line "<clear>" so that tests can see where it happened.
class RecordingSink : public MessageSink {
 public:
  static constexpr std::string_view kClearMark = "<clear>";

  void Line(std::string_view cp437) override { lines_.emplace_back(cp437); }
  void ClearScreen() override { lines_.emplace_back(kClearMark); }
  void Note(std::string_view cp437) override { notes_.emplace_back(cp437); }

  const std::vector<std::string>& lines() const { return lines_; }
  // The notes, apart from the lines.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> notes_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_MESSAGE_SINK_H_
