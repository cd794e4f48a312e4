/*
 * Checks how a configured network number becomes a logged name and an engine type, and what
 * StartEngine writes to ERROR.LOG on the way. The tests that start an engine use a temporary
 * directory and a fixed clock, so the log text can be compared exactly. The network name is logged
 * first, then the engine starts; a start that lacks page memory adds one more line.
 */
#include "filedb/engine_start.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::ScopedCwd;
using testing::TempDir;

TEST(StartEngine, NetworkTypeNames) {
  EXPECT_EQ(NetworkTypeName(0), "NoNet");
  EXPECT_EQ(NetworkTypeName(1), "Novell");
  EXPECT_EQ(NetworkTypeName(2), "MsNet");
  EXPECT_EQ(NetworkTypeName(3), "MsNet");  // unknown types start as DOS sharing
  // The number maps to a name and to an engine type separately: 3 is logged as MsNet and starts as
  // kDosSharing.
  EXPECT_EQ(EngineNetworkType(3), NetworkType::kDosSharing);
  EXPECT_EQ(EngineNetworkType(255), NetworkType::kDosSharing);
  EXPECT_EQ(EngineNetworkType(1), NetworkType::kNetWare);
}

TEST(StartEngine, TooLittleMemoryForThePageStackEndsTheRun) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  FakeClock clock({1995, 3, 21, 13, 5, 9});
  ErrorLog log(clock);
  Engine::Options options;
  options.heap_bytes = 4096;  // not even one page buffer
  Engine engine(options);
  EXPECT_FALSE(StartEngine(engine, 0, log));
  // The false result comes from the engine, not from the log: failure() stays 0 because both
  // entries were written.
  EXPECT_EQ(log.failure(), 0);
  EXPECT_EQ(*dir.Read("ERROR.LOG"),
            "Log Created on 03/21/95 01:05:09 pm\r\n"
            "03/21/95 01:05:09 pm   NoNet\r\n"
            "03/21/95 01:05:09 pm   Insufficient memory for pagestack  10000\r\n");
}

TEST(StartEngine, TheNetworkIsLoggedBeforeTheEngineStarts) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  FakeClock clock({1995, 3, 21, 13, 5, 9});
  ErrorLog log(clock);
  Engine engine;
  StartEngine(engine, 1, log);  // whether NetWare answers or not
  std::string text = *dir.Read("ERROR.LOG");
  EXPECT_EQ(text.substr(0, 73), "Log Created on 03/21/95 01:05:09 pm\r\n03/21/95 01:05:09 pm   Novell\r\n");
  if (!engine.initialised()) {
    EXPECT_NE(text.find("Insufficient memory for pagestack  "), std::string::npos);
  }
}

TEST(StartEngine, LogsTheNetworkAndStarts) {
  struct Case {
    uint8_t configured;
    NetworkType started;
    const char* logged;
    // Network type 0 ("NoNet": no other BBS node) still shares the files
    // with this machine's other processes, as DOS file sharing does.
  } cases[] = {{0, NetworkType::kDosSharing, "NoNet"},
               {1, NetworkType::kNetWare, "Novell"},
               {2, NetworkType::kDosSharing, "MsNet"},
               {9, NetworkType::kDosSharing, "MsNet"}};
  for (const auto& c : cases) {
    // Each case needs an empty directory: an ERROR.LOG left by the case before would be appended
    // to, and the exact comparison below would fail.
    TempDir dir;
    ScopedCwd cwd(dir.path());
    FakeClock clock({1995, 3, 21, 13, 5, 9});
    ErrorLog log(clock);
    Engine engine;
    ASSERT_TRUE(StartEngine(engine, c.configured, log)) << int(c.configured);
    EXPECT_TRUE(engine.initialised());
    EXPECT_EQ(engine.network_type(), c.started);
    EXPECT_EQ(engine.page_stack_size(), 8);
    // Comparing the whole file also shows that a successful start logs nothing after the network
    // name.
    EXPECT_EQ(*dir.Read("ERROR.LOG"),
              std::string("Log Created on 03/21/95 01:05:09 pm\r\n03/21/95 01:05:09 pm   ") + c.logged + "\r\n");
    engine.EngineDone();
  }
}

}  // namespace
}  // namespace zantoria
