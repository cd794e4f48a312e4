// Comparing output with a golden file, byte for byte.
#ifndef ZANTORIA_TESTS_SUPPORT_GOLDEN_H_
#define ZANTORIA_TESTS_SUPPORT_GOLDEN_H_

#include <optional>
#include <string>
#include <string_view>

namespace zantoria::testing {

// Where `expected` and `actual` first differ, for a failure message that
// names the byte: nullopt when they are equal. A text that ends early
// differs at its end ("end of text" for the missing byte).
std::optional<std::string> FirstDifference(std::string_view expected, std::string_view actual);

// Compares `actual` with the golden file at `path` (shown as `name`), byte
// for byte: a failure names the first byte that differs, its offset, line
// and column, both bytes and the line around it. With the environment
// variable ZANTORIA_UPDATE_GOLDEN set, writes the file instead.
void ExpectGoldenFile(const std::string& path, const std::string& name, std::string_view actual);

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_GOLDEN_H_
