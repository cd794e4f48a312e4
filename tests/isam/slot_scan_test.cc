#include "isam/slot_scan.h"

#include <vector>

#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

constexpr int32_t kS = 40;  // 34 record bytes in a main slot, 33 in a continuation

// Everything a scan hands on, in order.
struct Recorder : SlotScanVisitor {
  void OnProblem(std::string problem) override { events.push_back("problem: " + problem); }
  std::string Judge(int32_t ref, const std::string& record) override {
    return ref == refuse ? "refused with " + std::to_string(record.size()) + " bytes" : std::string();
  }
  void OnRecord(int32_t ref, std::string record, const std::string& why) override {
    events.push_back("record " + std::to_string(ref) + " (" + std::to_string(record.size()) + ")" +
                     (why.empty() ? "" : ": " + why));
    if (why.empty()) records.push_back(record);
  }
  int32_t refuse = 0;
  std::vector<std::string> events;
  std::vector<std::string> records;
};

class SlotScanTest : public IsamTest {
 protected:
  // Slot 1: a 20-byte record; slots 2..4: a 100-byte one (main slot 4,
  // chain 3 -> 2); slot 5: freed. A record's main slot starts with 4 zero
  // bytes (the file record's Status).
  void SetUp() override {
    CreateOneKey(10, false, false, kS);
    Add(First());
    Add(Second());
    int32_t last = Add(std::string(5, 'c'));
    EXPECT_TRUE(engine_.DeleteRecord(file_, last).ok()) << engine_.EngineError();
    ASSERT_TRUE(engine_.CloseIsamFile(file_).ok());
  }
  static std::string First() { return std::string(4, '\0') + std::string(16, 'a'); }
  // Its last 33 bytes (slot 2) are zeros.
  static std::string Second() { return std::string(4, '\0') + std::string(63, 'b') + std::string(33, '\0'); }
  int32_t Add(const std::string& bytes) {
    int32_t ref = 0;
    EXPECT_TRUE(engine_.AddChainedRecord(file_, bytes.data(), static_cast<uint16_t>(bytes.size()), ref).ok())
        << engine_.EngineError();
    return ref;
  }
  void PutI32At(std::string& bytes, size_t offset, int32_t v) {
    PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, v);
  }
};

TEST_F(SlotScanTest, ReadsEveryWholeChainInSlotOrder) {
  Recorder r;
  SlotScanHeader header = ScanSlots(Bytes("TEST.DAT"), r);
  EXPECT_TRUE(header.ok);
  EXPECT_EQ(header.record_length, kS);
  EXPECT_EQ(header.slots_in_use, 5);
  EXPECT_EQ(r.events, (std::vector<std::string>{"record 1 (20)", "record 4 (100)"}));
  EXPECT_EQ(r.records, (std::vector<std::string>{First(), Second()}));
}

TEST_F(SlotScanTest, DamageIsReportedWhereItIsMet) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int32_t refuse;
    std::vector<std::string> events;
  } cases[] = {
      {"short file", [](std::string& d) { d.resize(10); }, 0, {"problem: data file shorter than its header"}},
      {"record length",
       [this](std::string& d) { PutI32At(d, 12, 20); },
       0,
       {"problem: record length 20 below 21"}},
      // Slot 3, read before the break, belongs to record 4 (its bytes are in
      // what was read of it); slot 2, beyond the break, to no record.
      {"broken chain",
       [this](std::string& d) { PutI32At(d, 3 * kS + kS - 4, 9); },
       0,
       {"record 1 (20)", "record 4 (67): continuation 9 out of range",
        "problem: slot 2: continuation slot that no record uses"}},
      // Slot 2 starts with the bytes 01 00 00 00: a link to slot 1, a record.
      {"free list naming a continuation",
       [this](std::string& d) { PutI32At(d, 0, 2); },
       0,
       {"problem: free list broken at link 1", "record 1 (20)",
        "problem: slot 2: on the free list, but the record at slot 4 continues there", "record 4 (100)",
        "problem: slot 5: neither free, a record, nor a continuation (starts with -1)"}},
      // A refused record's slots are its own, not orphans.
      {"refused record", [](std::string&) {}, 4, {"record 1 (20)", "record 4 (100): refused with 100 bytes"}},
  };
  for (const Case& c : cases) {
    std::string dat = Bytes("TEST.DAT");
    c.damage(dat);
    Recorder r;
    r.refuse = c.refuse;
    ScanSlots(dat, r);
    EXPECT_EQ(r.events, c.events) << c.what;
  }
}

}  // namespace
}  // namespace zantoria::testing
