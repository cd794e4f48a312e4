// zantoria-db check: every problem of the database, one per line.
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tools/check_database.h"
#include "tools/command_support.h"
#include "tools/progress_line.h"

namespace zantoria {
namespace {

const char kCheckHelp[] =
    "Usage: zantoria-db check BASE\n"
    "Checks the data file (header, free list, record chains), the index file (every\n"
    "B-tree rule of the four keys) and that each key holds exactly the key strings of\n"
    "the stored records. Prints one line per problem and exits with 1 when there is any.\n";

// The list of problems decides the exit code: an empty one gives kOk, and a single entry of
// whatever kind gives kFailed.
int RunCheck(const std::vector<std::string>& args, CommandIo& c) {
  std::ostream& out = c.out;  // the problems: the result asked for
  std::ostream& err = c.err;
  if (args.size() != 1) return UsageError(c, kCheckHelp);
  auto where = Locate(args[0], err);
  if (!where) return LocateFailed(args[0]);
  size_t records = 0;
  std::vector<std::string> problems;
  {
    // The inner block destroys the progress line before a problem or the summary is written.
    ProgressLine progress(err, c.progress, "check", "key entries compared");
    problems = CheckFileDatabase(*where, /*shared=*/true, &records, &progress, c.io);
  }
  // Problem texts are in code page 437, so they are converted to UTF-8 for out.
  for (const auto& p : problems) out << Cp437ToUtf8(p) << "\n";
  if (!problems.empty()) return kFailed;
  // Reached only with no problems. A count of 1 prints "1 record", while 0 and 2 print "0 records"
  // and "2 records".
  Info(c) << where->base() << ": " << records << (records == 1 ? " record" : " records") << ", no problems\n";
  return kOk;
}

}  // namespace

const DbCommand kCheckCommand = {"check", kCheckHelp, RunCheck};

}  // namespace zantoria
