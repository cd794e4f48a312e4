// Feeds random and hostile input to every configuration reader: empty and
// binary files, 10 kB lines, missing lines, non-numeric areas, short or
// missing MakeWild.Dat and FileArea.Dat, paths through unmapped drives.
// The readers must neither crash nor read outside their buffers (run this
// in the sanitizer build) and must keep their results within their limits.
//
// ZANTORIA_FUZZ_SEED and ZANTORIA_FUZZ_ROUNDS change the seed and the
// number of rounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "driver/area_table.h"
#include "driver/bbs_config.h"
#include "driver/bbs_fixture.h"
#include "driver/bulletin_config.h"
#include "driver/command_line.h"
#include "driver/config_text.h"
#include "driver/exit_codes.h"
#include "driver/list_config.h"
#include "platform/env.h"

namespace zantoria {
namespace {

using testing::BbsFixture;

// All draws share the one generator in rng_, so a seed fixes the whole sequence, and adding or
// reordering a draw changes every round after it. std::uniform_int_distribution may differ between
// standard libraries, so a seed is sure to replay only with the same build.
class Junk {
 public:
  explicit Junk(uint32_t seed) : rng_(seed) {}

  // Zero is handled apart because n - 1 would wrap to 4294967295; thus Below(0) is 0 without a
  // draw.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

  std::string Bytes(size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(Below(256));
    return out;
  }

  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    // The list must not be empty: Below(0) gives 0, and from[0] would not exist. With a braced
    // list the reference lasts only until the end of the full expression, so callers copy or use
    // it at once.
    return from[Below(static_cast<uint32_t>(from.size()))];
  }

  // A number as a configuration line might hold it.
  std::string Number() {
    switch (Below(6)) {
      case 0:
        return std::to_string(Below(8));
      case 1:
        return std::to_string(Below(1200));
      case 2:
        // Two 32-bit draws joined as text give up to 20 digits, mostly far beyond 4294967295.
        return std::to_string(rng_()) + std::to_string(rng_());
      case 3:
        return Pick<std::string>({"", "X", "-", "0x", "H", "1FH", "0x3", "-5", "3-5-7", "12-10", "1-9999"});
      case 4:
        // The range may run backwards, as in "15-3", or end past area 999, up to "19-1099".
        return std::to_string(Below(20)) + "-" + std::to_string(Below(1100));
      default:
        return Bytes(Below(6));
    }
  }

  // One line of a configuration file (no line end).
  std::string Line() {
    switch (Below(12)) {
      case 0:
        return "";
      case 1:
        return Bytes(Below(300));
      case 2:
        return std::string(10 * 1024, static_cast<char>('A' + Below(26)));
      case 3:
        return "AREA " + Number() + " " + Pick<std::string>({"L.TXT", "", "..", "\\", "Q:X"});
      case 4: {
        std::string line = Pick<std::string>({"INCLUDE", "EXCLUDE", "include", "ALL", "", "LIST"});
        // The empty separator glues a number to the text before it, as in "INCLUDE5".
        for (uint32_t n = Below(8); n > 0; --n) line += Pick<std::string>({" ", ",", ", "}) + Number();
        return line;
      }
      case 5:
        return Pick<std::string>({"C:\\WC", "c:\\wc\\", "Q:\\WC", "Q:", "C:", "\\", "",
                                  "C:\\WC\\FILES\\AREA1\\L.TXT", "C:\\NONE\\L.TXT", "WC\\MakeWild.Dat\\X",
                                  "C:\\WC\\FILES", ".\\..\\.."});
      case 6:
        return Pick<std::string>({"BULL Bull.cfg", "BOTH Bull.cfg", "BOTH", "BULL Q:\\B.CFG", "BOTH WC"});
      case 7:
        return Pick<std::string>({"Y", "y", "Y ", "N", "S", "L", "PW-ONLY", "NONE", "none", "yes"});
      case 8:
        return "Y " + Bytes(Below(20));
      case 9:
        return std::string(Below(600), ' ');
      default:
        return Bytes(Below(40));
    }
  }

  // A text file of random lines with mixed line ends, sometimes cut short
  // or ended by Ctrl-Z.
  std::string TextFile(bool good_first_line) {
    std::vector<std::string> lines;
    if (OneIn(2)) {
      // A usable list configuration with a few lines spoilt.
      lines = testing::GoodLines();
      lines[18] = "BOTH Bull.cfg";
      for (uint32_t n = Below(4); n > 0; --n) lines[Below(23)] = Line();
      // The length becomes 0 to 29 lines, cutting the tail or adding empty lines. This must follow
      // the spoiling, which writes to indexes up to 22.
      lines.resize(Below(30));
    } else {
      for (uint32_t n = Below(30); n > 0; --n) lines.push_back(Line());
    }
    if (good_first_line && !lines.empty()) lines[0] = "C:\\WC";
    std::string out;
    for (const std::string& line : lines) {
      out += line;
      // One line in 40 ends in a lone CR, a Ctrl-Z or nothing, which runs it into the next line.
      out += OneIn(40) ? Pick<std::string>({"\r", "\x1A", ""}) : Pick<std::string>({"\r\n", "\n"});
    }
    // Raw bytes replace the whole text here, even when a good first line was asked for.
    if (OneIn(10)) out = Bytes(Below(5000));
    return out;
  }

  std::string MakeWild() {
    switch (Below(5)) {
      case 0:
        return "";
      case 1:
        return Bytes(Below(5000));
      default: {
        // 1000 and 65535 lie just and far above the limit of 999 that the test checks for the
        // highest area.
        uint16_t highest = static_cast<uint16_t>(Pick<uint32_t>({0, 1, 5, 999, 1000, 65535, Below(65536)}));
        std::string block =
            testing::MakeWildBytes(Bytes(Below(40)), Bytes(Below(70)), static_cast<uint8_t>(Below(256)),
                                   static_cast<uint8_t>(Below(4)), highest);
        if (OneIn(3)) block.resize(Below(4561));
        if (OneIn(4)) block[99] = block[130] = static_cast<char>(0xFF);
        return block;
      }
    }
  }

