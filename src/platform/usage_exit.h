// The exit code every program of the project ends with after a wrong use
// of its command line (an unknown option, a missing or extra operand), so
// that a script can tell it from a failure of the work itself: 64, the
// "usage" code of sysexits(3), which none of the programs uses otherwise.
#ifndef ZANTORIA_PLATFORM_USAGE_EXIT_H_
#define ZANTORIA_PLATFORM_USAGE_EXIT_H_

namespace zantoria {

inline constexpr int kUsageExitCode = 64;

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_USAGE_EXIT_H_
