#include "tools/repeated_names.h"

#include <algorithm>
#include <functional>
#include <map>

namespace zantoria {

void RepeatedNames::Add(std::string_view key, uint32_t line) {
  const uint64_t h = std::hash<std::string_view>{}(key);
  marks_.push_back({static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(h), line});
}

std::vector<uint32_t> RepeatedNames::TakeSuspects() {
  auto hash_then_line = [](const Mark& a, const Mark& b) {
    if (a.hash_high != b.hash_high) return a.hash_high < b.hash_high;
    if (a.hash_low != b.hash_low) return a.hash_low < b.hash_low;
    return a.line < b.line;
  };
  std::sort(marks_.begin(), marks_.end(), hash_then_line);
  std::vector<uint32_t> suspects;
  for (size_t i = 0; i < marks_.size();) {
    size_t j = i + 1;
    while (j < marks_.size() && marks_[j].hash_high == marks_[i].hash_high &&
           marks_[j].hash_low == marks_[i].hash_low) {
      ++j;
    }
    if (j - i > 1) {
      for (size_t k = i; k < j; ++k) suspects.push_back(marks_[k].line);
    }
    i = j;
  }
  std::vector<Mark>().swap(marks_);
  std::sort(suspects.begin(), suspects.end());
  return suspects;
}

std::vector<std::pair<uint32_t, uint32_t>> RepeatedNames::Repeats(
    const std::vector<std::pair<uint32_t, std::string>>& suspects) {
  std::map<std::string_view, uint32_t> first_line;
  std::vector<std::pair<uint32_t, uint32_t>> repeats;
  for (const auto& [line, key] : suspects) {
    auto [it, fresh] = first_line.emplace(key, line);
    if (!fresh) repeats.emplace_back(line, it->second);
  }
  return repeats;
}

}  // namespace zantoria
