// Files that replace an old file only once complete: TextWriter's
// CreateReplacing, Publish and Discard, and the clean-up of leftovers.
#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text_file.h"
#include "support/fault_file_io.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::TempDir;

// The temporary files in `dir`.
std::vector<std::string> TempFiles(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(kReplacementSuffix) != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(ReplacementFile, NamesOfAListsTemporaryFiles) {
  struct Case {
    const char* entry;
    bool matches;
  };
  const Case cases[] = {
      {"FILES.TXT.123.0badcafe.zantoria-tmp", true},
      {"FILES.TXT.1.0.zantoria-tmp", true},
      {"FILES.TXT.123.zantoria-tmp", false},            // no random part
      {"FILES.TXT.12a.0badcafe.zantoria-tmp", false},   // not a process number
      {"FILES.TXT.123.0BADCAFE.zantoria-tmp", false},   // not as written
      {"FILES.TXT2.123.0badcafe.zantoria-tmp", false},  // another list
      {"files.txt.123.0badcafe.zantoria-tmp", false},   // another name
      {"FILES.TXT.123.0badcafe.zantoria-tmp.bak", false},
      {"FILES.TXT", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsReplacementNameOf(c.entry, "FILES.TXT"), c.matches) << c.entry;
}

// The old file stays, byte for byte, until the new one is published; the
// new one is never seen half written under the final name.
TEST(ReplacementFile, OldFileStaysUntilPublished) {
  TempDir dir;
  dir.Write("LIST.TXT", "old list");
  TextWriter w;
  ASSERT_TRUE(w.CreateReplacing(dir.Join("LIST.TXT")));
  ASSERT_EQ(TempFiles(dir).size(), 1u);
  EXPECT_TRUE(IsReplacementNameOf(TempFiles(dir)[0], "LIST.TXT")) << TempFiles(dir)[0];
  w.WriteLine("new list");
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(dir.Read("LIST.TXT"), "old list");
  ASSERT_TRUE(w.Publish());
  EXPECT_EQ(dir.Read("LIST.TXT"), "new list\r\n");
  EXPECT_TRUE(TempFiles(dir).empty());
}

TEST(ReplacementFile, DiscardedOrDestroyedWriterLeavesTheOldFile) {
  for (bool closed : {false, true}) {
    TempDir dir;
    dir.Write("LIST.TXT", "old list");
    {
      TextWriter w;
      ASSERT_TRUE(w.CreateReplacing(dir.Join("LIST.TXT")));
      w.WriteLine("new list");
      if (closed) {
        ASSERT_TRUE(w.Close());
        w.Discard();
        EXPECT_TRUE(TempFiles(dir).empty());
      }
    }
    EXPECT_EQ(dir.Read("LIST.TXT"), "old list") << closed;
    EXPECT_TRUE(TempFiles(dir).empty()) << closed;
  }
}

// An existing file keeps its name as spelt on disk, its permissions and a
// symbolic link to it; a new one is spelt as written.
TEST(ReplacementFile, ReplacesUnderTheExistingNameModeAndLink) {
  TempDir dir;
  dir.Write("files.txt", "old");
  ASSERT_EQ(chmod(dir.Join("files.txt").c_str(), 0640), 0);
  dir.Write("real/TARGET.TXT", "old target");
  std::filesystem::create_symlink(dir.Join("real/TARGET.TXT"), dir.Join("LINK.TXT"));
  for (const char* name : {"FILES.TXT", "LINK.TXT", "NEW.TXT"}) {
    TextWriter w;
    ASSERT_TRUE(w.CreateReplacing(dir.Join(name))) << name;
    w.WriteLine(name);
    ASSERT_TRUE(w.Publish()) << name;
  }
  EXPECT_EQ(dir.Read("files.txt"), "FILES.TXT\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Join("FILES.TXT")));
  struct stat st;
  ASSERT_EQ(stat(dir.Join("files.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Join("LINK.TXT")));
  EXPECT_EQ(dir.Read("real/TARGET.TXT"), "LINK.TXT\r\n");
  EXPECT_EQ(dir.Read("NEW.TXT"), "NEW.TXT\r\n");
  EXPECT_TRUE(TempFiles(dir).empty());
}

// A folder that does not exist and a name that is a folder cannot be
// created (the run's "Invalid Path" test).
TEST(ReplacementFile, UnusableNamesFail) {
  TempDir dir;
  dir.MakeDir("SUB");
  for (const char* name : {"NONE/LIST.TXT", "SUB"}) {
    TextWriter w;
    EXPECT_FALSE(w.CreateReplacing(dir.Join(name))) << name;
    EXPECT_NE(w.error(), 0) << name;
  }
  EXPECT_TRUE(TempFiles(dir).empty());
}

// A full disk or a failed sync: the old file stays and the temporary file
// goes.
TEST(ReplacementFile, WriteOrSyncFailureKeepsTheOldFile) {
  for (bool sync : {false, true}) {
    TempDir dir;
    dir.Write("LIST.TXT", "old list");
    testing::FaultFileIo io;
    TextWriter w;
    w.set_file_io(&io);
    ASSERT_TRUE(w.CreateReplacing(dir.Join("LIST.TXT")));
    if (sync) {
      io.FailSyncs(true);
    } else {
      io.FailWrite(1, testing::FaultFileIo::WriteFault::kNothing);
    }
    w.WriteLine("new list");
    EXPECT_FALSE(w.Close()) << sync;
    EXPECT_EQ(w.error(), sync ? EIO : ENOSPC);
    EXPECT_FALSE(w.Publish()) << sync;
    EXPECT_EQ(dir.Read("LIST.TXT"), "old list") << sync;
    EXPECT_TRUE(TempFiles(dir).empty()) << sync;
  }
}

// The leftover of a killed writer (no lock on it) is removed by the next
// writer of the same name; another writer's file, locked while it is
// written, and the leftovers of other names are left alone.
TEST(ReplacementFile, LeftoversOfDeadWritersAreRemoved) {
  TempDir dir;
  dir.Write("LIST.TXT.99999.0000beef.zantoria-tmp", "half a list of a killed run");
  dir.Write("OTHER.TXT.99999.0000beef.zantoria-tmp", "another list's");
  TextWriter live;
  ASSERT_TRUE(live.CreateReplacing(dir.Join("LIST.TXT")));
  const std::string live_temp = std::filesystem::path(live.temp_path()).filename().string();
  EXPECT_FALSE(dir.Exists("LIST.TXT.99999.0000beef.zantoria-tmp"));
  EXPECT_TRUE(dir.Exists("OTHER.TXT.99999.0000beef.zantoria-tmp"));

  TextWriter second;
  ASSERT_TRUE(second.CreateReplacing(dir.Join("LIST.TXT")));
  EXPECT_TRUE(dir.Exists(live_temp)) << "a locked temporary file was removed";
  EXPECT_NE(second.temp_path(), live.temp_path());
  EXPECT_EQ(RemoveStaleReplacements(dir.Join("LIST.TXT")), 0);

  // Two writers at once each publish a complete file; the last one wins.
  live.WriteLine("first");
  second.WriteLine("second");
  ASSERT_TRUE(live.Publish());
  ASSERT_TRUE(second.Publish());
  EXPECT_EQ(dir.Read("LIST.TXT"), "second\r\n");
  EXPECT_EQ(TempFiles(dir), std::vector<std::string>{"OTHER.TXT.99999.0000beef.zantoria-tmp"});
}

// A device is written in place: there is nothing to replace.
TEST(ReplacementFile, DeviceIsWrittenDirectly) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TextWriter w;
  ASSERT_TRUE(w.CreateReplacing("/dev/full"));
  EXPECT_TRUE(w.temp_path().empty());
  w.WriteLine("cannot be written");
  EXPECT_FALSE(w.Close());
  EXPECT_EQ(w.error(), ENOSPC);
}

}  // namespace
}  // namespace zantoria
