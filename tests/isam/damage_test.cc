// Damaged files give engine errors: never a crash, never an endless loop.
#include <functional>
#include "isam/checker.h"

#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

// Record length in bytes. Slot n of the data file starts at n * kS and slot 0 is the header, so
// slot 4 starts at byte 160.
constexpr int32_t kS = 40;
// Index page size for 10-byte keys; page n starts at n * kRow. A page takes 6 + 62 * (key length +
// 9) bytes, here 1184.
const int32_t kRow = PageSizeFor(10);

class DamageTest : public IsamTest {
 protected:
  // 300 entries (three levels are not needed: a root over leaves) and 5
  // records, slots 2 and 4 free; then the file is closed.
  void SetUp() override {
    CreateOneKey(10, false, false, kS);
    std::string rec(kS, 'r');
    for (int i = 0; i < 5; ++i) {
      int32_t ref = 0;
      EXPECT_TRUE(engine_.AddRecord(file_, ref, rec.data()).ok()) << engine_.EngineError();
    }
    // Freed slots are linked last freed first, so the list runs 4, 2, end. The damage cases patch
    // these two links.
    EXPECT_TRUE(engine_.DeleteRecord(file_, 2).ok()) << engine_.EngineError();
    EXPECT_TRUE(engine_.DeleteRecord(file_, 4).ok()) << engine_.EngineError();
    // A page holds at most 62 entries, so 300 keys need at least five leaves.
    for (int i = 0; i < 300; ++i) Add(1, i + 1, Key(i));
    for (int i = 0; i < 120; ++i) Del(1, 0, Key(i));  // merges free some pages
    EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
    // The files must be sound before they are damaged, or a later finding of the checker would say
    // nothing about the damage.
    ASSERT_TRUE(CheckIsamFile(io_, Base() + ".DAT", Base() + ".IX").ok());
    ix_ = Bytes("TEST.IX");
    dat_ = Bytes("TEST.DAT");
    root_ = I32At(ix_, 16);
    free_page_ = I32At(ix_, 0);
    // Three damage cases patch or point to a free page, so the merges must have left one.
    ASSERT_GT(free_page_, 0);
  }

  void PatchI32(std::string& bytes, size_t offset, int32_t v) {
    PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, v);
  }

  // Opens the damaged file and runs every kind of operation; each either
  // succeeds or fails with an engine error. Returns the errors seen.
  std::vector<int16_t> Exercise() {
    std::vector<int16_t> errors;
    if (!engine_.OpenIsamFile(file_, Base(), OpenOptions{false, false, false, false}).ok())
      return {engine_.EngineError()};
    // Looks at the result of the last engine call, so it must run before the next one. Results in
    // a class below kBusy are not collected.
    auto note = [&] {
      if (engine_.error_class() >= ErrorClass::kBusy) errors.push_back(engine_.EngineError());
    };
    int32_t ref = 0;
    std::string s;
    (void)engine_.ResetKeyCursor(file_, 1);
    // Only 180 keys are left, so the bound of 1000 ends the walk even if damaged links lead round
    // in a circle.
    for (int i = 0; i < 1000; ++i) {
      if (!engine_.NextKey(file_, 1, ref, s).ok()) break;
    }
    note();
    (void)engine_.FindKey(file_, 1, ref, Key(250));
    note();
    for (int i = 300; i < 400; ++i) {
      if (!engine_.AddKey(file_, 1, i, Key(i)).ok()) break;
    }
    note();
    for (int i = 120; i < 300; ++i) {
      if (!engine_.DeleteKey(file_, 1, i, Key(i)).ok()) break;
    }
    note();
    std::string rec(kS, 'x');
    // Two slots are free, so three adds go through the whole list; in the cycle 4, 2, 4 the third
    // add would meet slot 4 again.
    for (int i = 0; i < 3; ++i) {
      (void)engine_.AddRecord(file_, ref, rec.data());
      note();
    }
    uint16_t len = 200;
    std::string big(200, '\0');
    (void)engine_.ReadChainedRecord(file_, 1, big.data(), len);
    note();
    (void)engine_.CloseIsamFile(file_);
    // A failed close can leave file_ set, and the next case opens into it.
    file_ = nullptr;
    return errors;
  }

  std::string ix_, dat_;
  int32_t root_ = 0;
  int32_t free_page_ = 0;
};

