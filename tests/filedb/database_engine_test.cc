#include "filedb/database_engine.h"

#include <gtest/gtest.h>

#include "isam/engine.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::ScopedCwd;
using testing::TempDir;

TEST(DatabaseEngineTest, NetworkTypeNames) {
  EXPECT_EQ(NetworkTypeName(0), "NoNet");
  EXPECT_EQ(NetworkTypeName(1), "Novell");
  EXPECT_EQ(NetworkTypeName(2), "MsNet");
  EXPECT_EQ(NetworkTypeName(3), "MsNet");  // unknown types start as DOS sharing
}

TEST(DatabaseEngineTest, TooLittleMemoryForThePageStackEndsTheRun) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  FakeClock clock({1995, 3, 21, 13, 5, 9});
  ErrorLog log(clock);
  Engine::Options options;
  options.heap_bytes = 4096;  // not even one page buffer
  DatabaseEngine engine(std::make_unique<Engine>(options));
  EXPECT_FALSE(engine.StartForRun(0, log));
  EXPECT_EQ(log.failure(), 0);
  EXPECT_EQ(*dir.Read("ERROR.LOG"),
            "Log Created on 03/21/95 01:05:09 pm\r\n"
            "03/21/95 01:05:09 pm   NoNet\r\n"
            "03/21/95 01:05:09 pm   Insufficient memory for pagestack  10000\r\n");
}

TEST(DatabaseEngineTest, TheNetworkIsLoggedBeforeTheEngineStarts) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  FakeClock clock({1995, 3, 21, 13, 5, 9});
  ErrorLog log(clock);
  DatabaseEngine engine(nullptr, NameResolver());
  (void)engine.StartForRun(1, log);  // whether NetWare answers or not
  std::string text = *dir.Read("ERROR.LOG");
  EXPECT_EQ(text.substr(0, 73), "Log Created on 03/21/95 01:05:09 pm\r\n03/21/95 01:05:09 pm   Novell\r\n");
  if (!engine.started()) {
    EXPECT_NE(text.find("Insufficient memory for pagestack  "), std::string::npos);
  }
}

TEST(DatabaseEngineTest, LogsTheNetworkAndStarts) {
  struct Case {
    uint8_t configured;
    NetworkType started;
    const char* logged;
    // Network type 0 ("NoNet": no other BBS node) still shares the files
    // with this machine's other processes, as DOS file sharing does.
  } cases[] = {{0, NetworkType::kDosSharing, "NoNet"},
               {1, NetworkType::kNetWare, "Novell"},
               {2, NetworkType::kDosSharing, "MsNet"},
               {9, NetworkType::kDosSharing, "MsNet"},
               {255, NetworkType::kDosSharing, "MsNet"}};
  for (const auto& c : cases) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    FakeClock clock({1995, 3, 21, 13, 5, 9});
    ErrorLog log(clock);
    DatabaseEngine engine(nullptr, NameResolver());
    ASSERT_TRUE(engine.StartForRun(c.configured, log)) << int(c.configured);
    EXPECT_TRUE(engine.started());
    EXPECT_EQ(engine.engine().network_type(), c.started);
    EXPECT_EQ(engine.engine().page_stack_size(), 8);
    EXPECT_EQ(*dir.Read("ERROR.LOG"),
              std::string("Log Created on 03/21/95 01:05:09 pm\r\n03/21/95 01:05:09 pm   ") + c.logged + "\r\n");
    engine.Stop();
    EXPECT_FALSE(engine.started());
  }
}

// The tools' engines: a look has the 8 page buffers a node has, bulk work as
// many as its heap holds; a file no other process uses is opened without a
// network.
TEST(DatabaseEngineTest, WorkChoosesThePageBuffers) {
  DatabaseEngine look(nullptr, NameResolver(), DatabaseEngine::Work::kList);
  ASSERT_EQ(look.StartAlone(), EngineStart::kStarted);
  EXPECT_EQ(look.engine().page_stack_size(), 8);
  EXPECT_EQ(look.engine().network_type(), NetworkType::kNone);
  DatabaseEngine bulk(nullptr, NameResolver(), DatabaseEngine::Work::kBulk);
  ASSERT_EQ(bulk.Start(2), EngineStart::kStarted);
  EXPECT_GT(bulk.engine().page_stack_size(), 1000);
  EXPECT_EQ(bulk.engine().network_type(), NetworkType::kDosSharing);
  EXPECT_EQ(bulk.Start(2), EngineStart::kNoPageStack);  // started already
  EXPECT_EQ(bulk.result().code(), db_error::kAlreadyInitialised);
}

}  // namespace
}  // namespace zantoria
