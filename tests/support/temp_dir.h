// Test helpers: a temporary directory that removes itself, file helpers,
// and an environment variable set for the length of a scope.
#ifndef ZANTORIA_TESTS_SUPPORT_TEMP_DIR_H_
#define ZANTORIA_TESTS_SUPPORT_TEMP_DIR_H_

#include <optional>
#include <string>
#include <string_view>

namespace zantoria::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Join(std::string_view relative) const;
  // Writes `bytes` to the file (directories on the way are created).
  void Write(std::string_view relative, std::string_view bytes) const;
  void MakeDir(std::string_view relative) const;
  // The file's bytes, or nullopt when it cannot be read.
  std::optional<std::string> Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string path_;
};

// Sets (or with nullopt, unsets) an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Makes `dir` the current directory until destroyed.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

// Reads a whole file by its Linux path; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_TEMP_DIR_H_