  std::string FileArea() {
    switch (Below(4)) {
      case 0:
        return "";
      case 1:
        // At most 951 bytes, so always short of eight whole 119-byte records.
        return Bytes(Below(119 * 8));
      default: {
        std::string out;
        for (uint32_t n = Below(12); n > 0; --n) {
          std::string record = Bytes(119);
          // Two records in three get a plausible directory at offset 31. The record keeps its 119
          // bytes only if Counted returns exactly 20.
          if (!OneIn(3)) record.replace(31, 20, testing::Counted("C:\\WC\\FILES\\AREA1\\", 20));
          out += record;
        }
        // The cut falls anywhere below the full length: three records, 357 bytes, shrink to
        // between 0 and 356, often in mid-record.
        if (OneIn(2) && !out.empty()) out.resize(Below(static_cast<uint32_t>(out.size())));
        return out;
      }
    }
  }

 private:
  std::mt19937 rng_;
};

// The value goes through ReadNumber, so "0x1f" and "1FH" work as well as "31"; text it rejects,
// such as "-5", gives the fallback.
uint32_t EnvNumber(const char* name, uint32_t fallback) {
  std::optional<uint32_t> value = ReadNumber(GetEnv(name));
  return value.value_or(fallback);
}

TEST(ConfigFuzzTest, ReadersTakeAnythingWithoutCrashing) {
  const uint32_t seed = EnvNumber("ZANTORIA_FUZZ_SEED", 20261216);
  const uint32_t rounds = EnvNumber("ZANTORIA_FUZZ_ROUNDS", 400);
  Junk junk(seed);
  BbsFixture bbs;
  // How far the rounds got, so that the test shows it is not vacuous.
  uint32_t read_whole = 0;
  uint32_t read_bulletin = 0;
  for (uint32_t round = 0; round < rounds; ++round) {
    // The generator runs on from round to round, so replaying a failure means using its seed and
    // running all rounds up to it.
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // The fixture's folder outlives the round; without the removal, a round meant to lack a file
    // would read the previous one's.
    std::remove(bbs.dir().Join("WC/MakeWild.Dat").c_str());
    std::remove(bbs.dir().Join("WC/FileArea.Dat").c_str());
    if (!junk.OneIn(10)) bbs.dir().Write("WC/MakeWild.Dat", junk.MakeWild());
    if (!junk.OneIn(6)) bbs.dir().Write("WC/FileArea.Dat", junk.FileArea());
    bbs.dir().Write("Files.cfg", junk.TextFile(!junk.OneIn(4)));
    bbs.dir().Write("Bull.cfg", junk.TextFile(false));

    ListConfig config;
    AreaTable areas;
    BbsConfig bbs_config;
    BulletinConfig bulletin;
    RecordingSink sink;
    Outcome outcome = ReadListConfig("Files.cfg", config, areas, bbs_config, sink);
    EXPECT_EQ(outcome.exit_code(), outcome.ok() ? 0 : kExitConfiguration);
    if (outcome.ok()) ++read_whole;
    if (outcome.ok() && config.writeColourList) {
      ++read_bulletin;
      Outcome bull = ReadBulletinConfig(config.bulletinConfigPath, bulletin, sink);
      EXPECT_EQ(bull.exit_code(), bull.ok() ? 0 : kExitConfiguration);
      for (int k = 1; k <= 19; ++k) EXPECT_LE(bulletin.ColourCode(k).size(), 4u);
    }
    // These limits are checked after failed reads too: a reader that stops halfway must still
    // leave its results in range.
    EXPECT_FALSE(sink.lines().empty());
    EXPECT_LE(config.datePicture.size(), 20u);
    EXPECT_LE(bbs_config.BbsName().size(), 30u);
    EXPECT_LE(bbs_config.HighestArea(), 999);
    EXPECT_LE(areas.highest_area(), 999);

    areas.LoadAreaNames();
    for (int i = 0; i < 4; ++i) {
      // Gives -50 to 1049, outside the area numbers at both ends. The cast comes before the
      // subtraction, which would otherwise wrap in unsigned arithmetic.
      int area = static_cast<int>(junk.Below(1100)) - 50;
      EXPECT_LE(areas.AreaName(area).size(), 30u);
      EXPECT_LE(areas.AreaDirectory(area).size(), 119u);
    }
    areas.ApplySelection(junk.Line());
    areas.ApplyReplacement(junk.Line());
    // Whatever the two junk lines named, numbers outside 1 to 999 must stay out.
    EXPECT_FALSE(areas.IsSelected(0));
    EXPECT_FALSE(areas.IsSelected(1000));
    EXPECT_FALSE(areas.IsReplaced(-7));

    std::string word = junk.Number();
    // The results are dropped, as only a crash or a sanitizer report counts here.
    ReadNumber(word);
    ParseCommandLine({"Files.cfg", word});
    ParseCommandLine({junk.Bytes(junk.Below(10)), junk.Line()});
  }
  std::printf("%u of %u rounds read the whole list configuration, %u the bulletin configuration\n", read_whole,
              rounds, read_bulletin);
  // The default 400 rounds need 20 whole reads and one bulletin read; under 100 rounds, chance
  // alone could miss these.
  if (rounds >= 100) {
    EXPECT_GE(read_whole, rounds / 20);
    EXPECT_GE(read_bulletin, 1u);
  }
}

}  // namespace
}  // namespace zantoria
