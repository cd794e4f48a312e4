// Maps DOS file names onto the Linux file system.
//
// The BBS's configuration names files the DOS way: "C:\WC\MakeWild.Dat",
// "FILES\LIST.TXT", "\BBS\ALLFILES". On Linux:
//  - "\" and "/" both separate components;
//  - a drive letter X maps to the directory in the environment variable
//    ZANTORIA_DRIVE_X (letter in upper case); an unmapped drive resolves to
//    nothing, so a directory on it is invalid and a file on it is missing;
//    "X:NAME" counts from the drive's root, as Linux has no per-drive
//    current directory;
//  - a name with no drive counts from the current directory, or from "/"
//    when it starts with a separator;
//  - every component is matched case-insensitively against what exists: an
//    exact match wins; among several case variants the byte-wise smallest
//    name is taken, so the choice is stable; a component that matches
//    nothing keeps its name as written (that is how new files are named).
#ifndef ZANTORIA_PLATFORM_DOS_PATH_H_
#define ZANTORIA_PLATFORM_DOS_PATH_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zantoria {

// Maps a DOS name (e.g. "C:\BBS\ALLFILES.DAT") to the Linux path handed to
// the file layer: how the engine and the programs over it find the files.
using NameResolver = std::function<std::string(const std::string& dos_name)>;

class DosPath {
 public:
  // The Linux path for DOS name `name`; nullopt when it names an unmapped
  // drive. An empty name resolves to "." (the current directory).
  static std::optional<std::string> Resolve(std::string_view name);

  // The environment variable that maps the drive of DOS name `name`
  // ("ZANTORIA_DRIVE_C" for "c:\\WC"); empty when the name has no drive
  // letter. The drive is unmapped (Resolve gives nullopt) when the variable
  // is unset or empty.
  static std::string DriveVariable(std::string_view name);

  // The directory part of a DOS name: what precedes its last ":" or "\"
  // (or "/"). A separator that ends the directory part is dropped, except
  // right after a drive letter and colon. A name without one gives "".
  static std::string DirectoryPart(std::string_view name);

  // The file-name part: everything after the last "\", "/" or ":".
  static std::string FileNamePart(std::string_view name);

  // `dir` with a backslash appended unless it is empty or already ends in a
  // colon or a backslash (or a slash).
  static std::string AddBackslash(std::string_view dir);
};

// The DOS error number for an open of `linux_path` that failed with errno
// `err`: a missing file in an existing directory is 2 (file not found), a
// missing directory on the way is 3 (path not found).
int DosErrorForOpen(const std::string& linux_path, int err);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_DOS_PATH_H_
