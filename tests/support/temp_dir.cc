/*
 * Sets up files, environment variables and the current directory for a test, and undoes each in a
 * destructor. The scoped classes save the old state on construction, so nested ones must end in
 * reverse order.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zantoria::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "zantoria-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable buffer, and the path is final only
  // afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Plain concatenation keeps "/a" under the directory; the / operator of fs::path would drop path_.
std::string TempDir::Join(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  fs::path p = Join(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::MakeDir(std::string_view relative) const { fs::create_directories(Join(relative)); }

std::optional<std::string> TempDir::Read(std::string_view relative) const {
  return ReadFileBytes(Join(relative));
}

bool TempDir::Exists(std::string_view relative) const { return fs::exists(Join(relative)); }

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change, which can invalidate getenv's pointer; nullopt means unset, unlike
  // an empty value.
  if (const char* old = getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedCwd::ScopedCwd(const std::string& dir) {
  old_ = fs::current_path().string();
  fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets failbit on ss, yet str() still returns an empty string, not nullopt.
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zantoria::testing
