#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/env.h"

namespace zantoria {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The name under which `component` exists in directory `dir`, or the
// component itself when nothing there matches.
std::string MatchComponent(const std::string& dir, const std::string& component) {
  std::string exact = dir.empty() ? component : dir + "/" + component;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return component;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return component;
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (EqualsIgnoringCase(name, component) && (!found || name < best)) {
      best = std::string(name);
      found = true;
    }
  }
  closedir(d);
  return found ? best : component;
}

}  // namespace

std::optional<std::string> DosPath::Resolve(std::string_view name) {
  std::string base;  // "" = current directory
  std::string_view rest = name;
  if (std::string var = DriveVariable(name); !var.empty()) {
    base = GetEnv(var);
    if (base.empty()) return std::nullopt;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    base = "/";
  }

  std::vector<std::string> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    if (i > start) parts.emplace_back(rest.substr(start, i - start));
  }

  std::string path = base;
  bool exists = true;  // whether `path` is known to exist, so matching is worth it
  for (const std::string& part : parts) {
    if (part == ".") continue;
    std::string next = exists ? MatchComponent(path, part) : part;
    if (path.empty()) {
      path = next;
    } else if (path == "/") {
      path += next;
    } else {
      path += "/" + next;
    }
    struct stat st;
    exists = exists && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  if (path.empty()) path = ".";
  return path;
}

std::string DosPath::DriveVariable(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return {};
  if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return {};
  return std::string("ZANTORIA_DRIVE_") + FoldAscii(name[0]);
}

std::string DosPath::DirectoryPart(std::string_view name) {
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' || IsSeparator(name[i])) cut = i;
  }
  if (cut == std::string_view::npos) return {};
  if (name[cut] == ':') return std::string(name.substr(0, cut + 1));
  // A separator right after "X:" stays (the drive's root); any other
  // separator ending the directory part is dropped.
  if (cut == 2 && name[1] == ':') return std::string(name.substr(0, 3));
  if (cut == 0) return std::string(name.substr(0, 1));  // "\NAME": the root
  return std::string(name.substr(0, cut));
}

std::string DosPath::FileNamePart(std::string_view name) {
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' || IsSeparator(name[i])) cut = i;
  }
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string DosPath::AddBackslash(std::string_view dir) {
  std::string out(dir);
  if (!out.empty() && out.back() != ':' && !IsSeparator(out.back())) out.push_back('\\');
  return out;
}

int DosErrorForOpen(const std::string& linux_path, int err) {
  if (err == ENOENT) {
    size_t slash = linux_path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string parent = linux_path.substr(0, slash);
      if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
    }
    return dos::kFileNotFound;
  }
  return DosErrorFromErrno(err);
}

}  // namespace zantoria
