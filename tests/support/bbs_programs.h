// The BBS's programs run as separate processes, and the records, list
// configurations and lists they share, for tests in which several
// programs (stations) use one file database at once.
#ifndef ZANTORIA_TESTS_SUPPORT_BBS_PROGRAMS_H_
#define ZANTORIA_TESTS_SUPPORT_BBS_PROGRAMS_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace zantoria::testing {

using SteadyClock = std::chrono::steady_clock;

inline double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// A program started in `dir` in a process group of its own, standard input
// and output on /dev/null and standard error into `errors`, with the
// variables of `env` ("NAME=value") set for it alone.
class Program : public ChildProcess {
 public:
  Program(const std::string& dir, const std::vector<std::string>& args, const std::string& errors,
          const std::vector<std::string>& env = {})
      : ChildProcess(args, ChildOptions{dir, "/dev/null", "/dev/null", errors, env}), errors_(errors) {}

  std::string Errors() const { return ReadFileBytes(errors_).value_or(""); }

 private:
  std::string errors_;
};

// Whether any process holds a lock on bytes [offset, offset + length) of
// `path` (0: to the end of the file), asked with an open-file-description
// lock test, which sees the engine's locks.
inline bool Locked(const std::string& path, int64_t offset, int64_t length) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  const bool locked = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// The records: names unique in the whole database, so that an entry of the
// alphabetized list names one record. Old ones (there before anything
// starts) are O0000000.ZIP ..., imported ones N0000000.ZIP ...; five areas,
// as the demo BBS has.
inline std::string RecordName(char kind, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%07d.ZIP", kind, i);
  return name;
}

inline std::string RecordLine(char kind, int i) {
  return R"({"Name":")" + RecordName(kind, i) + R"(","Area":)" + std::to_string(1 + i % 5) + R"(,"Size":)" +
         std::to_string(1000 + i % 50000) + R"(,"UploadDate":"2026-11-)" + std::to_string(10 + i % 20) +
         R"(","UploadTime":"12:00:00","Description":"File number )" + std::to_string(i) + R"("})" + "\n";
}

// An ASCII list only, one-line entries, nothing but entries naming files:
// no totals, top ten, include or header files, no archive, no activity log
// (docs/list-config.md has the lines).
inline std::string ListConfig(const std::string& list) {
  // clang-format off
  const std::vector<std::string> lines = {
      "C:\\WC", list, "C:\\NOARCH.ZIP", "NONE", "", "=", "ALL", "S",  // lines 1-8
      "N", "N", "N", "N", "N", "N", "N", "N", "N", "N",                // lines 9-18
      "ASCII", "N", "Withheld", "", "mm/dd/yy"};                        // lines 19-23
  // clang-format on
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The file names of a list's entries, with how often each occurs. A
// one-line entry starts with the name in 13 columns, then the size in
// kilobytes and "k".
inline std::map<std::string, int> ListedNames(const std::string& list) {
  static const std::regex entry(R"(^([A-Z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Z0-9]{0,3})?) +[0-9]+k )");
  std::map<std::string, int> names;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) names[m[1]] += 1;
  }
  return names;
}

// The names in zantoria-db dump's output, with how often each occurs.
inline std::map<std::string, int> DumpedNames(const std::string& dump) {
  static const std::regex name(R"re("Name":"([^"]*)")re");
  std::map<std::string, int> names;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, name)) names[m[1]] += 1;
  }
  return names;
}

// One batch of an import running beside list runs: its records and when
// it ran.
struct ImportBatch {
  std::vector<std::string> names;
  SteadyClock::time_point started, ended;
  bool done = false;
};

// What a list run that ran from `started` to `ended` listed, against the
// records: every file of `base` (there before anything started) and of
// every batch that had ended before the run started existed throughout and
// must be listed exactly once; a file of a batch that overlapped the run
// at most once; nothing else. Sets `overlapped` when a batch overlapped
// the run and `saw` when the list holds a file of such a batch.
inline void ExpectListOfRun(const std::map<std::string, int>& listed, const std::set<std::string>& base,
                            const std::vector<ImportBatch>& batches, SteadyClock::time_point started,
                            SteadyClock::time_point ended, bool* overlapped = nullptr, bool* saw = nullptr) {
  std::set<std::string> throughout = base, meanwhile;
  bool overlap = false;
  for (const ImportBatch& b : batches) {
    if (b.done && b.ended < started) {
      throughout.insert(b.names.begin(), b.names.end());
    } else if (b.started < ended) {
      overlap = true;
      meanwhile.insert(b.names.begin(), b.names.end());
    }
  }
  if (overlapped != nullptr) *overlapped = overlap;
  for (const std::string& n : throughout) {
    auto it = listed.find(n);
    ASSERT_EQ(it == listed.end() ? 0 : it->second, 1) << n << " existed throughout the run";
  }
  bool seen = false;
  for (const auto& [n, count] : listed) {
    if (throughout.count(n)) continue;
    ASSERT_TRUE(meanwhile.count(n)) << n << " was no file of the database during the run";
    ASSERT_EQ(count, 1) << n << " was imported during the run";
    seen = true;
  }
  if (saw != nullptr) *saw = seen;
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_BBS_PROGRAMS_H_
