#include "console/status_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pictures/number_picture.h"
#include "pictures/text_fields.h"
#include "platform/version.h"

namespace zantoria {
namespace {

// Box and shading characters (code page 437).
constexpr char kLightShade = char(176);   // ░
constexpr char kDarkShade = char(178);    // ▓
constexpr char kVertical = char(179);     // │
constexpr char kTopRight = char(191);     // ┐
constexpr char kBottomLeft = char(192);   // └
constexpr char kHorizontal = char(196);   // ─
constexpr char kBottomRight = char(217);  // ┘
constexpr char kTopLeft = char(218);      // ┌

constexpr char kPromptText[] = "Press any key to Continue or Esc to Exit";

// How often the pause prompt looks for a key.
constexpr int64_t kKeyPollMs = 50;

// The banner at the top of the screen: the program's name and version.
std::string Banner() { return " ZANTORIA Ver " + std::string(kProgramVersion) + " "; }

std::string Line(char left, char middle, int count, char right) {
  return std::string(1, left) + std::string(static_cast<size_t>(count), middle) + right;
}

}  // namespace

Elapsed SplitSeconds(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  Elapsed e;
  e.hours = seconds / 3600;
  e.minutes = static_cast<int>(seconds / 60 % 60);
  e.seconds = static_cast<int>(seconds % 60);
  return e;
}

std::string ElapsedText(const Elapsed& e) {
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(e.hours), e.minutes, e.seconds);
  return text;
}

// DESQview cannot exist on Linux, so no DESQview version ever takes the
// place of the network text: the network text is always shown.
std::string NetworkText(int network_type) {
  switch (network_type) {
    case 0:
      return "No Network";
    case 1:
      return "Novell";
    case 2:
      return "Dos Share";
    default:
      return "";
  }
}

StatusScreen::StatusScreen(Screen& screen, Keyboard& keyboard, Clock& clock)
    : screen_(screen), keyboard_(keyboard), clock_(clock) {
  Start();
}

void StatusScreen::Start() {
  start_ms_ = clock_.MonotonicMs();
  seconds_counter_ = 0;
  last_update_second_ = -1;
}

Elapsed StatusScreen::ElapsedSinceStart() { return SplitSeconds((clock_.MonotonicMs() - start_ms_) / 1000); }

void StatusScreen::drawBackground() {
  ScreenUpdate update(screen_);
  background_ = screen_.OpenWindow(Rect{1, 1, kScreenRows, kScreenColumns}, WindowStyle{});
  screen_.WriteAt(1, 1, Line(kTopLeft, kHorizontal, 78, kTopRight), 0x31);
  screen_.WriteAt(2, 1, Line(kVertical, ' ', 78, kVertical), 0x31);
  screen_.WriteAt(3, 1, Line(kBottomLeft, kHorizontal, 78, kBottomRight), 0x31);
  screen_.WriteAt(2, 2, Centre(Banner(), 78), 0x30);
  for (int row = 4; row <= kScreenRows; ++row) {
    screen_.WriteAt(row, 1, std::string(kScreenColumns, kLightShade), 0x07);
  }
}

void StatusScreen::drawStatusLine(int network_type) {
  ScreenUpdate update(screen_);
  elapsed_shown_ = false;
  network_text_ = NetworkText(network_type);
  const int bracket = 23 + static_cast<int>(network_text_.size());
  const std::string blanks(kScreenColumns, ' ');
  screen_.WriteAt(24, 1, blanks, 0x3F);
  screen_.WriteAt(25, 1, blanks, 0x3F);
  screen_.WriteAt(24, 5, "Average  FPS : [", 0x3F);
  screen_.WriteAt(25, 5, "Network Type : [", 0x3F);
  screen_.WriteAt(25, 22, network_text_, 0x3E);
  screen_.WriteAt(25, bracket, "]", 0x3F);
  screen_.WriteAt(24, 49, "Files Written : [", 0x3F);
  screen_.WriteAt(25, 49, "Elapsed  Time : [", 0x3F);
  screen_.WriteAt(25, 67, ElapsedText(ElapsedSinceStart()), 0x3E);
  screen_.WriteAt(25, 76, "]", 0x3F);
  screen_.WriteAt(24, 76, "]", 0x3F);
}

