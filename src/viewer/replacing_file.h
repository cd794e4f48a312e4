// A new file that takes the place of a named file only when it is
// complete: it is written under a temporary name beside its target and
// renamed over it by Commit, and removed if it is never committed, so that
// a reader (a web server) never sees half a page.
#ifndef ZANTORIA_VIEWER_REPLACING_FILE_H_
#define ZANTORIA_VIEWER_REPLACING_FILE_H_

#include <string>

namespace zantoria {

class ReplacingFile {
 public:
  // Creates the temporary file beside `path`; error() tells whether that
  // failed. The file gets the permissions a new file would get (0666 less
  // the umask), so that others can read the page.
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  const std::string& path() const { return path_; }
  // The descriptor to write to, or -1 once closed.
  int fd() const { return fd_; }
  // The errno of a failed creation, or 0.
  int error() const { return error_; }

  // Closes the descriptor (the file is still under its temporary name).
  // Returns 0 or errno.
  int Close();
  // Closes the file if it is open and renames it over `path`. Returns 0 or
  // errno. REQUIRES: error() == 0.
  int Commit();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_REPLACING_FILE_H_
