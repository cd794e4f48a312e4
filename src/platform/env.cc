#include "platform/env.h"

#include <cstdlib>

namespace zantoria {

std::string GetEnv(std::string_view name) {
  std::string key(name);
  while (!key.empty() && key.back() == '=') key.pop_back();
  if (key.empty()) return {};
  const char* value = std::getenv(key.c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace zantoria
