// The built zantoria-view program: its version line, its memory on large
// bulletins, and its web page in a real browser.
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "viewer/html_renderer.h"
#include "viewer/viewer_fixture.h"

namespace zantoria {
namespace {

using testing::TempDir;

struct ChildResult {
  int exit_code = -1;
  long max_rss_kb = 0;
};

// Runs `argv` with standard input from `in` and standard output to `out`
// (files), and measures the child's peak memory.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
  testing::ChildOptions options;
  options.input = in;
  options.output = out;
  options.errors = "";  // the test's own
  testing::ChildProcess child(argv, options);
  ChildResult result;
  result.exit_code = child.Wait();
  result.max_rss_kb = child.max_rss_kb();
  return result;
}

std::string Slurp(const std::string& path) { return testing::ReadFileBytes(path).value_or(""); }

TEST(ViewerBinaryTest, VersionLine) {
  TempDir dir;
  dir.Write("in", "");
  ChildResult r = RunChild({testing::ZantoriaViewBinary(), "--version"}, dir.Join("in"), dir.Join("out"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(std::regex_match(Slurp(dir.Join("out")),
                               std::regex("zantoria-view 4\\.00g \\(build [0-9.]+-[0-9a-z-]+\\)\n")))
      << Slurp(dir.Join("out"));
}

TEST(ViewerBinaryTest, BadInputRendersWhole) {
  // An empty file, a code cut short at the very end, a 100 KB line and a
  // binary file: the program ends normally with what the renderers make of
  // the whole input.
  std::string binary;
  for (int i = 0; i < 64 * 1024; ++i) binary += static_cast<char>((i * 7919) >> 3);
  std::string long_line(100 * 1024, 'x');
  long_line[50 * 1024] = '\xdb';
  const std::pair<const char*, std::string> inputs[] = {
      {"empty", ""}, {"code at the end", "@0F@text@0"}, {"long line", long_line}, {"binary", binary}};
  const std::pair<const char*, testing::Back> modes[] = {{"--color=never", testing::Back::kPlain},
                                                         {"--color=always", testing::Back::kAnsi},
                                                         {"--html", testing::Back::kHtml}};
  TempDir dir;
  for (const auto& [name, bytes] : inputs) {
    dir.Write("in.bbs", bytes);
    for (const auto& [option, back] : modes) {
      ChildResult r = RunChild({testing::ZantoriaViewBinary(), option, "--title", "in.bbs", "-"},
                               dir.Join("in.bbs"), dir.Join("out"));
      EXPECT_EQ(r.exit_code, 0) << name << " " << option;
      EXPECT_EQ(Slurp(dir.Join("out")), testing::Render(bytes, back, "in.bbs")) << name << " " << option;
    }
  }
}

// A colour list of about `bytes` bytes, with one line of `long_line` bytes
// in the middle.
void WriteBulletin(const std::string& path, size_t bytes, size_t long_line) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string entry =
      "@0E@FILENAME.ZIP @0F@  123k @0B@01/02/95 @07@A file with a description \xcd\xcd\xba @@ @0\r\n";
  size_t written = 0;
  bool long_done = false;
  while (written < bytes) {
    if (!long_done && written >= bytes / 2) {
      for (size_t i = 0; i < long_line; i += 8) fwrite("@1F@x\xdb\t@", 1, 8, f);
      fwrite("\r\n", 1, 2, f);
      written += long_line + 2;
      long_done = true;
    }
    fwrite(entry.data(), 1, entry.size(), f);
    written += entry.size();
  }
  fclose(f);
}

TEST(ViewerBinaryTest, MemoryDoesNotGrowWithTheBulletin) {
  // The benchmark (bench/view_bench.sh) does this with 160 MB; here 2 MB
  // against 24 MB, each with a long line of a quarter of its size.
  TempDir dir;
  WriteBulletin(dir.Join("small.bbs"), 2 << 20, 512 << 10);
  WriteBulletin(dir.Join("large.bbs"), 24 << 20, 6 << 20);
  for (const char* mode : {"--html", "--color=always", "--color=never"}) {
    const std::string binary = testing::ZantoriaViewBinary();
    ChildResult small = RunChild({binary, mode, "-"}, dir.Join("small.bbs"), dir.Join("small.out"));
    ChildResult large = RunChild({binary, mode, "-"}, dir.Join("large.bbs"), dir.Join("large.out"));
    ASSERT_EQ(small.exit_code, 0) << mode;
    ASSERT_EQ(large.exit_code, 0) << mode;
    EXPECT_GT(std::filesystem::file_size(dir.Join("large.out")), 16u << 20) << mode;
    std::cout << mode << ": peak " << small.max_rss_kb << " KB for 2 MB, " << large.max_rss_kb
              << " KB for 24 MB\n";
    EXPECT_LT(large.max_rss_kb, small.max_rss_kb + 2048)
        << mode << ": " << small.max_rss_kb << " KB for 2 MB, " << large.max_rss_kb << " KB for 24 MB";
  }
}

// Where Debian's Chromium is, or "".
std::string FindChromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return "";
}

struct Rgb {
  int r, g, b;
};

Rgb FromHex(uint32_t rgb) {
  return {static_cast<int>(rgb >> 16) & 255, static_cast<int>(rgb >> 8) & 255, static_cast<int>(rgb) & 255};
}

class Screenshot {
 public:
  bool Load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    pixels_.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr)) return false;
    width_ = static_cast<int>(image.width);
    height_ = static_cast<int>(image.height);
    return true;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb At(int x, int y) const {
    const unsigned char* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
  }

 private:
  std::vector<unsigned char> pixels_;
  int width_ = 0;
  int height_ = 0;
};

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

