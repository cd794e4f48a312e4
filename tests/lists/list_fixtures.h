// Shared fixtures of the list tests: an area table, a progress recorder,
// records, settings with visible colour codes, and golden files.
#ifndef ZANTORIA_TESTS_LISTS_LIST_FIXTURES_H_
#define ZANTORIA_TESTS_LISTS_LIST_FIXTURES_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filedb/file_record.h"
#include "lists/area_info.h"
#include "lists/list_progress.h"
#include "lists/list_settings.h"
#include "pictures/calendar.h"
#include "support/golden.h"

namespace zantoria::testing {

class FakeAreas : public AreaInfo {
 public:
  void Add(int area, std::string name, bool selected = true, bool replaced = false) {
    names_[area] = std::move(name);
    if (selected) selected_.insert(area);
    if (replaced) replaced_.insert(area);
  }
  bool IsSelected(int area) const override { return selected_.count(area) != 0; }
  bool IsReplaced(int area) const override { return replaced_.count(area) != 0; }
  std::string AreaName(int area) const override {
    auto it = names_.find(area);
    return it == names_.end() ? std::string() : it->second;
  }

 private:
  std::map<int, std::string> names_;
  std::set<int> selected_;
  std::set<int> replaced_;
};

class RecordingProgress : public ListProgress {
 public:
  void ShowArea(int area, std::string_view name) override {
    calls.push_back("area " + std::to_string(area) + " " + std::string(name));
  }
  void ShowWriting(std::string_view file_name, ListKind list) override {
    calls.push_back(std::string(list == ListKind::kAscii ? "ascii " : "colour ") + std::string(file_name));
  }
  std::vector<std::string> calls;
};

// A record in use with the given fields; no date unless set.
inline FileRecord MakeRecord(int area, std::string name, int32_t size, std::string description,
                             uint16_t downloads = 0, uint16_t flags = 0, std::string password = "") {
  FileRecord r;
  r.Area = static_cast<uint16_t>(area);
  r.Name = std::move(name);
  r.Size = size;
  r.Description = std::move(description);
  r.Downloads = downloads;
  r.Flags = flags;
  r.Password = std::move(password);
  r.UploadDate = DmyToDay(15, 3, 1993);
  r.LastDownloadDate = DmyToDay(20, 3, 1993);
  return r;
}

// Attaches an extended description as the BBS stores it: the text and one
// closing byte that is not part of it.
inline void SetExtDesc(FileRecord& r, const std::string& text) {
  r.ExtDesc = text + '\0';
  r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
}

// Settings whose colour codes show their number: code k is "@" and the
// k-th letter twice and "@" (code 1 "@aa@", code 19 "@ss@").
inline ListSettings TestSettings() {
  ListSettings s;
  for (int k = 1; k <= ListSettings::kColourCodes; ++k) {
    s.colour_codes[static_cast<size_t>(k - 1)] =
        std::string("@") + static_cast<char>('a' + k - 1) + static_cast<char>('a' + k - 1) + "@";
  }
  s.bbs_title = "The Demo BBS";
  s.datePicture = "mm/dd/yy";
  s.titleFillChar = '-';
  return s;
}

// Joins lines the way a list stores them: each followed by CR LF.
inline std::string AsListBytes(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Compares `actual` with tests/lists/golden/<name>, byte for byte. With
// the environment variable ZANTORIA_UPDATE_GOLDEN set, writes the file
// instead.
inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "golden" / name;
  ExpectGoldenFile(path.string(), name, actual);
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_LISTS_LIST_FIXTURES_H_
