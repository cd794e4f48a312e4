// Helpers for the viewer's tests: the golden bulletin, rendering it through
// each back end, and comparing with golden files.
#ifndef ZANTORIA_TESTS_VIEWER_VIEWER_FIXTURE_H_
#define ZANTORIA_TESTS_VIEWER_VIEWER_FIXTURE_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/temp_dir.h"
#include "viewer/bulletin_scanner.h"
#include "viewer/byte_output.h"
#include "viewer/html_renderer.h"
#include "viewer/text_renderers.h"

namespace zantoria::testing {

inline std::filesystem::path ViewerGoldenDir() {
  return std::filesystem::path(__FILE__).parent_path() / "golden";
}

// The small bulletin with every attribute, box characters, malformed codes,
// word codes, a tab, control bytes and a bare CR.
inline std::string EveryAttributeBulletin() {
  return ReadFileBytes((ViewerGoldenDir() / "every_attribute.bbs").string()).value_or("");
}

enum class Back { kPlain, kAnsi, kHtml };

inline std::string Render(std::string_view bulletin, Back back, std::string_view title = "Test") {
  StringOutput out;
  PlainRenderer plain(out);
  AnsiRenderer ansi(out);
  std::unique_ptr<HtmlRenderer> html;
  BulletinSink* sink = &plain;
  if (back == Back::kAnsi) sink = &ansi;
  if (back == Back::kHtml) {
    html = std::make_unique<HtmlRenderer>(out, title);
    sink = html.get();
  }
  BulletinScanner scanner(*sink);
  scanner.Feed(bulletin);
  scanner.Finish();
  return out.text();
}

// Compares `actual` with golden/<name>, byte for byte; with the
// environment variable ZANTORIA_UPDATE_GOLDEN set, writes the file instead.
inline void ExpectViewerGolden(const std::string& name, const std::string& actual) {
  ExpectGoldenFile((ViewerGoldenDir() / name).string(), name, actual);
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_VIEWER_VIEWER_FIXTURE_H_
