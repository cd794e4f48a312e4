/*
 * Checks how DOS-style names become paths on the host. A drive letter is looked up in an
 * environment variable, both kinds of slash separate components, and each component is matched
 * against the directory without regard to case. The fixture builds a small tree, and the tests
 * point a drive variable or the current directory at it. FileExists and IsValidDirectory are tried
 * with the same kind of names. The last test splits names and needs no tree.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

class DosPathTest : public ::testing::Test {
 protected:
  // The mixed case matters: MAKEWILD.DAT and makewild.dat both miss the exact name, so the lookup
  // has to search the directory.
  void SetUp() override {
    dir_.Write("WC/MakeWild.Dat", "x");
    dir_.Write("WC/Files/list.txt", "x");
  }
  TempDir dir_;
};

TEST_F(DosPathTest, DriveLettersAndCaseInsensitiveComponents) {
  ScopedEnv drive("ZANTORIA_DRIVE_C", dir_.path() + "/");
  struct Case {
    const char* dos;
    std::string linux_path;
  } cases[] = {
      {"C:\\WC\\MAKEWILD.DAT", dir_.Join("WC/MakeWild.Dat")},
      {"c:/wc/makewild.dat", dir_.Join("WC/MakeWild.Dat")},
      {"C:\\wc\\FILES\\LIST.TXT", dir_.Join("WC/Files/list.txt")},
      {"C:WC\\\\Files\\.\\List.Txt", dir_.Join("WC/Files/list.txt")},
      // A new file keeps the name as written, in the directory that exists.
      {"C:\\wc\\files\\NEW.TXT", dir_.Join("WC/Files/NEW.TXT")},
      // Below a missing directory everything stays as written.
      {"C:\\wc\\Missing\\Sub\\x.txt", dir_.Join("WC/Missing/Sub/x.txt")},
      {"C:\\", dir_.path()},
  };
  for (const auto& c : cases) {
    auto got = DosPath::Resolve(c.dos);
    ASSERT_TRUE(got.has_value()) << c.dos;
    EXPECT_EQ(*got, c.linux_path) << c.dos;
  }
}

TEST_F(DosPathTest, UnmappedDriveResolvesToNothing) {
  ScopedEnv drive("ZANTORIA_DRIVE_Q", std::nullopt);
  EXPECT_FALSE(DosPath::Resolve("Q:\\WC\\MakeWild.Dat").has_value());
  EXPECT_FALSE(FileExists("Q:\\WC\\MakeWild.Dat"));
  EXPECT_FALSE(IsValidDirectory("Q:\\WC"));
  EXPECT_FALSE(IsValidDirectory("Q:"));
}

TEST(DosPathDrive, DriveVariableNamesTheVariableOfTheDriveLetter) {
  // The variable name takes the letter in upper case, and no backslash is needed after the colon.
  // A digit before the colon, or a letter without a colon, is no drive and gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\WC\\MakeWild.Dat", "ZANTORIA_DRIVE_C"},
      {"d:files.txt", "ZANTORIA_DRIVE_D"},
      {"z:", "ZANTORIA_DRIVE_Z"},
      {"WC\\MakeWild.Dat", ""},
      {"\\WC\\X", ""},
      {"1:\\X", ""},
      {"C", ""},
      {"", ""},
  };
  for (const auto& [name, variable] : cases) EXPECT_EQ(DosPath::DriveVariable(name), variable) << name;
  // Set but empty counts as unset.
  ScopedEnv empty("ZANTORIA_DRIVE_Q", "");
  EXPECT_FALSE(DosPath::Resolve("Q:\\X").has_value());
}

TEST_F(DosPathTest, RelativeNamesCountFromTheCurrentDirectory) {
  ScopedCwd cwd(dir_.path());
  // The result stays relative to the current directory. An empty name becomes ".", which is why it
  // passes as a directory below but not as a file.
  EXPECT_EQ(*DosPath::Resolve("wc\\makewild.dat"), "WC/MakeWild.Dat");
  EXPECT_EQ(*DosPath::Resolve(""), ".");
  EXPECT_TRUE(FileExists("wc\\MAKEWILD.DAT"));
  EXPECT_FALSE(FileExists("wc"));  // a directory is not a file
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(IsValidDirectory(""));
  EXPECT_TRUE(IsValidDirectory("WC\\FILES"));
  EXPECT_FALSE(IsValidDirectory("WC\\MAKEWILD.DAT"));
}

TEST_F(DosPathTest, AmongCaseVariantsTheChoiceIsStable) {
  dir_.Write("v/readme.txt", "lower");
  dir_.Write("v/README.txt", "mixed");
  dir_.Write("v/ReadMe.TXT", "other");
  ScopedEnv drive("ZANTORIA_DRIVE_D", dir_.path());
  // An exact match wins; otherwise the byte-wise smallest name.
  EXPECT_EQ(*DosPath::Resolve("D:\\v\\readme.txt"), dir_.Join("v/readme.txt"));
  EXPECT_EQ(*DosPath::Resolve("D:\\v\\README.TXT"), dir_.Join("v/README.txt"));
  // No entry is spelt this way, so byte order decides: README.txt comes before ReadMe.TXT because
  // "A" and "D" match no further than "Re" against "RE", and "E" (0x45) sorts before "e" (0x65).
  EXPECT_EQ(*DosPath::Resolve("D:\\V\\Readme.Txt"), dir_.Join("v/README.txt"));
}

TEST(DosPathParts, DirectoryAndFileNameParts) {
  struct Case {
    const char* name;
    const char* dir;
    const char* file;
  } cases[] = {
      {"C:\\WC\\FILES\\LIST.TXT", "C:\\WC\\FILES", "LIST.TXT"},
      {"C:\\LIST.TXT", "C:\\", "LIST.TXT"},
      {"C:LIST.TXT", "C:", "LIST.TXT"},
      {"LIST.TXT", "", "LIST.TXT"},
      {"FILES/LIST.TXT", "FILES", "LIST.TXT"},
      {"\\LIST.TXT", "\\", "LIST.TXT"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosPath::DirectoryPart(c.name), c.dir) << c.name;
    EXPECT_EQ(DosPath::FileNamePart(c.name), c.file) << c.name;
  }
  EXPECT_EQ(DosPath::AddBackslash("C:\\WC"), "C:\\WC\\");
  EXPECT_EQ(DosPath::AddBackslash("C:\\WC\\"), "C:\\WC\\");
  // No backslash is added after a bare drive or an empty directory, so directory and file parts
  // join back to C:LIST.TXT and LIST.TXT instead of naming the root.
  EXPECT_EQ(DosPath::AddBackslash("C:"), "C:");
  EXPECT_EQ(DosPath::AddBackslash(""), "");
}

}  // namespace
}  // namespace zantoria
