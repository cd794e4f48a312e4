#include "viewer/area_splitter.h"

namespace zantoria {
namespace {

// A line longer than this (as shown), or in more pieces, is neither a rule
// nor an area title, and is not held.
constexpr size_t kHeldBytes = 256;
constexpr size_t kHeldPieces = 128;
constexpr size_t kRuleWidth = 79;

std::string_view TrimRight(std::string_view s, char c = ' ') {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s, char c = ' ') {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}

// A line of 79 `c`, trailing blanks aside.
bool IsRule(std::string_view text, char c) {
  text = TrimRight(text);
  return text.size() == kRuleWidth && text.find_first_not_of(c) == std::string_view::npos;
}

std::string AreaName(std::string_view title, size_t number) {
  std::string_view name = TrimRight(title);
  if (!name.empty() && name.front() != ' ') {
    const char fill = name.front();
    name = TrimRight(TrimLeft(name, fill), fill);
  }
  name = TrimRight(TrimLeft(name));
  if (name.empty()) return "Area " + std::to_string(number);
  return std::string(name);
}

}  // namespace

AreaSplitter::AreaSplitter(SplitTarget& target) : target_(target), page_(&target.FrontPage()) {}

void AreaSplitter::Text(std::string_view utf8) {
  if (line_start_.size() <= kHeldBytes) {
    line_start_.append(utf8.substr(0, kHeldBytes + 1 - line_start_.size()));
  }
  if (line_start_.size() > kHeldBytes) line_long_ = true;
  if (line_held_) {
    if (line_long_ || line_.pieces.size() >= kHeldPieces) {
      StopHolding();
    } else {
      if (!line_.pieces.empty() && line_.pieces.back().attr == attr_) {
        line_.pieces.back().text.append(utf8);
      } else {
        line_.pieces.push_back(Piece{attr_, std::string(utf8)});
      }
      line_.text.append(utf8);
      return;
    }
  }
  page_->Attribute(attr_);
  page_->Text(utf8);
}

void AreaSplitter::StopHolding() {
  // The current line cannot be part of a header, so neither can the lines
  // held before it: they all go to the current page.
  for (const HeldLine& line : held_) Emit(line, true);
  held_.clear();
  Emit(line_, false);
  line_ = HeldLine{};
  line_held_ = false;
}

void AreaSplitter::LineEnd() {
  if (line_held_) {
    held_.push_back(std::move(line_));
    line_ = HeldLine{};
    Resolve();
  } else {
    page_->LineEnd();
    CountLine(line_start_, line_long_);
  }
  line_held_ = true;
  line_start_.clear();
  line_long_ = false;
}

void AreaSplitter::Resolve() {
  while (!held_.empty()) {
    if (!IsRule(held_[0].text, '=')) {
      Emit(held_[0], true);
      held_.pop_front();
      continue;
    }
    if (held_.size() < 3) return;  // a rule, and maybe a title: wait
    if (!IsRule(held_[2].text, '=')) {
      Emit(held_[0], true);
      held_.pop_front();
      continue;  // the title line may itself begin a header
    }
    areas_.push_back(SplitArea{AreaName(held_[1].text, areas_.size() + 1), 0});
    page_ = &target_.AreaPage(areas_);
    counting_ = false;  // the header itself is no file
    for (const HeldLine& line : held_) Emit(line, true);
    held_.clear();
    counting_ = true;
  }
}

void AreaSplitter::Emit(const HeldLine& line, bool line_end) {
  for (const Piece& piece : line.pieces) {
    page_->Attribute(piece.attr);
    page_->Text(piece.text);
  }
  if (line_end) {
    page_->LineEnd();
    CountLine(line.text, false);
  }
}

void AreaSplitter::CountLine(std::string_view text, bool long_line) {
  if (!counting_ || areas_.empty()) return;
  if (!long_line && IsRule(text, '-')) {
    counting_ = false;  // the area's totals: nothing more of it is a file
    return;
  }
  if (!text.empty() && text.front() != ' ' && text.substr(0, 7) != "DwnLds:") ++areas_.back().files;
}

void AreaSplitter::End(bool line_open) {
  for (const HeldLine& line : held_) Emit(line, true);
  held_.clear();
  if (line_held_) Emit(line_, false);
  if (line_open) CountLine(line_start_, line_long_);
  target_.Finish(areas_, line_open);
}

}  // namespace zantoria
