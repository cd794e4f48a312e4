// The program's version, as the status screen's banner, the lists' headers
// and --version show it, and the version of the build.
#ifndef ZANTORIA_PLATFORM_VERSION_H_
#define ZANTORIA_PLATFORM_VERSION_H_

#include <string>
#include <string_view>

namespace zantoria {

// The version the program shows wherever it names itself.
inline constexpr std::string_view kProgramVersion = "4.00g";

// The build's version string: the project's version, a dash, and the
// sources' `git describe --always --dirty` as it was when the build folder
// was configured ("unknown" when the sources are no git checkout), for
// instance "1.0.0-7d055f5".
std::string_view BuildVersion();

// The line --version prints for `program`:
// "zantoria 4.00g (build 1.0.0-7d055f5)".
std::string VersionLine(std::string_view program);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_VERSION_H_
