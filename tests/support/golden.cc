/*
 * Compares output byte for byte with a stored file and describes the first place where they part.
 * ExpectGoldenFile either rewrites the stored file or reads it and passes both texts on for
 * comparison. Its failures do not end the test, so further comparisons still run.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace zantoria::testing {
namespace {

// A byte as a reader can tell it apart: its value and, when printable, the
// character.
std::string DescribeByte(std::string_view text, size_t at) {
  // One text may be the beginning of the other, and then the difference lies just past the shorter
  // one's last byte.
  if (at >= text.size()) return "end of text";
  // Where char is signed, a byte such as 0xE9 would otherwise be widened to a negative number and
  // print as 0xFFFFFFE9.
  const auto byte = static_cast<unsigned char>(text[at]);
  char buf[32];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(buf, sizeof buf, "0x%02X '%c'", byte, byte);
  } else {
    std::snprintf(buf, sizeof buf, "0x%02X", byte);
  }
  return buf;
}

// Where the line holding offset `at` of `text` begins.
size_t LineBegin(std::string_view text, size_t at) {
  // The search starts before the offset so that a newline belongs to the line it ends. In
  // "ab\ncd", offsets 0 to 2 give 0, and 3 and 4 give 3. Offset 0 is handled apart because 0 - 1
  // would wrap to the largest value.
  const size_t newline = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// The line of `text` that holds offset `at`, control bytes escaped.
std::string LineAround(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  std::string out;
  for (size_t i = LineBegin(text, at); i < end && out.size() < 200; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", byte);
      out += buf;
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> FirstDifference(std::string_view expected, std::string_view actual) {
  if (expected == actual) return std::nullopt;
  const size_t common = std::min(expected.size(), actual.size());
  size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  const size_t line = 1 + static_cast<size_t>(std::count(
                              expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  const size_t column = at - LineBegin(expected, at) + 1;
  std::string message =
      "first difference at byte offset " + std::to_string(at) + " (line " + std::to_string(line) + ", column " +
      std::to_string(column) + "): expected " + DescribeByte(expected, at) + ", got " + DescribeByte(actual, at) +
      "\n expected line: [" + LineAround(expected, at) + "]\n   actual line: [" + LineAround(actual, at) +
      "]\n expected " + std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size());
  return message;
}

void ExpectGoldenFile(const std::string& path, const std::string& name, std::string_view actual) {
  // Being set is enough, whatever the value. In this mode nothing is compared, and the output
  // becomes the new expectation.
  if (std::getenv("ZANTORIA_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(actual.data(), static_cast<std::streamsize>(actual.size()));
    return;
  }
  const std::optional<std::string> expected = ReadFileBytes(path);
  if (!expected) {
    ADD_FAILURE() << "missing golden file " << path;
    return;
  }
  if (const auto difference = FirstDifference(*expected, actual)) {
    ADD_FAILURE() << name << " differs from " << path << ": " << *difference;
  }
}

}  // namespace zantoria::testing
