// A progress line for long work of zantoria-db (an import of 300,000
// records takes most of a minute): one line on standard error, redrawn in
// place, "zantoria-db: import: 120,000 of 300,000 records stored, 5,600/s,
// 32 s left", at most five times a second, and wiped when the work ends.
// Drawn only where someone watches: when standard error is a terminal and
// --quiet is not given; otherwise it costs one comparison per update.
#ifndef ZANTORIA_TOOLS_PROGRESS_LINE_H_
#define ZANTORIA_TOOLS_PROGRESS_LINE_H_

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace zantoria {

class ProgressLine {
 public:
  // `what` names the work ("import"), `done_words` what is counted
  // ("records stored"); `total` 0 when not known (no "of", no time left).
  // REQUIRES: `err` outlives the line.
  ProgressLine(std::ostream& err, bool enabled, std::string what, std::string done_words, uint64_t total = 0);
  // Wipes the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of the total are done; redraws when the last drawing is old
  // enough.
  void Update(uint64_t done) {
    if (enabled_) Draw(done, false);
  }
  // Starts counting another part of the work, from 0.
  void Restart(std::string done_words, uint64_t total);
  // The total, once it is known: the count (and its rate) starts then.
  void set_total(uint64_t total) {
    if (total != total_) Restart(done_words_, total);
  }
  // Wipes the line (before a message, or at the end).
  void Wipe();

  // The line for `done` after `seconds`, as drawn (without the return).
  static std::string Text(const std::string& what, const std::string& done_words, uint64_t done, uint64_t total,
                          double seconds);

 private:
  void Draw(uint64_t done, bool force);

  std::ostream& err_;
  const bool enabled_;
  const std::string what_;
  std::string done_words_;
  uint64_t total_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point drawn_{};
  size_t width_ = 0;  // of the line on the screen
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_PROGRESS_LINE_H_
