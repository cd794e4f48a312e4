// Where BASE names a database, and the names derived from it.
#include "tools/db_session.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zantoria {
namespace {

// A database beside BASE (the rebuild's new copy) is named with the
// separator BASE was given with, so that messages never mix them.
TEST(DbLocationTest, ANameBesideBaseKeepsItsSeparator) {
  const struct {
    const char* base;
    const char* beside;
  } cases[] = {
      {"/srv/bbs/db/ALLFILES", "/srv/bbs/db/REBUILD$"},
      {"C:\\WC\\FILEDB\\ALLFILES", "C:\\WC\\FILEDB\\REBUILD$"},
      {"C:/WC/ALLFILES", "C:/WC/REBUILD$"},
      {"C:ALLFILES", "C:REBUILD$"},
      {"/ALLFILES", "/REBUILD$"},
      {"ALLFILES", "REBUILD$"},
  };
  testing::ScopedEnv drive("ZANTORIA_DRIVE_C", "/srv/bbs");
  for (const auto& c : cases) {
    std::optional<DbLocation> where = DbLocation::Parse(c.base, nullptr);
    ASSERT_TRUE(where) << c.base;
    EXPECT_EQ(where->WithName("REBUILD$").base(), c.beside) << c.base;
  }
}

}  // namespace
}  // namespace zantoria
