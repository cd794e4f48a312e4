#include "archive/archive_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "archive/child_text.h"
#include "archive/output_pane.h"
#include "platform/console_out.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/files.h"

namespace zantoria {
namespace {

bool TakenLiterally(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_':
    case '@':
    case '%':
    case '+':
    case '=':
    case ':':
    case ',':
    case '.':
    case '/':
    case '-':
      return true;
    default:
      return false;
  }
}

// The Linux path of DOS name `name`, made safe to stand as one argument.
std::optional<std::string> PathWord(std::string_view name) {
  std::optional<std::string> path = DosPath::Resolve(name);
  if (!path) return std::nullopt;
  // A relative path is taken from our current directory, which the child
  // inherits; one starting with "-" must not look like a switch.
  if (!path->empty() && (*path)[0] == '-') path->insert(0, "./");
  return ShellWord(*path);
}

bool HasProgramWord(std::string_view command) {
  return command.find_first_not_of(" \t") != std::string_view::npos;
}

// What identifies one state of a file: which file it is, its size and its
// change times. An archiver that writes the archive changes at least one.
struct FileState {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  bool operator==(const FileState& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileState StateOf(std::string_view dos_name) {
  FileState state;
  std::optional<std::string> path = DosPath::Resolve(dos_name);
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return state;
  state.exists = true;
  state.dev = st.st_dev;
  state.ino = st.st_ino;
  state.size = st.st_size;
  state.mtime = st.st_mtim;
  state.ctime = st.st_ctim;
  return state;
}

}  // namespace

std::string ShellWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && TakenLiterally(c);
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::optional<std::string> ArchiverCommandLine(const ArchiveSettings& settings) {
  std::optional<std::string> archive = PathWord(settings.archivePath);
  std::optional<std::string> list = PathWord(settings.asciiListPath);
  if (!archive || !list) return std::nullopt;
  return settings.archiverCommand + " " + *archive + " " + *list + " " + settings.archiverTail;
}

std::string ArchiveResult::FailureReason() const {
  if (!Failed()) return {};
  switch (child.outcome) {
    case ChildResult::Outcome::kNotStarted:
      return std::string("the archiver could not be started (") + std::strerror(child.code) + ")";
    case ChildResult::Outcome::kSignalled:
      return "the archiver was ended by signal " + std::to_string(child.code);
    case ChildResult::Outcome::kExited:
      // The shell's own statuses for a command it could not run.
      if (child.code == 127) return "the archiver exited with status 127 (command not found)";
      if (child.code == 126) return "the archiver exited with status 126 (command not executable)";
      if (child.code != 0) return "the archiver exited with status " + std::to_string(child.code);
      break;
  }
  return "the archiver made no archive";
}

ArchiveResult ArchiveList(const ArchiveSettings& settings, Screen& screen, std::FILE* out) {
  ArchiveResult result;
  if (!settings.archiveEnabled) return result;
  result.attempted = true;

  // No swap space to prepare and no interrupt vectors to exchange here: the
  // child is a separate process and our memory stays where it is.
  const WindowId window =
      screen.OpenWindow(Rect{kArchiveWindowTop, kArchiveWindowLeft, kArchiveWindowBottom, kArchiveWindowRight},
                        FramedWindow(kArchiveWindowTitle, kArchiveWindowAttr));
  OutputPane pane(kArchiveOutputTop, kArchiveOutputLeft, kArchiveOutputBottom, kArchiveOutputRight,
                  kArchiveOutputAttr, [&screen](int row, int col, std::string_view text, std::uint8_t attr) {
                    screen.WriteAt(row, col, text, attr);
                  });
  const bool echo = screen.headless() && out != nullptr;
  auto on_line = [&](std::string_view line) {
    std::string text = ChildTextToCp437(line);
    {
      // A scrolled pane reaches the terminal as one change.
      ScreenUpdate update(screen);
      pane.AddLine(text);
    }
    if (echo) ConsoleLine(text, out);
  };

  std::optional<std::string> command_line = ArchiverCommandLine(settings);
  if (command_line) result.command_line = *command_line;
  const FileState before = StateOf(settings.archivePath);
  if (!command_line || !HasProgramWord(settings.archiverCommand)) {
    // Nothing to run: with no program word the interpreter would take the
    // archived list itself for the program.
    result.child.outcome = ChildResult::Outcome::kNotStarted;
    result.child.code = ENOENT;
  } else if (std::string comspec = GetEnv("COMSPEC"); !comspec.empty()) {
    result.child = ChildProcess::Run({comspec, "/C", *command_line}, on_line);
  } else {
    result.child = ChildProcess::RunShell(*command_line, on_line);
  }

  const FileState after = StateOf(settings.archivePath);
  result.archive_made = after.exists && !(after == before);

  // The archiver's word that it succeeded and a new archive on disk are
  // both needed before the list goes; and a list that is its own archive
  // stays.
  if (settings.eraseListAfterArchive && result.child.Succeeded() && result.archive_made &&
      FileExists(settings.asciiListPath) &&
      DosPath::Resolve(settings.archivePath) != DosPath::Resolve(settings.asciiListPath)) {
    result.list_erased = DeleteFile(settings.asciiListPath);
  }
  screen.CloseWindow(window);
  return result;
}

}  // namespace zantoria
