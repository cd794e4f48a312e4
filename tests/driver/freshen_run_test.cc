// Whole runs that archive the list and freshen its record: the program and
// the real archiver over a copy of the demo BBS. (The runs cut short, which
// neither archive nor freshen, are in scan_test.cc.)
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/bbs_fixture.h"
#include "driver/scan_fixture.h"
#include "support/command.h"
#include "support/db_tool.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace zantoria {
namespace {

using nlohmann::json;
using testing::CrLfLines;
using testing::RunCommand;
using testing::ShellQuoted;
using testing::TempDir;

// The records of the database at `base` (a Linux path) in the order of key
// `key`, one JSON object each.
std::vector<json> Dump(const std::string& base, int key = 1) { return testing::DumpedRecords(base, key); }

std::vector<std::string> Names(const std::vector<json>& records) {
  std::vector<std::string> out;
  for (const json& r : records)
    out.push_back(r["Name"].get<std::string>() + "/" + std::to_string(r["Area"].get<int>()));
  return out;
}

// The demo BBS's database: the archived list WCFILES.ZIP in area 3 between
// two older and one newer upload, a file of the same name in area 4.
const char kRecords[] =
    R"({"Name":"ALPHA.ZIP","Area":1,"Size":1000,"UploadDate":"2020-01-01","UploadTime":"10:00:00","Description":"Alpha"})"
    "\n"
    R"({"Name":"OLD.TXT","Area":3,"Size":10,"UploadDate":"1990-05-05","UploadTime":"09:00:00","Description":"Old"})"
    "\n"
    R"({"Name":"WCFILES.ZIP","Area":3,"Size":1,"UploadDate":"1995-03-21","UploadTime":"13:05:09","Description":"All files of the BBS","Downloads":42,"Key4Text":"Sysop","Key4Number":1,"ExtDesc":"Updated every night"})"
    "\n"
    R"({"Name":"NEWER.TXT","Area":3,"Size":20,"UploadDate":"2026-12-01","UploadTime":"12:00:00","Description":"Newer"})"
    "\n"
    R"({"Name":"WCFILES.ZIP","Area":4,"Size":7,"UploadDate":"1995-03-21","UploadTime":"13:05:09","Description":"Not this one"})"
    "\n";

// The program archives the list with zip into area 3's directory and
// freshens the archive's record, whether FileArea.Dat keeps the directory
// with or without its trailing backslash.
TEST(FreshenRunTest, TheArchivedListsRecordIsFreshenedAfterARun) {
  ASSERT_FALSE(testing::ZantoriaDbBinary().empty());
  for (const char* area3 : {"C:\\WC\\FILES\\AREA3\\", "C:\\WC\\FILES\\AREA3"}) {
    SCOPED_TRACE(area3);
    TempDir dir;
    std::filesystem::copy(testing::SourceDir() + "/examples/demo-bbs", dir.path(),
                          std::filesystem::copy_options::recursive);
    std::vector<testing::AreaRecord> areas;
    for (int n = 1; n <= 5; ++n)
      areas.push_back({"Area " + std::to_string(n), "C:\\WC\\FILES\\AREA" + std::to_string(n) + "\\"});
    areas[2].directory = area3;
    dir.Write("WC/FileArea.Dat", testing::FileAreaBytes(areas));
    testing::ScopedCwd cwd(dir.path());
    testing::ScopedEnv drive("ZANTORIA_DRIVE_C", dir.path());
    testing::ScopedEnv clock("ZANTORIA_CLOCK", "2026-12-16 08:15:42");
    testing::ScopedEnv comspec("COMSPEC", std::nullopt);
    const std::string base = dir.Join("WC/FILEDB/ALLFILES");
    dir.Write("records.jsonl", kRecords);
    ASSERT_EQ(RunCommand(ShellQuoted(testing::ZantoriaDbBinary()) + " create " + ShellQuoted(base)).code, 0);
    ASSERT_EQ(
        RunCommand(ShellQuoted(testing::ZantoriaDbBinary()) + " import " + ShellQuoted(base) + " records.jsonl")
            .code,
        0);
    const std::vector<json> before = Dump(base);
    EXPECT_EQ(Names(Dump(base, 3)), (std::vector<std::string>{"ALPHA.ZIP/1", "OLD.TXT/3", "WCFILES.ZIP/3",
                                                              "NEWER.TXT/3", "WCFILES.ZIP/4"}));

    auto [code, output] = RunCommand(ShellQuoted(testing::ZantoriaBinary()) + " Files.cfg");
    EXPECT_EQ(code, 0) << output;
    const std::optional<std::string> archive = dir.Read("WC/FILES/AREA3/WCFILES.ZIP");
    ASSERT_TRUE(archive.has_value()) << output;
    const int64_t size = static_cast<int64_t>(archive->size());
    EXPECT_GT(size, 22);  // more than an empty zip archive

    const std::vector<json> after = Dump(base);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i]["Name"] == "WCFILES.ZIP" && after[i]["Area"] == 3) {
        EXPECT_EQ(after[i]["Size"], size);
        EXPECT_EQ(after[i]["UploadDate"], "2026-12-16");
        EXPECT_EQ(after[i]["UploadTime"], "08:15:42");
        json a = after[i], b = before[i];
        for (const char* changed : {"Size", "UploadDate", "UploadTime"}) {
          a.erase(changed);
          b.erase(changed);
        }
        EXPECT_EQ(a, b);
      } else {
        EXPECT_EQ(after[i], before[i]);
      }
    }
    // Key 3 (area, date, time): the archive is now area 3's newest upload.
    EXPECT_EQ(Names(Dump(base, 3)), (std::vector<std::string>{"ALPHA.ZIP/1", "OLD.TXT/3", "NEWER.TXT/3",
                                                              "WCFILES.ZIP/3", "WCFILES.ZIP/4"}));
    auto [check, report] = RunCommand(ShellQuoted(testing::ZantoriaDbBinary()) + " check " + ShellQuoted(base));
    EXPECT_EQ(check, 0) << report;

    // The activity log: a new log's blank line, the statistics once, the
    // new size, the news.
    const std::vector<std::string> log = CrLfLines(dir.Read("WC/Activity.DEMO").value_or(""));
    ASSERT_EQ(log.size(), 7u) << dir.Read("WC/Activity.DEMO").value_or("");
    EXPECT_EQ(log[0], " ");
    EXPECT_EQ(log[1], "08:15 Zantoria - Generating File List ");
    EXPECT_EQ(log[2], "        Processed 5 of 5 files.");
    EXPECT_EQ(log[3].rfind("        Time Elapsed : 0 : Hrs  0 : Mins  ", 0), 0u) << log[3];
    EXPECT_EQ(log[4].rfind("        Averaged ", 0), 0u) << log[4];
    EXPECT_EQ(log[5], "        The New File Size for WCFILES.ZIP is : " + std::to_string(size) + " Bytes");
    EXPECT_EQ(log[6], "        WCFILES.ZIP was freshened in the Wildcat Database!");
  }
}

}  // namespace
}  // namespace zantoria
