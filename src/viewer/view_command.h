// The zantoria-view command: its options, and a run of it that reads one
// bulletin and writes it as plain text, ANSI-coloured text, a web page or
// a folder of web pages, one per area of a colour list (see
// docs/colour-view.md and man/zantoria-view.1).
#ifndef ZANTORIA_VIEWER_VIEW_COMMAND_H_
#define ZANTORIA_VIEWER_VIEW_COMMAND_H_

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/usage_exit.h"
#include "viewer/bulletin_scanner.h"

namespace zantoria {

// Exit codes of zantoria-view.
inline constexpr int kViewOk = 0;
inline constexpr int kViewUsage = kUsageExitCode;
inline constexpr int kViewIoError = 2;

enum class ColorWhen { kAuto, kAlways, kNever };

struct ViewOptions {
  ColorWhen color = ColorWhen::kAuto;
  bool html = false;
  std::optional<std::string> title;
  std::optional<std::string> output;  // -o: a file instead of standard output
  std::optional<std::string> split;   // --split: a folder of pages, one per area
  std::string input;                  // "-" for standard input
  bool help = false;
  bool version = false;
};

// The options of `args` (the arguments after the program's name), or the
// reason they are wrong.
std::variant<ViewOptions, std::string> ParseViewOptions(const std::vector<std::string>& args);

// What a run of the command is given by its process.
struct ViewContext {
  int stdin_fd = 0;
  int stdout_fd = 1;
  bool stdout_is_terminal = false;
  bool no_color = false;        // NO_COLOR is set and not empty
  std::string version_line;     // printed by --version
  std::ostream* err = nullptr;  // messages; REQUIRES: not null
};

// Runs zantoria-view with `args`; returns its exit code.
int RunZantoriaView(const std::vector<std::string>& args, const ViewContext& context);

// Reads `fd` to its end through a scanner into `sink` with a fixed buffer.
// Returns 0, or the errno of a failed read (the sink has then had what was
// read before, and no End).
int ScanFd(int fd, BulletinSink& sink);

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_VIEW_COMMAND_H_