std::string Text(Rgb c) {
  char s[16];
  snprintf(s, sizeof s, "#%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

// The VGA palette, written out on its own.
const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Lines of golden/every_attribute.bbs (from 0).
constexpr int kFirstTableLine = 4;  // background 0; background X is 4 + X
constexpr int kRulerLine = 21;      // 79 white full blocks
constexpr int kBlocksLine = 22;     // three full blocks in each foreground colour

TEST(ViewerBinaryTest, PageInChromiumShowsTheDosColours) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs Debian's chromium); "
                    "the page was not checked in a browser";
  }
  TempDir dir;
  dir.Write("every.bbs", testing::EveryAttributeBulletin());
  dir.Write("in", "");
  ChildResult view =
      RunChild({testing::ZantoriaViewBinary(), "--html", "-o", dir.Join("every.html"), dir.Join("every.bbs")},
               dir.Join("in"), dir.Join("out"));
  ASSERT_EQ(view.exit_code, 0);

  const std::string png = dir.Join("shot.png");
  const std::string command = "timeout 120 '" + chromium +
                              "' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                              " --disable-background-networking --disable-component-update --disable-sync"
                              " --hide-scrollbars --force-device-scale-factor=1 --force-color-profile=srgb"
                              " --user-data-dir='" +
                              dir.Join("profile") +
                              "' --window-size=1000,800"
                              " --screenshot='" +
                              png + "' 'file://" + dir.Join("every.html") + "' >'" + dir.Join("chromium.log") +
                              "' 2>&1";
  int status = std::system(command.c_str());
  if (!std::filesystem::exists(png)) {
    std::string log = Slurp(dir.Join("chromium.log"));
    if (log.size() > 2000) log = log.substr(log.size() - 2000);
    GTEST_SKIP() << "chromium could not start or render here (status " << status
                 << "); the page was not checked in a browser. Its output ends:\n"
                 << log;
  }
  Screenshot shot;
  ASSERT_TRUE(shot.Load(png));
  ASSERT_GE(shot.height(), kHtmlPaddingPx + (kBlocksLine + 1) * kHtmlLineHeightPx);

  auto line_y = [](int line) { return kHtmlPaddingPx + line * kHtmlLineHeightPx + kHtmlLineHeightPx / 2; };
  // The cell width depends on the font; the ruler of 79 white blocks tells it.
  const Rgb white = FromHex(0xFFFFFF);
  int right = -1;
  for (int x = kHtmlPaddingPx; x < shot.width(); ++x) {
    if (Near(shot.At(x, line_y(kRulerLine)), white)) right = x;
  }
  ASSERT_GT(right, kHtmlPaddingPx) << "no ruler where line " << kRulerLine << " should be";
  const double cell = (right + 1 - kHtmlPaddingPx) / 79.0;
  ASSERT_GT(cell, 5.0);
  ASSERT_LT(cell, 16.0);
  auto cell_x = [&](double column) { return static_cast<int>(kHtmlPaddingPx + column * cell); };

  // Backgrounds: the blank after each "XY" of the attribute table has the
  // row's background, X - 8 for the blinking rows.
  for (int background = 0; background < 16; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      Rgb got = shot.At(cell_x(3 * foreground + 2.5), line_y(kFirstTableLine + background));
      Rgb want = FromHex(kVga[background & 7]);
      EXPECT_TRUE(Near(got, want)) << "cell " << std::hex << background << foreground << ": " << Text(got)
                                   << " instead of " << Text(want);
    }
  }
  // Foregrounds: the middle of each colour's full blocks.
  for (int foreground = 0; foreground < 16; ++foreground) {
    Rgb got = shot.At(cell_x(3 * foreground + 1.5), line_y(kBlocksLine));
    Rgb want = FromHex(kVga[foreground]);
    EXPECT_TRUE(Near(got, want)) << "foreground " << foreground << ": " << Text(got) << " instead of "
                                 << Text(want);
  }
  // The page's own black around the text.
  EXPECT_TRUE(Near(shot.At(shot.width() - 5, shot.height() - 5), FromHex(0)));
}

}  // namespace
}  // namespace zantoria
