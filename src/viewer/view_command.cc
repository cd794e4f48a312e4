/*
 * Turns a command line into one run of the viewer. ParseViewOptions gives either the options or
 * the text of a problem; RunZantoriaView then opens the input, decides where the output goes and
 * which sink renders it, and ScanFd pumps the bytes through a BulletinScanner into that sink. With
 * --split the sink is an AreaSplitter over SplitPages instead. Commit, for a file or a folder of
 * pages, comes only after the input was read to its end.
 */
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
#include "viewer/replacing_file.h"
#include "viewer/split_pages.h"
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
    "  --split DIR       write a page for each area of the list into DIR, and\n"
    "                    DIR/index.html with the areas, their files and links\n"
    "  --title TEXT      the page's title (default: the file's name)\n"
    "  -o, --output OUT  write to OUT, which is replaced once it is complete\n"
    "  -q, --quiet       nothing but the result and errors (which is all it\n"
    "                    writes anyway; as zantoria and zantoria-db take it)\n"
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
  // Takes over `fd`. A negative one is held but not closed, which covers both a failed open and
  // standard input, which belongs to the process.
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// "/srv/LIST.TXT" gives "LIST.TXT"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// compare cuts the count to the length of `s`, so a string shorter than the prefix is just
// unequal.
bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// --split: the list read from `in_fd` as pages in `folder`.
int SplitIntoPages(const std::string& folder, const std::string& title, int in_fd, const std::string& input_name,
                   std::ostream& err) {
  // Made before the first read, so that a folder that cannot be used is reported without consuming
  // any input.
  SplitPages pages(folder, title);
  if (pages.error() != 0) {
    err << "zantoria-view: cannot write into " << folder << ": " << strerror(pages.error()) << "\n";
    return kViewIoError;
  }
  AreaSplitter splitter(pages);
  // Must return before Commit: after a failed read ScanFd skips the scanner's Finish, so the pages
  // were never ended.
  if (int read_error = ScanFd(in_fd, splitter); read_error != 0) {
    err << "zantoria-view: cannot read " << input_name << ": " << strerror(read_error) << "\n";
    return kViewIoError;
  }
  std::string failed;
  if (int write_error = pages.Commit(&failed); write_error != 0) {
    err << "zantoria-view: cannot write " << failed << ": " << strerror(write_error) << "\n";
    return kViewIoError;
  }
  return kViewOk;
}

}  // namespace

// Options and FILE may come in any order, and a repeated option takes its last value. The first
// problem ends the parse, so "--help --bad" is wrong use and shows no help.
std::variant<ViewOptions, std::string> ParseViewOptions(const std::vector<std::string>& args) {
  ViewOptions o;
  bool have_input = false;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value of an option given as "--name VALUE" or "--name=VALUE".
    auto value_of = [&](std::string_view name, std::optional<std::string>& into) -> std::string {
      // The branches that call this have matched `a` as the bare name or as the name with "=", so
      // "--title=" gives an empty value, not a missing one.
      if (a.size() > name.size() && a[name.size()] == '=') {
        into = a.substr(name.size() + 1);
        return "";
      }
      if (i + 1 >= args.size()) return std::string(name) + " needs a value";
      // The next argument is the value whatever it looks like: "--title --html" sets the title
      // "--html". The step of `i` keeps the loop from reading it again as an option.
      into = args[++i];
      return "";
    };
    // A lone "-" and an empty argument both count as FILE; after "--" so does anything that starts
    // with a dash.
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
    } else if (a == "--quiet" || a == "-q") {
      // Taken as every program of the project takes it: zantoria-view
      // writes nothing but its result and its errors anyway.
    } else if (a == "--html") {
      o.html = true;
    } else if (a == "--color") {
      // Does not look at the next argument: in "--color never" the word "never" is the FILE.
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
      // An empty string from value_of means success; anything else is the message to return.
      if (std::string e = value_of("--title", o.title); !e.empty()) return e;
    } else if (a == "--split" || StartsWith(a, "--split=")) {
      if (std::string e = value_of("--split", o.split); !e.empty()) return e;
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
  // From here on a set output means a real file. "-o -" is therefore also accepted together with
  // --split.
  if (o.output.value_or("") == "-") o.output.reset();  // standard output
  if (o.output.has_value() && o.output.value_or("").empty()) return "the output file's name is empty";
  if (o.split.has_value()) {
    if (o.split.value_or("").empty()) return "the folder's name after --split is empty";
    if (o.output.has_value()) return "--split writes into its folder: it takes no -o";
  }
  if (!have_input && !o.help && !o.version) return "no FILE given";
  return o;
}

int ScanFd(int fd, BulletinSink& sink) {
  BulletinScanner scanner(sink);
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kReadSize);
    if (n < 0) {
      // A signal came before any byte was read, so trying again loses nothing.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    // A read may return less than asked, as from a pipe, so only `n` bytes count. The next read
    // overwrites them.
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
    // The exit code follows the flush, so help that could not be written gives 2.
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
  // On Linux open accepts a directory for reading, so it is caught here, before any output is
  // made; this also covers standard input redirected from one. If fstat itself fails, the run goes
  // on and leaves the reporting to read.
  if (::fstat(in_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    err << "zantoria-view: cannot read " << input_name << ": " << strerror(EISDIR) << "\n";
    return kViewIoError;
  }

  // Tests whether a title was given, not what it holds, so --title "" gives an empty title.
  const std::string title = o.title ? *o.title : from_stdin ? "File list" : BaseName(o.input);
  // Leaves before the output and the colours are chosen, so --html and --color change nothing
  // here.
  if (o.split) return SplitIntoPages(*o.split, title, in_fd, input_name, err);

  std::unique_ptr<ReplacingFile> file;
  if (o.output) {
    file = std::make_unique<ReplacingFile>(*o.output);
    if (file->error() != 0) {
      err << "zantoria-view: cannot write " << *o.output << ": " << strerror(file->error()) << "\n";
      return kViewIoError;
    }
  }
  const std::string output_name = o.output ? *o.output : "standard output";
  // Writes to the descriptor `file` owns, so `file` is declared first and thus destroyed last.
  FdOutput out(file ? file->fd() : context.stdout_fd);

  // "always" colours a file too and overrules NO_COLOR; "auto" stays plain whenever -o names a
  // file. --html, tested first below, passes over this choice.
  bool ansi = o.color == ColorWhen::kAlways ||
              (o.color == ColorWhen::kAuto && !o.output && context.stdout_is_terminal && !context.no_color);
  std::unique_ptr<BulletinSink> sink;
  if (o.html) {
    sink = std::make_unique<HtmlRenderer>(out, title);
  } else if (ansi) {
    sink = std::make_unique<AnsiRenderer>(out);
  } else {
    sink = std::make_unique<PlainRenderer>(out);
  }

  int read_error = ScanFd(in_fd, *sink);
  // Flushed even after a failed read, so that standard output still gets the text that came before
  // the error.
  int write_error = out.Flush();
  if (read_error != 0) {
    err << "zantoria-view: cannot read " << input_name << ": " << strerror(read_error) << "\n";
    return kViewIoError;
  }
  // Needs a complete read and a successful flush first; otherwise a cut-off page would take the
  // place of OUT.
  if (write_error == 0 && file) write_error = file->Commit();
  if (write_error != 0) {
    err << "zantoria-view: cannot write " << output_name << ": " << strerror(write_error) << "\n";
    return kViewIoError;
  }
  return kViewOk;
}

}  // namespace zantoria