TEST_F(DamageTest, EachDamageGivesAnEngineError) {
  struct Case {
    const char* what;
    std::function<void(std::string& ix, std::string& dat)> damage;
    bool checked;  // the structural check finds this damage (it reads no record chains)
  };
  const Case cases[] = {
      {"truncated index", [&](std::string& ix, std::string&) { ix.resize(ix.size() / 2); }, true},
      {"page count beyond the file",
       [&](std::string& ix, std::string&) {
         // Root 4000 is below the claimed count of 5000, so a comparison within the header would
         // pass; only the file's real size shows the page is not there.
         PatchI32(ix, 8, 5000);
         PatchI32(ix, 16, 4000);
       },
       true},
      {"huge page and slot counts",
       [&](std::string& ix, std::string& dat) {
         // Multiplied by the page or record size this count no longer fits 32 bits, so a 32-bit
         // product would wrap.
         PatchI32(ix, 8, 0x7FFFFFF0);
         PatchI32(dat, 8, 0x7FFFFFF0);
       },
       true},
      {"free-list link out of range",
       [&](std::string& ix, std::string& dat) {
         PatchI32(ix, static_cast<size_t>(free_page_) * kRow, 77777);
         PatchI32(dat, 4 * kS, 99999);
       },
       true},
      {"free list with a cycle",
       [&](std::string& ix, std::string& dat) {
         PatchI32(ix, static_cast<size_t>(free_page_) * kRow, free_page_);
         PatchI32(dat, 2 * kS, 4);
       },
       true},
      {"child pointer into the free list",
       [&](std::string& ix, std::string&) { PatchI32(ix, static_cast<size_t>(root_) * kRow + 2, free_page_); },
       true},
      {"child pointer back to the root",
       [&](std::string& ix, std::string&) { PatchI32(ix, static_cast<size_t>(root_) * kRow + 2, root_); }, true},
      {"page count above 62",
       [&](std::string& ix, std::string&) {
         // The four bytes at offset 2 of a page are its first child. Byte 0 of the leaf is its
         // entry count, raised here over the limit of 62.
         int32_t leaf = I32At(ix, static_cast<size_t>(root_) * kRow + 2);
         ix[static_cast<size_t>(leaf) * kRow] = 100;
       },
       true},
      {"key string longer than the key",
       [&](std::string& ix, std::string&) {
         int32_t leaf = I32At(ix, static_cast<size_t>(root_) * kRow + 2);
         // Entries start at byte 6 of a page, with 8 bytes before the length byte of the key
         // string; 30 exceeds the key length of 10.
         ix[static_cast<size_t>(leaf) * kRow + 6 + 8] = 30;
       },
       true},
      {"chained record that loops",
       [&](std::string&, std::string& dat) {
         // Slot 1 names itself as its continuation (bytes 76 to 79) with a count of 0 (bytes 74
         // and 75). Each round would gain no data, so the buffer's capacity alone would never end
         // the read.
         PatchI32(dat, 1 * kS + kS - 4, 1);
         PutU16(reinterpret_cast<uint8_t*>(dat.data()) + kS + kS - 6, 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the sound bytes, since Exercise writes to the files on disk.
    std::string ix = ix_, dat = dat_;
    c.damage(ix, dat);
    dir_.Write("TEST.IX", ix);
    dir_.Write("TEST.DAT", dat);
    // The check has to run before Exercise, which may change the damaged files.
    const IsamCheckResult check = CheckIsamFile(io_, Base() + ".DAT", Base() + ".IX");
    EXPECT_EQ(!check.ok(), c.checked) << ::testing::PrintToString(check.problems);
    std::vector<int16_t> errors = Exercise();
    EXPECT_FALSE(errors.empty());
    for (int16_t e : errors) EXPECT_GE(e, 9900);
  }
}

TEST_F(DamageTest, BadHeadersAreRefusedAtOpen) {
  // Page sizes worked out: 1000 - 6 is no multiple of 62, 6 + 62 * 9 = 564 leaves a key length of
  // 0, and 6 + 62 * 45 = 2796 leaves 36. One field is patched at a time, so the code belongs to
  // that field.
  struct Case {
    const char* what;
    size_t offset;  // in the index file, or data file when `data`
    int32_t value;
    bool data;
    int16_t code;
  } cases[] = {
      {"page size of no whole key length", 12, 1000, false, isam_error::kBadPageSize},
      {"key length 0", 12, 6 + 62 * 9, false, isam_error::kBadDerivedKeyLength},
      {"key length 36", 12, 6 + 62 * 45, false, isam_error::kBadDerivedKeyLength},
      {"11 keys", 16, 11, true, isam_error::kHeaderTooManyKeys},
      {"negative key count", 16, -1, true, isam_error::kHeaderTooManyKeys},
      {"free head out of range", 0, 500, true, isam_error::kOpenFailed},
      {"root out of range", 16, 100000, false, isam_error::kOpenFailed},
      {"record length 0", 12, 0, true, isam_error::kOpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ix = ix_, dat = dat_;
    PatchI32(c.data ? dat : ix, c.offset, c.value);
    dir_.Write("TEST.IX", ix);
    dir_.Write("TEST.DAT", dat);
    EXPECT_EQ(engine_.OpenIsamFile(file_, Base(), OpenOptions{false, false, false, false}).code(), c.code);
    EXPECT_EQ(file_, nullptr);
  }
  // A data file shorter than its header.
  dir_.Write("TEST.DAT", dat_.substr(0, 10));
  // With the sound index back in place, the short data file is the only damage.
  dir_.Write("TEST.IX", ix_);
  EXPECT_EQ(engine_.OpenIsamFile(file_, Base(), OpenOptions{false, false, false, false}).code(),
            isam_error::kShortRead);
}

}  // namespace
}  // namespace zantoria::testing
