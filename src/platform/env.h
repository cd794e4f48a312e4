// Environment variables, read the way the system's callers expect.
#ifndef ZANTORIA_PLATFORM_ENV_H_
#define ZANTORIA_PLATFORM_ENV_H_

#include <string>
#include <string_view>

namespace zantoria {

// The value of environment variable `name` (a trailing "=" is removed from
// the name first); empty when it is not set.
std::string GetEnv(std::string_view name);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_ENV_H_
