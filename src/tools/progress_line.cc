/*
 * Builds the progress text and keeps it on one screen line by returning to column one and
 * overwriting. Draw, Wipe and the destructor share width_, the length of the text last drawn,
 * which tells how many blanks erase it.
 */
#include "tools/progress_line.h"

#include <utility>

namespace zantoria {
namespace {

// 1234567 as "1,234,567".
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: in "12345" before the 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::string what, std::string done_words,
                           uint64_t total)
    : err_(err),
      enabled_(enabled),
      what_(std::move(what)),
      done_words_(std::move(done_words)),
      total_(total),
      started_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { Wipe(); }

void ProgressLine::Restart(std::string done_words, uint64_t total) {
  done_words_ = std::move(done_words);
  total_ = total;
  started_ = std::chrono::steady_clock::now();
  // Back at the clock's epoch, so the next Update need not wait. width_ stays, as the old text is
  // still on the screen.
  drawn_ = {};
}

std::string ProgressLine::Text(const std::string& what, const std::string& done_words, uint64_t done,
                               uint64_t total, double seconds) {
  std::string text = "zantoria-db: " + what + ": " + Grouped(done);
  if (total > 0) text += " of " + Grouped(total);
  text += " " + done_words;
  // Under a second the rate would be too rough to show.
  if (seconds >= 1.0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    text += ", " + Grouped(static_cast<uint64_t>(rate)) + "/s";
    if (total > done && rate > 0) {
      // 100 of 250 after 10 s is 10/s, and 150 / 10 + 1 gives "16 s left"; the added second keeps
      // it from showing 0.
      text +=
          ", " + std::to_string(static_cast<uint64_t>(static_cast<double>(total - done) / rate) + 1) + " s left";
    }
  }
  return text;
}

void ProgressLine::Draw(uint64_t done, bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - drawn_ < kRedrawEvery) return;
  drawn_ = now;
  const std::string text =
      Text(what_, done_words_, done, total_, std::chrono::duration<double>(now - started_).count());
  // Blanks over what is left of a longer line before.
  err_ << '\r' << text << std::string(width_ > text.size() ? width_ - text.size() : 0, ' ') << std::flush;
  width_ = text.size();
}

void ProgressLine::Wipe() {
  // Nothing is written when no line is showing, so a second Wipe does no harm.
  if (!enabled_ || width_ == 0) return;
  err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace zantoria
