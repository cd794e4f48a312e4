// zantoria --check: reads and checks everything a run would read, and
// changes nothing.
//
// It runs the run's own readers (the list configuration with MakeWild.Dat,
// the bulletin configuration, FileArea.Dat's area names), which write the
// run's lines to the message sink; tests whether the lists could be created
// and ERROR.LOG written (access(2), creating nothing); looks at the include
// files; and opens the file database read-only (on a database shared on a
// network as a reading station, which only locks bytes of its control
// file), checks its structure with the checker of `zantoria-db check`,
// counts the files of the listed areas through key 1 and looks up the
// archived list's record. A database that does not exist yet is reported,
// not created.
//
// The report goes to `out`, one line each (UTF-8): every resolved path as
// "<what>: <DOS name> -> <Linux path> (<where from>)", the listed areas with
// their files, the scan, the archiver's command line and whether the
// archived list's record exists. A problem is written with the words a run
// would use (to the sink, or to `out` for what a run writes to ERROR.LOG),
// and a line "zantoria: hint: ..." goes to `err`. docs/run.md shows a report.
//
// The exit code is the one the run would have: 0 when it would work, 1 for
// the command line, 2 for the configuration (also a list that cannot be
// created), the DOS error number when ERROR.LOG could not be written, 3 for
// the file database (it cannot be opened, or the checker finds problems).
// The first of these in the run's order counts.
#ifndef ZANTORIA_DRIVER_CONFIG_CHECK_H_
#define ZANTORIA_DRIVER_CONFIG_CHECK_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/message_sink.h"
#include "platform/clock.h"
#include "platform/file_io.h"

namespace zantoria {

struct ConfigCheckOptions {
  // The engine's file layer; null: the real one.
  FileIo* file_io = nullptr;
  // How often a database call that meets another station's lock is tried
  // again, 500 to 999 ms apart.
  int lock_retries = 50;
};

// The hint for a file `what` named `dos_name` that a reader did not find:
// the drive variable that is not set, the folder that does not exist, or
// the path looked for.
std::string MissingFileHint(std::string_view dos_name, std::string_view what);

// Checks the configuration of a run with `args` (the configuration file
// and the scan mode, as for a run). Returns the exit code.
int CheckConfiguration(const std::vector<std::string>& args, MessageSink& sink, std::ostream& out,
                       std::ostream& err, Clock& clock, const ConfigCheckOptions& options = {});

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_CONFIG_CHECK_H_