void StatusScreen::openBuilderWindow(bool global) {
  ScreenUpdate update(screen_);
  Rect inner = global ? Rect{13, 11, 18, 71} : Rect{13, 12, 16, 70};
  builder_ = screen_.OpenWindow(inner, FramedWindow(" File List Builder ", 0x1F));
  screen_.WriteAt(13, 16, "Current Area : ", 0x1F);
  if (global) screen_.WriteAt(13, 32, "        GLOBAL LISTING     ", 0x1F);
  screen_.WriteAt(14, 14, Line(kTopLeft, kHorizontal, 52, kTopRight), 0x1A);
  screen_.WriteAt(15, 14, std::string(1, kVertical) + ' ', 0x1A);
  screen_.WriteAt(15, 66, std::string(" ") + kVertical, 0x1A);
  screen_.WriteAt(16, 14, Line(kBottomLeft, kHorizontal, 52, kBottomRight), 0x1A);
  ShowScanning();
}

void StatusScreen::openCurrentListWindow(std::string_view list_base_name) {
  ScreenUpdate update(screen_);
  WindowStyle style = FramedWindow("", 0x1E);
  current_list_ = screen_.OpenWindow(Rect{8, 20, 8, 60}, style);
  screen_.WriteAt(8, 20, Centre(" Current List : " + std::string(list_base_name), 40), 0x1E);
}

void StatusScreen::updateStatusLine(int32_t listed_count, int32_t& written_count) {
  ScreenUpdate update(screen_, ScreenUpdate::kMayDefer);
  const int64_t now = (clock_.MonotonicMs() - start_ms_) / 1000;
  bool elapsed_changed = false;
  if (now != elapsed_second_) {
    elapsed_second_ = now;
    elapsed_text_ = ElapsedText(SplitSeconds(now));
    elapsed_changed = true;
  }
  const bool new_second = now > last_update_second_;
  if (new_second) ++seconds_counter_;
  if (seconds_counter_ >= 3 && new_second) {
    double rate = static_cast<double>(written_count) / seconds_counter_;
    std::string rate_text = PadLeft(RealToText(rate, 4, 2), 6);
    screen_.WriteAt(24, 22, rate_text, 0x3E);
    // The closing bracket stands in line with row 25's, but never inside
    // the rate (which it would cut when the network text is short).
    int bracket = std::max(23 + static_cast<int>(network_text_.size()), 22 + static_cast<int>(rate_text.size()));
    screen_.WriteAt(24, bracket, "]", 0x3F);
    written_count = 0;
    seconds_counter_ = 0;
  }
  last_update_second_ = now;
  // PadLeft(LongToText(listed_count), 8) without a string: this runs for
  // every record.
  char count[12];
  char* const end = count + sizeof count;
  char* begin = std::to_chars(count, end, listed_count).ptr;
  const size_t digits = static_cast<size_t>(begin - count);
  std::memmove(end - digits, count, digits);
  begin = end - digits;
  while (end - begin < 8) *--begin = ' ';
  screen_.WriteAt(24, 67, std::string_view(begin, static_cast<size_t>(end - begin)), 0x3E);
  // The elapsed time changes once a second; row 25 is written only then
  // (and after the pause prompt, which covers it).
  if (elapsed_changed || !elapsed_shown_) {
    screen_.WriteAt(25, 67, elapsed_text_, 0x3E);
    elapsed_shown_ = true;
  }
}

void StatusScreen::showArea(int32_t area, std::string_view area_name) {
  ScreenUpdate update(screen_, ScreenUpdate::kMayDefer);
  screen_.WriteAt(13, 31, LongToText(area), 0x1E);
  screen_.WriteAt(13, 36, Centre(area_name, 34), 0x1E);
}

