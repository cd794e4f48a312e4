#include "viewer/view_command.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "viewer/byte_output.h"
#include "viewer/html_renderer.h"
#include "viewer/text_renderers.h"

namespace zantoria {
namespace {

constexpr size_t kReadSize = 64 * 1024;

const char kUsageText[] =
    "Usage: zantoria-view [OPTION]... FILE\n"
    "Shows a colour bulletin (the colour list, with its @-colour codes, in code\n"
    "page 437) in its colours on the terminal, or writes it as a web page.\n"
    "FILE - reads standard input.\n"
    "\n"
    "  --color[=WHEN]    colours: auto (the default: when the output is a\n"
    "                    terminal and NO_COLOR is not set), always, never;\n"
    "                    --color alone is always\n"
    "  --html            write a self-contained HTML page\n"
    "  --title TEXT      the page's title (default: the file's name)\n"
    "  -o, --output OUT  write to OUT, which is replaced once it is complete\n"
    "  -h, --help        show this text\n"
    "  -V, --version     show the version\n"
    "\n"
    "@XY@ codes (X background, Y foreground, hexadecimal) colour the text; a\n"
    "background of 8 to F blinks. @CLS@ and @PAUSE@ show as nothing; every\n"
    "other @ is text.\n"
    "\n"
    "Exit codes: 0 done, 64 wrong use of the command line, 2 the file could not\n"
    "be read or the output could not be written.\n";

// Closes a file descriptor on every path.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A new file beside `path` that takes its place on Commit and is removed
// otherwise, so that a reader (a web server) never sees half a page.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path) : path_(std::move(path)) {
    std::string tmpl = path_ + ".XXXXXX";
    fd_ = ::mkstemp(tmpl.data());
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    temp_ = tmpl;
    // mkstemp makes the file private; the page is for others to read.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  ~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }

  // Returns 0 or errno.
  int Commit() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errno;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return errno;
    temp_.clear();
    return 0;
  }

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
};

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::variant<ViewOptions, std::string> ParseViewOptions(const std::vector<std::string>& args) {
  ViewOptions o;
  bool have_input = false;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value of an option given as "--name VALUE" or "--name=VALUE".
    auto value_of = [&](std::string_view name, std::optional<std::string>& into) -> std::string {
      if (a.size() > name.size() && a[name.size()] == '=') {
        into = a.substr(name.size() + 1);
        return "";
      }
      if (i + 1 >= args.size()) return std::string(name) + " needs a value";
      into = args[++i];
      return "";
    };
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      if (have_input) return "more than one FILE: " + a;
      o.input = a;
      have_input = true;
      continue;
    }
    if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version" || a == "-V") {
      o.version = true;
    } else if (a == "--html") {
      o.html = true;
    } else if (a == "--color") {
      o.color = ColorWhen::kAlways;
    } else if (StartsWith(a, "--color=")) {
      std::string when = a.substr(8);
      if (when == "auto") {
        o.color = ColorWhen::kAuto;
      } else if (when == "always") {
        o.color = ColorWhen::kAlways;
      } else if (when == "never") {
        o.color = ColorWhen::kNever;
      } else {
        return "--color takes auto, always or never, not " + when;
      }
    } else if (a == "--title" || StartsWith(a, "--title=")) {
      if (std::string e = value_of("--title", o.title); !e.empty()) return e;
    } else if (a == "--output" || StartsWith(a, "--output=")) {
      if (std::string e = value_of("--output", o.output); !e.empty()) return e;
    } else if (a == "-o") {
      if (i + 1 >= args.size()) return "-o needs a value";
      o.output = args[++i];
    } else if (StartsWith(a, "-o") && a.size() > 2) {
      o.output = a.substr(2);
    } else {
      return "unknown option " + a;
    }
  }
  if (o.output && *o.output == "-") o.output.reset();  // standard output
  if (o.output && o.output->empty()) return "the output file's name is empty";
  if (!have_input && !o.help && !o.version) return "no FILE given";
  return o;
}

int ScanFd(int fd, BulletinSink& sink) {
  BulletinScanner scanner(sink);
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kReadSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    scanner.Feed(std::string_view(buffer.get(), static_cast<size_t>(n)));
  }
  scanner.Finish();
  return 0;
}

int RunZantoriaView(const std::vector<std::string>& args, const ViewContext& context) {
  std::ostream& err = *context.err;
  auto parsed = ParseViewOptions(args);
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    err << "zantoria-view: " << *problem << "\n"
        << "zantoria-view: zantoria-view --help tells how to use it\n";
    return kViewUsage;
  }
  const ViewOptions& o = std::get<ViewOptions>(parsed);
  if (o.help) {
    FdOutput out(context.stdout_fd);
    out.Write(kUsageText);
    return out.Flush() == 0 ? kViewOk : kViewIoError;
  }
  if (o.version) {
    FdOutput out(context.stdout_fd);
    out.Write(context.version_line + "\n");
    return out.Flush() == 0 ? kViewOk : kViewIoError;
  }

  const bool from_stdin = o.input == "-";
  const std::string input_name = from_stdin ? "standard input" : o.input;
  ScopedFd input(from_stdin ? -1 : ::open(o.input.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from_stdin && input.get() < 0) {
    err << "zantoria-view: cannot read " << input_name << ": " << strerror(errno) << "\n";
    return kViewIoError;
  }
  const int in_fd = from_stdin ? context.stdin_fd : input.get();
  struct stat st;
  if (::fstat(in_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    err << "zantoria-view: cannot read " << input_name << ": " << strerror(EISDIR) << "\n";
    return kViewIoError;
  }

  std::unique_ptr<ReplacingFile> file;
  if (o.output) {
    file = std::make_unique<ReplacingFile>(*o.output);
    if (file->error() != 0) {
      err << "zantoria-view: cannot write " << *o.output << ": " << strerror(file->error()) << "\n";
      return kViewIoError;
    }
  }
  const std::string output_name = o.output ? *o.output : "standard output";
  FdOutput out(file ? file->fd() : context.stdout_fd);

  bool ansi = o.color == ColorWhen::kAlways ||
              (o.color == ColorWhen::kAuto && !o.output && context.stdout_is_terminal && !context.no_color);
  std::unique_ptr<BulletinSink> sink;
  if (o.html) {
    std::string title = o.title ? *o.title : from_stdin ? "File list" : BaseName(o.input);
    sink = std::make_unique<HtmlRenderer>(out, title);
  } else if (ansi) {
    sink = std::make_unique<AnsiRenderer>(out);
  } else {
    sink = std::make_unique<PlainRenderer>(out);
  }

  int read_error = ScanFd(in_fd, *sink);
  int write_error = out.Flush();
  if (read_error != 0) {
    err << "zantoria-view: cannot read " << input_name << ": " << strerror(read_error) << "\n";
    return kViewIoError;
  }
  if (write_error == 0 && file) write_error = file->Commit();
  if (write_error != 0) {
    err << "zantoria-view: cannot write " << output_name << ": " << strerror(write_error) << "\n";
    return kViewIoError;
  }
  return kViewOk;
}

}  // namespace zantoria
