// A small BBS in a temporary directory, mapped as drive C: and made the
// current directory: C:\WC holds MakeWild.Dat and FileArea.Dat, the areas'
// directories are C:\WC\FILES\AREA<n>\, the file database lives in
// C:\WC\FILEDB\ (empty: a run creates the database).
#ifndef ZANTORIA_TESTS_DRIVER_BBS_FIXTURE_H_
#define ZANTORIA_TESTS_DRIVER_BBS_FIXTURE_H_

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace zantoria::testing {

// `text` as a counted string of `size` bytes: the length byte (which may
// claim more than fits), as much of the text as fits, zeros.
inline std::string Counted(std::string_view text, size_t size) {
  std::string out(size, '\0');
  out[0] = static_cast<char>(std::min<size_t>(text.size(), 255));
  size_t n = std::min(text.size(), size - 1);
  out.replace(1, n, text.substr(0, n));
  return out;
}

// A MakeWild.Dat block of `size` bytes (4561 by default).
inline std::string MakeWildBytes(std::string_view bbs_name, std::string_view database_dir, uint8_t network,
                                 uint8_t journal, uint16_t highest_area, size_t size = 4561) {
  std::string block(4561, '\0');
  block.replace(99, 31, Counted(bbs_name, 31));
  block.replace(130, 80, Counted(database_dir, 80));
  block[687] = static_cast<char>(network);
  block[688] = static_cast<char>(journal);
  block[1105] = static_cast<char>(highest_area & 0xFF);
  block[1106] = static_cast<char>(highest_area >> 8);
  block.resize(size);
  return block;
}

struct AreaRecord {
  std::string name;
  std::string directory;
};

// FileArea.Dat records of 119 bytes.
inline std::string FileAreaBytes(const std::vector<AreaRecord>& areas) {
  std::string out;
  for (const AreaRecord& area : areas) {
    std::string record(119, '\0');
    record.replace(0, 31, Counted(area.name, 31));
    record.replace(31, 88, Counted(area.directory, 88));
    out += record;
  }
  return out;
}

// Lines joined with CR LF, each line ended.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

class BbsFixture {
 public:
  // A BBS with `areas` areas named "Area <n>" in C:\WC\FILES\AREA<n>\.
  explicit BbsFixture(int areas = 5)
      : drive_("ZANTORIA_DRIVE_C", dir_.path()), unmapped_("ZANTORIA_DRIVE_Q", std::nullopt), cwd_(dir_.path()) {
    std::vector<AreaRecord> records;
    for (int n = 1; n <= areas; ++n) {
      records.push_back({"Area " + std::to_string(n), "C:\\WC\\FILES\\AREA" + std::to_string(n) + "\\"});
      dir_.MakeDir("WC/FILES/AREA" + std::to_string(n));
    }
    dir_.MakeDir("WC/FILEDB");
    dir_.Write("WC/MakeWild.Dat",
               MakeWildBytes("Test BBS", "C:\\WC\\FILEDB", 0, 0, static_cast<uint16_t>(areas)));
    dir_.Write("WC/FileArea.Dat", FileAreaBytes(records));
  }

  const TempDir& dir() const { return dir_; }

  // Writes a text file of `lines` (CR LF) at `relative`.
  void WriteLines(std::string_view relative, const std::vector<std::string>& lines) const {
    dir_.Write(relative, CrLf(lines));
  }

 private:
  TempDir dir_;
  ScopedEnv drive_;
  ScopedEnv unmapped_;
  ScopedCwd cwd_;
};

// A list configuration for the fixture whose every line is usable: lists
// C:\FILES.TXT and C:\FILES.ZIP, every area, no colour list. Tests change
// single lines.
inline std::vector<std::string> GoodLines() {
  return {
      "C:\\WC",
      "C:\\FILES.TXT",
      "C:\\FILES.ZIP",
      "zip -j",
      "",
      "=",
      "ALL",
      "",
      "Y",
      "Y",
      "Y",
      "Y",
      "Y",
      "N",
      "N",
      "N",
      "N",
      "Y",
      "",
      "N",
      "",
      "",
      "mm/dd/yy",
  };
}

// The code-page-437 bullet of the configuration readers' lines.
inline const std::string kB = "\xFE";

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_DRIVER_BBS_FIXTURE_H_