void StatusScreen::showWriting(std::string_view file_name, bool colour) {
  ScreenUpdate update(screen_, ScreenUpdate::kMayDefer);
  // PadRight(file_name, 16) without a string: this runs for every record.
  char padded[16];
  std::string_view name = file_name;
  if (name.size() < sizeof padded) {
    std::fill(std::copy(name.begin(), name.end(), padded), padded + sizeof padded, ' ');
    name = std::string_view(padded, sizeof padded);
  }
  // The label stays on row 15 from one file to the next: it is written
  // when it is not there yet.
  const WritingLabel label = colour ? WritingLabel::kColour : WritingLabel::kAscii;
  if (colour) {
    if (writing_label_ != label) screen_.WriteAt(15, 26, " Writing Bulletin :  ", 0x1F);
    screen_.WriteAt(15, 46, name, 0x1E);
  } else {
    if (writing_label_ != label) screen_.WriteAt(15, 30, " Writing :  ", 0x1F);
    screen_.WriteAt(15, 41, name, 0x1E);
  }
  writing_label_ = label;
}

void StatusScreen::ShowScanning() {
  ScreenUpdate update(screen_, ScreenUpdate::kMayDefer);
  writing_label_ = WritingLabel::kNone;
  screen_.WriteAt(15, 16, Centre("Scanning ...", 49), 0x1F);
}

void StatusScreen::DrawGlobalBarFrame() {
  screen_.WriteAt(17, 13, "0% " + std::string(50, kLightShade) + " 100%", 0x1F);
}

void StatusScreen::ShowGlobalBar(int32_t records_scanned, int32_t record_count) {
  // Records added by other nodes during the scan, or a record count of 0,
  // must not draw the bar past its frame.
  ScreenUpdate update(screen_, ScreenUpdate::kMayDefer);
  double done = record_count > 0 ? static_cast<double>(records_scanned) / record_count * 50 : 50;
  long length = std::lround(done);  // halves away from zero
  if (length < 0) length = 0;
  if (length > 50) length = 50;
  if (length > 0) screen_.WriteAt(17, 16, std::string(static_cast<size_t>(length), kDarkShade), 0x1E);
}

StatusScreen::PauseAnswer StatusScreen::CheckForEsc() {
  if (!keyboard_.KeyWaiting() || keyboard_.PeekKey() != kKeyEsc) return PauseAnswer::kContinue;
  keyboard_.ReadKey();
  return pausePrompt();
}

StatusScreen::PauseAnswer StatusScreen::pausePrompt() {
  WindowStyle bare;
  bare.fill_attr = 0x4F;
  WindowId prompt;
  {
    ScreenUpdate update(screen_);
    prompt = screen_.OpenWindow(Rect{25, 1, 25, kScreenColumns}, bare);
    screen_.WriteAt(25, 1, Centre(kPromptText, 79), 0xCF);
  }
  while (!keyboard_.KeyWaiting()) clock_.SleepMs(kKeyPollMs);
  PauseAnswer answer = PauseAnswer::kAbort;
  // Esc stays waiting; any other key is taken and has no other effect.
  if (keyboard_.PeekKey() != kKeyEsc) {
    keyboard_.ReadKey();
    answer = PauseAnswer::kContinue;
  }
  screen_.CloseWindow(prompt);
  // The row it covered is back as it was when the prompt opened.
  elapsed_shown_ = false;
  return answer;
}

void StatusScreen::CloseCurrentListWindow() {
  screen_.CloseWindow(current_list_);
  current_list_ = 0;
}

void StatusScreen::CloseBuilderWindow() {
  writing_label_ = WritingLabel::kNone;
  screen_.CloseWindow(builder_);
  builder_ = 0;
}

void StatusScreen::CloseBackground() {
  screen_.CloseWindow(background_);
  background_ = 0;
}

}  // namespace zantoria
