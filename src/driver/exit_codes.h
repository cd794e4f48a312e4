// The exit codes of zantoria, so that a caller (cron, a script, a systemd
// unit) can tell a finished run from one that left something undone.
// docs/run.md has the table for users.
#ifndef ZANTORIA_DRIVER_EXIT_CODES_H_
#define ZANTORIA_DRIVER_EXIT_CODES_H_

#include "platform/usage_exit.h"

namespace zantoria {

// The run finished: both lists complete, archived and freshened where the
// configuration asks for it. Also a run the operator stopped with Esc, Esc.
inline constexpr int kExitOk = 0;
// The command line: the first argument is missing or names no file.
inline constexpr int kExitCommandLine = 1;
// A wrong use of the command line: an unknown option. The same code in
// every program of the project.
inline constexpr int kExitUsage = kUsageExitCode;
// The configuration: a case where a configuration reader ends the program,
// or the ASCII list's path cannot be used ("Invalid Path").
inline constexpr int kExitConfiguration = 2;
// The file database: the engine could not start, the database could not be
// opened, or an engine error ended the scan.
inline constexpr int kExitDatabase = 3;
// A list could not be written (or put in place of the previous one).
inline constexpr int kExitListWrite = 4;
// The lists are complete, but archiving or freshening failed.
inline constexpr int kExitArchive = 5;
// Stopped by signal N: 128 + N, after the finish routine.
inline constexpr int kExitSignalBase = 128;
// (ERROR.LOG itself could not be written: the run ends with that error's
// DOS error number.) When several apply: the ERROR.LOG failure, then the
// signal, then the first failure of the run.

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_EXIT_CODES_H_
