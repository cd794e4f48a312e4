// The progress line of zantoria-db's long work.
#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zantoria {
namespace {

// A total of 0 counts as unknown, so the text drops both "of N" and the time left. The rate loses
// its fraction: 1,234,567 in 2.0 s is 617,283.5, shown as 617,283. For the time left, 284,000
// records at 16,000/s take 17.75 s, shown as 18.
TEST(ProgressLineTest, SaysHowFarHowFastAndHowLongStill) {
  const struct {
    uint64_t done, total;
    double seconds;
    const char* text;
  } cases[] = {
      {0, 300000, 0.0, "zantoria-db: import: 0 of 300,000 records stored"},
      {16000, 300000, 1.0, "zantoria-db: import: 16,000 of 300,000 records stored, 16,000/s, 18 s left"},
      {1234567, 0, 2.0, "zantoria-db: import: 1,234,567 records stored, 617,283/s"},
      {300000, 300000, 19.0, "zantoria-db: import: 300,000 of 300,000 records stored, 15,789/s"},
      {0, 10, 5.0, "zantoria-db: import: 0 of 10 records stored"},  // no rate of nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine::Text("import", "records stored", c.done, c.total, c.seconds), c.text);
  }
}

TEST(ProgressLineTest, DrawsInPlaceAndWipesOnlyWhenShown) {
  std::ostringstream shown, hidden;
  {
    ProgressLine line(shown, true, "dump", "records written", 5);
    line.Update(1);
    line.Update(2);  // too soon after the first to be drawn
  }
  // The last three parts are the wipe, written when the line goes out of scope: 41 spaces cover
  // the 41 characters drawn.
  EXPECT_EQ(shown.str(), "\rzantoria-db: dump: 1 of 5 records written\r" + std::string(41, ' ') + "\r");
  {
    ProgressLine line(hidden, false, "dump", "records written", 5);
    line.Update(1);
  }
  EXPECT_EQ(hidden.str(), "");
}

}  // namespace
}  // namespace zantoria
