// Two stations sharing one file database, as two BBS nodes do.
#include <gtest/gtest.h>

#include <map>

#include "file_db_fixture.h"

namespace zantoria::testing {
namespace {

class SharingTest : public ::testing::Test {
 protected:
  SharingTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) {
    dir_.MakeDir("bbs");
    a_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\BBS"), 2);
    EXPECT_TRUE(a_->db.OpenFileDatabase());
    b_ = std::make_unique<Station>(FileDatabaseBaseName("C:\\BBS"), 2);
    EXPECT_TRUE(b_->db.OpenFileDatabase());
  }

  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  std::unique_ptr<Station> a_, b_;
};

TEST_F(SharingTest, AScanGoesOnRightAfterItsLastEntryWhileAnotherStationChangesTheArea) {
  std::map<std::string, int32_t> refs;
  ASSERT_TRUE(a_->db.LockFileDatabase());
  for (const char* name : {"F0.ZIP", "F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP", "F5.ZIP"}) {
    refs[name] = StoreRecord(a_->engine, a_->db.handle(), MakeRecord(name, 5));
  }
  a_->db.UnlockFileDatabase();

  // Station B reads the first three files of area 5.
  RecordBuffer buffer;
  int32_t ref = 0;
  std::string key = AreaStartKey(5);
  b_->db.SearchFileKey(1, key, ref);
  ASSERT_TRUE(b_->engine.EngineOk()) << b_->engine.EngineError();
  std::vector<std::string> seen = {DecodeFileRecord([&] {
                                     RecordBuffer r;
                                     b_->db.ReadFileRecord(ref, r);
                                     return r;
                                   }()).Name};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(b_->db.NextFileRecord(1, buffer, ref, key));
    seen.push_back(DecodeFileRecord(buffer).Name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"F0.ZIP", "F1.ZIP", "F2.ZIP"}));

  // Station A removes the file B saw last and the one after it, and adds one
  // right behind it and one at the end of the area.
  ASSERT_TRUE(a_->db.LockFileDatabase());
  RemoveRecord(a_->engine, a_->db.handle(), refs["F2.ZIP"]);
  RemoveRecord(a_->engine, a_->db.handle(), refs["F3.ZIP"]);
  StoreRecord(a_->engine, a_->db.handle(), MakeRecord("F2A.ZIP", 5));
  StoreRecord(a_->engine, a_->db.handle(), MakeRecord("F9.ZIP", 5));
  a_->db.UnlockFileDatabase();

  while (b_->db.NextFileRecord(1, buffer, ref, key)) seen.push_back(DecodeFileRecord(buffer).Name);
  EXPECT_EQ(b_->engine.EngineError(), isam_error::kEndOfKey);
  EXPECT_EQ(seen, (std::vector<std::string>{"F0.ZIP", "F1.ZIP", "F2.ZIP", "F2A.ZIP", "F4.ZIP", "F5.ZIP", "F9.ZIP"}));
  EXPECT_EQ(b_->db.CountFiles(2), 6);
}

TEST_F(SharingTest, AnUpdateByOneStationIsSeenByTheOther) {
  ASSERT_TRUE(a_->db.LockFileDatabase());
  int32_t ref = StoreRecord(a_->engine, a_->db.handle(), MakeRecord("list.zip", 5));
  a_->db.UnlockFileDatabase();

  RecordBuffer r;
  b_->db.ReadFileRecord(ref, r);
  FileRecord fresh = DecodeFileRecord(r);
  fresh.Size = 4242;
  EncodeIntoBuffer(fresh, r);
  EXPECT_TRUE(b_->db.UpdateFileRecord(r, "LIST.ZIP", 5));

  int32_t found = 0;
  ASSERT_TRUE(a_->db.FindFile("LIST.ZIP", 5, found));
  RecordBuffer seen;
  a_->db.ReadFileRecord(found, seen);
  EXPECT_EQ(DecodeFileRecord(seen).Size, 4242);
  EXPECT_EQ(DecodeFileRecord(seen).Name, "LIST.ZIP");
}

}  // namespace
}  // namespace zantoria::testing
