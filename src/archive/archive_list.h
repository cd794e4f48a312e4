// Archiving the finished ASCII list with the operator's archiver.
//
// Once a run has written the ASCII list completely, the archiver named in
// the list configuration packs it into the archived list, which the BBS
// offers for download. The archiver runs through the command interpreter:
// the program named by COMSPEC when that variable is set (given "/C" and the
// command line as its two arguments), otherwise /bin/sh -c. Its output
// scrolls inside the " Compressing File  " window and, when nobody sees the
// screen, also goes to standard output.
//
// ArchiveList tells how the archiver ended and whether it made the
// archive; the run decides what follows (no freshening after a failure).
// The ASCII list is deleted afterwards (when the configuration asks for it)
// only when the archiver ended with exit status 0 and made the archived
// list: otherwise the operator would be left with no current list at all.
#ifndef ZANTORIA_ARCHIVE_ARCHIVE_LIST_H_
#define ZANTORIA_ARCHIVE_ARCHIVE_LIST_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "archive/child_process.h"
#include "console/screen.h"

namespace zantoria {

// The list configuration's archiving settings.
struct ArchiveSettings {
  bool archiveEnabled = false;         // line 4 is not NONE
  std::string archiverCommand;         // line 4 as written (program names are case-sensitive here)
  std::string archivePath;             // DOS name of the archived list
  std::string asciiListPath;           // DOS name of the ASCII list
  std::string archiverTail;            // line 5, placed after the file names
  bool eraseListAfterArchive = false;  // delete the ASCII list once archived
};

// The archiving window: inner rectangle rows 13-20, columns 2-78, framed and
// shadowed in the program's window style, filled with blanks in 0x1F.
inline constexpr int kArchiveWindowTop = 13;
inline constexpr int kArchiveWindowLeft = 2;
inline constexpr int kArchiveWindowBottom = 20;
inline constexpr int kArchiveWindowRight = 78;
inline constexpr std::uint8_t kArchiveWindowAttr = 0x1F;
inline constexpr std::string_view kArchiveWindowTitle = " Compressing File  ";

// Where the archiver's output scrolls inside it.
inline constexpr int kArchiveOutputTop = 13;
inline constexpr int kArchiveOutputLeft = 3;
inline constexpr int kArchiveOutputBottom = 19;
inline constexpr int kArchiveOutputRight = 77;
inline constexpr std::uint8_t kArchiveOutputAttr = 0x1F;

// `word` as one word of a /bin/sh command: unchanged when it holds only
// characters that the shell takes literally, otherwise in single quotes
// (an embedded ' written as '\'').
std::string ShellWord(std::string_view word);

// The archiver command line: the archiver command, a blank, the archived
// list, a blank, the ASCII list, a blank, the tail. The two file names are
// the Linux paths the DOS names resolve to (an existing file under its real
// name), quoted for the shell where needed. nullopt when either name is on
// an unmapped drive, so that no file can be named.
std::optional<std::string> ArchiverCommandLine(const ArchiveSettings& settings);

// What ArchiveList did.
struct ArchiveResult {
  bool attempted = false;    // archiving was on: the window was opened
  std::string command_line;  // the command line handed to the interpreter
  ChildResult child;         // how the interpreter ended (kNotStarted if it never ran)
  // The archived list exists afterwards and is not the file that was there
  // before (another file, or one whose size or change times differ).
  bool archive_made = false;
  bool list_erased = false;  // the ASCII list was deleted

  // True when archiving was on and failed: the archiver was not started,
  // did not end with exit status 0, or made no archive.
  bool Failed() const { return attempted && (!child.Succeeded() || !archive_made); }
  // Why it failed, as a phrase for the operator ("the archiver exited with
  // status 2"); empty when it did not.
  std::string FailureReason() const;
};

// Archives the ASCII list as the settings say. Does nothing when archiving
// is off. Otherwise opens the archiving window on `screen`, runs the
// archiver (only when the command has a program word and both names
// resolve) with its output scrolling in the window and, when `screen` is
// headless, also written to `out` as lines; then applies the erase rule and
// closes the window.
// REQUIRES: the run ended without abort, the ASCII list was written and is
// closed (the finish routine calls this only then, after the totals and
// footers, before the freshener).
ArchiveResult ArchiveList(const ArchiveSettings& settings, Screen& screen, std::FILE* out = stdout);

}  // namespace zantoria

#endif  // ZANTORIA_ARCHIVE_ARCHIVE_LIST_H_
