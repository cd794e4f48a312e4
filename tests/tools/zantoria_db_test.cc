#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "filedb/file_record.h"
#include "isam/engine.h"
#include "platform/version.h"
#include "support/database_damage.h"
#include "support/db_commands_run.h"
#include "support/fault_file_io.h"
#include "support/forwarding_file_io.h"
#include "support/temp_dir.h"
#include "tools/command_support.h"
#include "tools/db_commands.h"
#include "tools/record_json.h"

namespace zantoria {
namespace {

using testing::Db;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

// A varied set of records: code-page text, an extended description longer
// than the record buffer, uninterpreted bytes, names in both cases.
std::string SampleLines() {
  std::string long_ext;
  for (int i = 0; i < 1400; ++i)
    long_ext += (i % 50 == 49) ? "\\r" : std::string(1, static_cast<char>('a' + i % 26));
  return R"({"Name":"README.TXT","Area":5,"Size":1234,"UploadDate":"1995-03-21","UploadTime":"13:05:09","Description":"Read me first"})"
         "\n"
         R"({"Name":"café.zip","Area":5,"Size":99,"Description":"░▒▓ Grafik ▓▒░","Flags":36,"Downloads":7,"LastDownloadDate":"2001-02-03","Password":"pw","Key4Text":"Björn","Key4Number":-3,"Unused44":"01020304","Unused164":"FF","NameTail":"00AB"})"
         "\n"
         R"({"Name":"BIG.ARJ","Area":2,"Size":5000000,"UploadDate":"2026-12-16","UploadTime":null,"ExtDesc":")" +
         long_ext + R"("})" +
         "\n"
         R"({"Name":"OLD.ZIP","Area":999,"UploadDate":null,"UploadTime":"00:00:00"})"
         "\n";
}

class ZantoriaDbTest : public ::testing::Test {
 protected:
  ZantoriaDbTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) {}

  // Every database a test leaves behind must pass check.
  void TearDown() override {
    for (const auto& base : created_) {
      testing::DbResult r = Db({"check", base});
      EXPECT_EQ(r.code, 0) << base << "\n" << r.out << r.err;
    }
  }

  std::string Create(const std::string& base) {
    testing::DbResult r = Db({"create", base});
    EXPECT_EQ(r.code, 0) << r.err;
    created_.push_back(base);
    return base;
  }

  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  std::vector<std::string> created_;
};

TEST_F(ZantoriaDbTest, HelpForEveryCommand) {
  for (const char* command : {"create", "import", "dump", "check", "rebuild"}) {
    testing::DbResult r = Db({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.out.find(std::string("Usage: zantoria-db ") + command), std::string::npos) << command;
  }
  EXPECT_EQ(Db({"--help"}).code, 0);
  EXPECT_EQ(Db({}).code, kUsage);
  EXPECT_EQ(Db({"frobnicate", "X"}).code, kUsage);
  EXPECT_EQ(Db({"dump", "X", "--key", "5"}).code, kUsage);
  EXPECT_EQ(Db({"import", "X"}).code, kUsage);
  // A drive whose variable is not set is the environment's fault, not the
  // command line's.
  testing::DbResult unmapped = Db({"check", "Q:\\DB"});
  EXPECT_EQ(unmapped.code, 1);
  EXPECT_EQ(unmapped.err, "zantoria-db: Q:\\DB: the drive is not mapped (set ZANTORIA_DRIVE_<letter>)\n");
}

TEST_F(ZantoriaDbTest, VersionAndHelpAtTopLevel) {
  for (const char* option : {"--version", "-V"}) {
    testing::DbResult version = Db({option});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "zantoria-db 4.00g (build " + std::string(BuildVersion()) + ")\n");
    EXPECT_EQ(version.err, "");
  }
  for (const char* help : {"--help", "-h", "help"}) {
    testing::DbResult r = Db({help});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out.rfind("Usage: zantoria-db COMMAND BASE [ARGS]\n", 0), 0u) << help;
    EXPECT_NE(r.out.find("zantoria-db --version"), std::string::npos) << help;
  }
}

TEST_F(ZantoriaDbTest, CreateMakesAnEmptyDatabaseAndNeverOverwrites) {
  // C: is the temporary folder, where BBS does not exist yet.
  testing::DbResult no_dir = Db({"create", "C:\\BBS\\ALLFILES"});
  EXPECT_EQ(no_dir.code, 1);
  EXPECT_EQ(no_dir.err, "zantoria-db: C:\\BBS\\ALLFILES: cannot create the database: no such directory (9900)\n");
  dir_.MakeDir("BBS");
  Create("C:\\BBS\\ALLFILES");
  EXPECT_EQ(dir_.Read("BBS/ALLFILES.DAT")->size(), 291u);               // the header slot
  EXPECT_EQ(dir_.Read("BBS/ALLFILES.IX")->size(), 6720u);               // one row of key headers
  testing::DbResult again = Db({"create", dir_.Join("bbs/allfiles")});  // Linux name, any case
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos);
  EXPECT_EQ(Db({"dump", "C:\\BBS\\ALLFILES"}).out, "");
}

TEST_F(ZantoriaDbTest, ImportThenDumpRebuildsAnEqualDatabase) {
  dir_.Write("in.jsonl", SampleLines());
  Create("ONE");
  testing::DbResult imported = Db({"import", "ONE", "in.jsonl"});
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out, "4 records imported\n");

  testing::DbResult dump = Db({"dump", "ONE"});
  ASSERT_EQ(dump.code, 0) << dump.err;
  std::vector<std::string> lines;
  std::istringstream ss(dump.out);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  // Key 1: area, then name as stored.
  EXPECT_NE(lines[0].find("\"BIG.ARJ\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"README.TXT\""), std::string::npos);
  EXPECT_NE(lines[2].find("\"café.zip\""), std::string::npos);
  EXPECT_NE(lines[3].find("\"OLD.ZIP\""), std::string::npos);
  EXPECT_NE(lines[2].find("\"NameTail\":\"00AB\""), std::string::npos);

  // Import of the dump (from standard input) into a new database.
  Create("TWO");
  testing::DbResult again = Db({"import", "TWO", "-"}, dump.out);
  ASSERT_EQ(again.code, 0) << again.err;
  // The same records under the same keys. Keys 3 and 4 order equal key
  // strings by slot, and the slots differ: compare those as sets.
  auto sorted_lines = [](const std::string& text) {
    std::vector<std::string> v;
    std::istringstream ss(text);
    for (std::string l; std::getline(ss, l);) v.push_back(l);
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_TRUE(Db({"dump", "TWO", "--key", "1"}).out == dump.out);
  EXPECT_TRUE(Db({"dump", "TWO", "--key", "2"}).out == Db({"dump", "ONE", "--key", "2"}).out);
  for (const char* key : {"3", "4"}) {
    EXPECT_TRUE(sorted_lines(Db({"dump", "TWO", "--key", key}).out) == sorted_lines(dump.out)) << key;
  }
}

TEST_F(ZantoriaDbTest, ImportCreatesAMissingDatabase) {
  dir_.MakeDir("WC/FILEDB");
  testing::DbResult r = Db({"import", "C:/wc/filedb/ALLFILES", "-"}, R"({"Name":"A.ZIP","Area":1})"
                                                                     "\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "C:/wc/filedb/ALLFILES: created\n1 record imported\n");
  EXPECT_TRUE(dir_.Exists("WC/FILEDB/ALLFILES.DAT"));
  created_.push_back("C:\\WC\\FILEDB\\ALLFILES");
}

TEST_F(ZantoriaDbTest, ABadLineImportsNothing) {
  Create("DB");
  ASSERT_EQ(Db({"import", "DB", "-"}, R"({"Name":"KEEP.ZIP","Area":1})"
                                      "\n")
                .code,
            0);
  const std::string before = *dir_.Read("DB.DAT");
  struct Case {
    std::string lines;
    std::string error;
  } cases[] = {
      {R"({"Name":"A.ZIP","Area":1})"
       "\n\n"
       R"({"Name":"B.ZIP","Area":1,"UploadDate":"1995-13-01"})"
       "\n",
       "-:3: UploadDate: no such date from 1900-01-01 to 2078-12-31\n"},
      {R"({"Name":"A.ZIP","Area":1})"
       "\n"
       R"({"Name":"a.zip","Area":1})"
       "\n",
       "-:2: a.zip in area 1 is on line 1 already\n"},
      {R"({"Name":"A.ZIP","Area":1})"
       "\n"
       R"({"Name":"keep.zip","Area":1})"
       "\n",
       "-:2: keep.zip in area 1 is in the database already\n"},
      // A bad line does not hide a name given twice.
      {R"({"Name":"A.ZIP","Area":1})"
       "\n"
       R"({"Name":"B.ZIP","Area":1,"Size":"1"})"
       "\n"
       R"({"Name":"a.zip","Area":1})"
       "\n"
       R"({"Name":"A.ZIP","Area":2})"
       "\n"
       R"({"Name":"A.zip","Area":1})"
       "\n",
       "-:2: Size: not a whole number\n"
       "-:3: a.zip in area 1 is on line 1 already\n"
       "-:5: A.zip in area 1 is on line 1 already\n"},
  };
  for (const auto& c : cases) {
    testing::DbResult r = Db({"import", "DB", "-"}, c.lines);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.error + "zantoria-db: nothing imported\n");
    EXPECT_EQ(*dir_.Read("DB.DAT"), before);
  }
  EXPECT_EQ(Db({"import", "DB", "missing.jsonl"}).code, 1);
}

// A bad line among a thousand good ones: reported with its line number, and
// nothing of the file is imported. (Before, a NUL byte ended the line's
// parse quietly and a repeated field kept its last value.)
TEST_F(ZantoriaDbTest, ALineThatIsNotExactlyOneRecordImportsNothing) {
  using namespace std::string_literals;
  Create("DB");
  ASSERT_EQ(Db({"import", "DB", "-"}, R"({"Name":"KEEP.ZIP","Area":1})"
                                      "\n")
                .code,
            0);
  const std::string before = Db({"dump", "DB"}).out;
  auto good = [](int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i)
      out += R"({"Name":"F)" + std::to_string(i) + R"(.ZIP","Area":2,"Size":)" + std::to_string(i) + "}\n";
    return out;
  };
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"{\"Name\":\"J.ZIP\",\"Area\":1}\0{\"Name\":\"K.ZIP\",\"Area\":1}"s, "a NUL byte at column 26"},
      {R"({"Name":"J.ZIP","Area":1}{"Name":"K.ZIP","Area":1})", "something follows the JSON object at column 26"},
      {R"({"Name":"A.ZIP","Area":1,"Area":2})", "Area: given more than once"},
      {"{\"Name\":\"\xFF.ZIP\",\"Area\":1}", "not valid UTF-8 at column 10"},
      {R"({"Name":"A.ZIP","Area":1,"ExtDesc":")" + std::string(size_t{1} << 20, 'x') + R"("})",
       "longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    dir_.Write("in.jsonl", good(0, 500) + c.line + "\r\n" + good(500, 1000));
    testing::DbResult r = Db({"import", "DB", "in.jsonl"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "in.jsonl:501: " + c.error + "\nzantoria-db: nothing imported\n");
    EXPECT_TRUE(Db({"dump", "DB"}).out == before);
  }
  // The good lines alone go in, also without the journal.
  dir_.Write("in.jsonl", good(0, 1000));
  testing::DbResult r = Db({"import", "DB", "in.jsonl", "--no-journal"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1000 records imported\n");
  EXPECT_EQ(Db({"import", "DB", "in.jsonl", "--journal"}).code, kUsage);
}

// An input that breaks off with a read error is no shorter input, and an
// import that has nowhere to keep its checked records stores none.
TEST_F(ZantoriaDbTest, AnImportThatCannotReadOrSpoolImportsNothing) {
  Create("DB");
  const std::string before = *dir_.Read("DB.DAT");
  testing::DbResult r = Db({"import", "DB", "."});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, ".: read error: Is a directory\nzantoria-db: nothing imported\n");
  dir_.Write("in.jsonl", SampleLines());
  {
    testing::ScopedEnv tmpdir("TMPDIR", dir_.Join("no-such-folder"));
    r = Db({"import", "DB", "in.jsonl"});
  }
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zantoria-db: cannot make a temporary file in " + dir_.Join("no-such-folder") +
                       ": No such file or directory\n");
  EXPECT_EQ(*dir_.Read("DB.DAT"), before);
}

TEST_F(ZantoriaDbTest, CheckFindsKeysThatDoNotMatchTheRecords) {
  Create("DB");
  dir_.Write("in.jsonl", SampleLines());
  ASSERT_EQ(Db({"import", "DB", "in.jsonl"}).code, 0);
  {
    // Another program adds a stray key-3 entry and drops a key-2 entry.
    Engine engine;
    engine.EngineInit(NetworkType::kNone);
    IsamFile* f = nullptr;
    ASSERT_TRUE(engine.OpenIsamFile(f, dir_.Join("DB"), OpenOptions{false, false, false, false}).ok())
        << engine.EngineError();
    ASSERT_TRUE(engine.AddKey(f, 3, 77, WordKey(1) + WordKey(2) + LongKey(3)).ok());
    FileRecord readme;
    readme.Name = "README.TXT";
    readme.Area = 5;
    ASSERT_TRUE(engine.DeleteKey(f, 2, 0, FileKey(readme, 2)).ok());
    EXPECT_TRUE(engine.CloseIsamFile(f).ok()) << engine.EngineError();
    engine.EngineDone();
  }
  testing::DbResult r = Db({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(
      r.out.find(
          "key 2: no entry \"README.TXT  \\x80\\x81\\xA0\" for the record at slot 2 (README.TXT in area 5)"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("key 3: entry \"\\x80\\x80\\xA0\\x80\\x80\\xC0\\x81\\x80\\x80\\x80\\x83\" -> slot 77 "
                       "names no readable record"),
            std::string::npos)
      << r.out;
  // rebuild mends it.
  testing::DbResult rebuilt = Db({"rebuild", "DB"});
  EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
}

TEST_F(ZantoriaDbTest, AnImportThatFailsHalfwayIsTakenOutAgain) {
  dir_.Write("in.jsonl", SampleLines());
  Create("DB");
  ASSERT_EQ(Db({"import", "DB", "-"}, R"({"Name":"KEEP.ZIP","Area":1})"
                                      "\n")
                .code,
            0);
  const std::string before = Db({"dump", "DB"}).out;
  const std::string dat = *dir_.Read("DB.DAT"), ix = *dir_.Read("DB.IX"), dia = *dir_.Read("DB.DIA");
  for (const bool journalled : {true, false}) {
    int undone = 0;
    for (int n = 1; n <= 60; ++n) {
      SCOPED_TRACE(::testing::Message() << (journalled ? "journalled" : "--no-journal") << ", write " << n);
      // Every round starts from the database as it was.
      dir_.Write("DB.DAT", dat);
      dir_.Write("DB.IX", ix);
      dir_.Write("DB.DIA", dia);
      testing::FaultFileIo io;
      io.FailWrite(n, testing::FaultFileIo::WriteFault::kNothing);  // disk full at the n-th write
      std::vector<std::string> args = {"import", "DB", "in.jsonl"};
      if (!journalled) args.push_back("--no-journal");
      testing::DbResult r = Db(args, "", &io);
      if (!io.fault_hit()) {
        EXPECT_EQ(r.code, 0) << r.err;
        break;
      }
      if (r.code == 0) {
        // A failure while taking the lock is retried, as another node's
        // lock would be, and the import then goes through.
        const std::string dump = Db({"dump", "DB"}).out;
        EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 5);
      } else if (r.err.find("nothing imported") != std::string::npos) {
        ++undone;
        EXPECT_TRUE(Db({"dump", "DB"}).out == before) << r.err;
        testing::DbResult check = Db({"check", "DB"});
        EXPECT_EQ(check.code, 0) << check.out;
      }
    }
    EXPECT_GT(undone, 0);
  }
  dir_.Write("DB.DAT", dat);
  dir_.Write("DB.IX", ix);
  dir_.Write("DB.DIA", dia);
}

// An import that meets a full disk and says "nothing imported" leaves the
// database as it was, so that every station can still open it; when it
// cannot, it says that the database needs a rebuild. (Without the journal
// the new slots wait in memory until the lock is let go: the take-back is
// done only once that release has written it.)
TEST_F(ZantoriaDbTest, AnImportOnAFullDiskThatImportsNothingLeavesTheDatabaseUsable) {
  Create("DB");
  ASSERT_EQ(Db({"import", "DB", "-"}, R"({"Name":"KEEP.ZIP","Area":1})"
                                      "\n")
                .code,
            0);
  const std::string before = Db({"dump", "DB"}).out;
  std::string lines;
  for (int i = 0; i < 1000; ++i)
    lines += R"({"Name":"N)" + std::to_string(i) +
             R"(.ZIP","Area":2})"
             "\n";
  dir_.Write("in.jsonl", lines);
  for (const bool journalled : {true, false}) {
    SCOPED_TRACE(journalled ? "journalled" : "--no-journal");
    testing::FaultFileIo io;
    io.FullDisk(true);
    std::vector<std::string> args = {"import", "DB", "in.jsonl"};
    if (!journalled) args.push_back("--no-journal");
    testing::DbResult r = Db(args, "", &io);
    ASSERT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("disk full"), std::string::npos) << r.err;
    if (r.err.find("nothing imported") == std::string::npos) {
      // Journalled, the change is undone whatever the release could write;
      // without the journal only a rebuild mends it.
      ASSERT_NE(r.err.find(journalled ? "run zantoria-db check" : "run zantoria-db rebuild"), std::string::npos)
          << r.err;
      if (!journalled) {
        testing::DbResult rebuilt = Db({"rebuild", "DB"});
        ASSERT_EQ(rebuilt.code, 0) << rebuilt.err;
      }
    }
    testing::DbResult check = Db({"check", "DB"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_EQ(Db({"dump", "DB"}).out, before);
  }
}

// --quiet leaves nothing but errors, and a dump's records (the result
// asked for), wherever it stands on the command line.
TEST_F(ZantoriaDbTest, QuietSaysNothingButErrors) {
  dir_.Write("in.jsonl", SampleLines());
  const struct {
    std::vector<std::string> args;
    int code;
    bool out;  // something on standard output
  } cases[] = {
      {{"--quiet", "import", "DB", "in.jsonl"}, 0, false},
      {{"import", "DB", "in.jsonl", "-q"}, 1, false},  // names in the database already: an error
      {{"check", "DB", "--quiet"}, 0, false},
      {{"-q", "dump", "DB"}, 0, true},
      {{"rebuild", "DB", "-q"}, 0, false},
  };
  for (const auto& c : cases) {
    testing::DbResult r = Db(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1] << r.err;
    EXPECT_EQ(!r.out.empty(), c.out) << r.out;
    EXPECT_EQ(!r.err.empty(), c.code != 0) << r.err;
  }
  created_.push_back("DB");
}

class RebuildTest : public ZantoriaDbTest {
 protected:
  void SetUp() override {
    Create("ALLFILES");
    dir_.Write("in.jsonl", SampleLines());
    ASSERT_EQ(Db({"import", "ALLFILES", "in.jsonl"}).code, 0);
    dump_ = Db({"dump", "ALLFILES"}).out;
    ASSERT_FALSE(dump_.empty());
  }
  std::string Data() const { return dir_.Join("ALLFILES.DAT"); }
  void MarkNotClosed() { testing::MarkNotClosed(Data()); }
  // Points BIG.ARJ's chain at README.TXT's main slot (a rebuild loses
  // BIG.ARJ); README.TXT's slot.
  int32_t PointBigArjsChainAtReadme() {
    const int32_t big = testing::SlotOfFile(Data(), "BIG.ARJ"),
                  readme = testing::SlotOfFile(Data(), "README.TXT");
    EXPECT_GT(big, 0);
    EXPECT_GT(readme, 0);
    testing::SetChainNext(Data(), big, readme);
    return readme;
  }
  void ExpectRebuilt() {
    const std::string original_dat = *dir_.Read("ALLFILES.DAT");
    const std::string original_ix = *dir_.Read("ALLFILES.IX");
    testing::DbResult r = Db({"rebuild", "ALLFILES"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("rebuilt with 4 records"), std::string::npos) << r.out;
    EXPECT_EQ(*dir_.Read("ALLFILES.DAT.bak"), original_dat);
    EXPECT_EQ(*dir_.Read("ALLFILES.IX.bak"), original_ix);
    EXPECT_EQ(Db({"dump", "ALLFILES"}).out, dump_);
    EXPECT_FALSE(dir_.Exists("REBUILD$.DAT"));
  }
  std::string dump_;
};

TEST_F(RebuildTest, ModifiedFlagLeftByACrash) {
  MarkNotClosed();
  testing::DbResult check = Db({"check", "ALLFILES"});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("data file marked as not closed after a change"), std::string::npos);
  EXPECT_EQ(Db({"dump", "ALLFILES"}).code, 1);
  ExpectRebuilt();
}

TEST_F(RebuildTest, CorruptedIndexPage) {
  testing::BreakIndexPage(Data(), dir_.Join("ALLFILES.IX"), 1, 1);
  EXPECT_EQ(Db({"check", "ALLFILES"}).code, 1);
  ExpectRebuilt();
}

TEST_F(RebuildTest, RefusedWhileAStationHasTheDatabaseOpen) {
  ASSERT_TRUE(dir_.Exists("ALLFILES.DIA"));
  MarkNotClosed();
  const std::string dat = *dir_.Read("ALLFILES.DAT");
  {
    testing::HeldStationNumber station(dir_.Join("ALLFILES.DIA"), 17);
    ASSERT_TRUE(station.held());
    testing::DbResult r = Db({"rebuild", "ALLFILES"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "ALLFILES: the database is open on another station; nothing changed\n");
    EXPECT_EQ(*dir_.Read("ALLFILES.DAT"), dat);
  }
  ExpectRebuilt();
}

TEST_F(RebuildTest, LostIndexAndABrokenChain) {
  std::remove(dir_.Join("ALLFILES.IX").c_str());
  const int32_t readme = PointBigArjsChainAtReadme();
  testing::DbResult r = Db({"rebuild", "ALLFILES"});
  // Not every record was kept: that is a failure, and the record goes to
  // the lost file with what could be read of it.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(
      r.out.find("(BIG.ARJ) unreadable: continuation " + std::to_string(readme) + " is not a continuation slot"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 record not kept is in ALLFILES.lost.jsonl; zantoria-db import takes it back\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("rebuilt with 3 records"), std::string::npos) << r.out;
  EXPECT_EQ(Db({"dump", "ALLFILES"}).out.find("BIG.ARJ"), std::string::npos);
  const std::string lost = dir_.Read("ALLFILES.lost.jsonl").value_or("");
  EXPECT_EQ(std::count(lost.begin(), lost.end(), '\n'), 1);
  EXPECT_EQ(lost.rfind(R"({"Name":"BIG.ARJ","Area":2,"Size":5000000,"UploadDate":"2026-12-16")", 0), 0u) << lost;
}

// What a rebuild could not keep goes back with import: every line of the
// lost file is a record import takes, or says in its "Skip" field why it
// cannot; slots that belong to no record are counted as such, not as
// records (a zeroed slot once came out as a record without a name).
TEST_F(RebuildTest, LostRecordsGoBackWithImport) {
  struct Case {
    const char* what;
    // Damages the data file.
    void (*damage)(const std::string& data_path);
    const char* report;     // a line of the rebuild's report
    const char* lost_file;  // where the lost record goes
    const char* imported;   // import's line for the lost file
    long records;           // in the database after the import
  };
  const Case cases[] = {
      {"a zeroed continuation slot",
       [](const std::string& data) {
         // BIG.ARJ's first continuation slot: its main slot's link.
         testing::ZeroSlot(data, testing::ChainNext(data, testing::SlotOfFile(data, "BIG.ARJ")));
       },
       "starts with 0 but holds no record bytes", "ALLFILES.lost.jsonl", "1 record imported\n", 4},
      {"a zeroed last continuation slot",
       [](const std::string& data) {
         // The slots BIG.ARJ's chain runs through before it are its own,
         // so the one zeroed slot is all that belongs to no record.
         int32_t last = testing::ChainNext(data, testing::SlotOfFile(data, "BIG.ARJ"));
         while (testing::ChainNext(data, last) != 0) last = testing::ChainNext(data, last);
         testing::ZeroSlot(data, last);
       },
       "\n1 orphaned slot (part of no readable record) left out\n", "ALLFILES.lost1.jsonl", "1 record imported\n",
       4},
      {"a second record of one name in one area",
       [](const std::string& data) {
         testing::SetRecordName(data, testing::SlotOfFile(data, "caf"), "README.TXT");
       },
       "has the same name in that area", "ALLFILES.lost2.jsonl",
       "0 records imported; 1 line with \"Skip\" passed over\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage(Data());
    MarkNotClosed();
    testing::DbResult r = Db({"rebuild", "ALLFILES"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    // Each rebuild's lost records in a file of their own, so that importing
    // it never meets an earlier rebuild's.
    EXPECT_NE(r.out.find(std::string("1 record not kept is in ") + c.lost_file), std::string::npos) << r.out;
    const std::string lost = dir_.Read(c.lost_file).value_or("");
    EXPECT_EQ(std::count(lost.begin(), lost.end(), '\n'), 1) << lost;
    EXPECT_EQ(lost.find(R"("Name":"")"), std::string::npos) << lost;
    testing::DbResult back = Db({"import", "ALLFILES", c.lost_file});
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(back.out, c.imported);
    const std::string dump = Db({"dump", "ALLFILES"}).out;
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), c.records) << dump;
    // The next case starts from the database as first imported.
    for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"}) {
      std::remove(dir_.Join(name).c_str());
    }
    ASSERT_EQ(Db({"import", "ALLFILES", "in.jsonl"}).code, 0);
  }
}

TEST_F(RebuildTest, ASecondRebuildKeepsTheFirstOnesOriginals) {
  MarkNotClosed();
  const std::string first_dat = *dir_.Read("ALLFILES.DAT");
  ASSERT_EQ(Db({"rebuild", "ALLFILES"}).code, 0);
  // The second rebuild starts from other files than the first.
  ASSERT_EQ(Db({"import", "ALLFILES", "-"}, R"({"Name":"NEW.ZIP","Area":3})"
                                            "\n")
                .code,
            0);
  MarkNotClosed();
  const std::string second_dat = *dir_.Read("ALLFILES.DAT");
  ASSERT_NE(first_dat, second_dat);
  testing::DbResult r = Db({"rebuild", "ALLFILES"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("the original files have .bak1 added"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.Read("ALLFILES.DAT.bak"), first_dat);
  EXPECT_EQ(dir_.Read("ALLFILES.DAT.bak1"), second_dat);
  EXPECT_TRUE(dir_.Exists("ALLFILES.IX.bak1"));
  EXPECT_TRUE(dir_.Exists("ALLFILES.DIA.bak1"));
  EXPECT_NE(Db({"dump", "ALLFILES"}).out.find("NEW.ZIP"), std::string::npos);
}

// A suffix is taken only when none of the three files has it: one .bak file
// left alone (by an operator, or a rebuild of long ago) is never
// overwritten.
TEST_F(RebuildTest, OneBakFileOfThreeIsNotOverwritten) {
  const std::string dat = *dir_.Read("ALLFILES.DAT"), ix = *dir_.Read("ALLFILES.IX"),
                    dia = *dir_.Read("ALLFILES.DIA");
  for (const char* ext : {"DAT", "IX", "DIA"}) {
    SCOPED_TRACE(ext);
    const std::string kept = std::string("ALLFILES.") + ext + ".bak";
    dir_.Write(kept, "kept by the operator");
    MarkNotClosed();
    const std::string patched = *dir_.Read("ALLFILES.DAT");
    testing::DbResult r = Db({"rebuild", "ALLFILES"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("the original files have .bak1 added"), std::string::npos) << r.out;
    EXPECT_EQ(dir_.Read(kept), "kept by the operator");
    EXPECT_EQ(dir_.Read("ALLFILES.DAT.bak1"), patched);
    EXPECT_EQ(dir_.Read("ALLFILES.IX.bak1"), ix);
    EXPECT_EQ(Db({"dump", "ALLFILES"}).out, dump_);
    // The next round starts from the database as imported.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().find(".bak") != std::string::npos)
        std::filesystem::remove(entry.path());
    }
    dir_.Write("ALLFILES.DAT", dat);
    dir_.Write("ALLFILES.IX", ix);
    dir_.Write("ALLFILES.DIA", dia);
  }
}

// A file layer that ends the process, as a kill would, just before its
// `cut_at`-th change to the disk (a file made, written, cut, synced,
// removed, linked or renamed, a folder synced); 0 never does.
class CutFileIo : public testing::ForwardingFileIo {
 public:
  explicit CutFileIo(int64_t cut_at) : cut_at_(cut_at) {}
  int64_t changes() const { return changes_; }

  int Create(const std::string& path) override { return Step(), inner().Create(path); }
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override {
    return Step(), inner().PWrite(fd, buf, n, offset);
  }
  int Sync(int fd) override { return Step(), inner().Sync(fd); }
  int Truncate(int fd, int64_t size) override { return Step(), inner().Truncate(fd, size); }
  int Delete(const std::string& path) override { return Step(), inner().Delete(path); }
  int Link(const std::string& from, const std::string& to) override { return Step(), inner().Link(from, to); }
  int Rename(const std::string& from, const std::string& to) override { return Step(), inner().Rename(from, to); }
  int SyncFolder(const std::string& path) override { return Step(), inner().SyncFolder(path); }

 private:
  void Step() {
    if (++changes_ == cut_at_) _exit(0);
  }
  int64_t cut_at_;
  int64_t changes_ = 0;
};

// A rebuild cut at any of its steps leaves the original files whole under
// one of their names and never a mix of old and new files at BASE (each
// step is on disk before the next, so a power loss cuts it the same way),
// and the next rebuild ends with every record, finishing the cut one's
// swap where it had begun.
TEST_F(RebuildTest, ACutRebuildNeverLosesTheOriginals) {
  // A record the rebuild leaves out: the rebuilt files differ from the
  // originals in every slot after it, so that a mix of old and new files
  // would not check.
  PointBigArjsChainAtReadme();
  std::map<std::string, std::string> originals;
  for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"}) originals[name] = *dir_.Read(name);
  auto restore = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("ALLFILES.") || name.starts_with("REBUILD$.")) std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : originals) dir_.Write(name, bytes);
  };
  // The original's bytes under its name or one of its .bak names.
  auto kept = [&](const std::string& name) {
    for (const char* suffix : {"", ".bak", ".bak1"}) {
      if (dir_.Read(name + suffix) == originals[name]) return true;
    }
    return false;
  };
  CutFileIo counting(0);
  ASSERT_EQ(Db({"rebuild", "ALLFILES"}, "", &counting).code, 1);
  const int64_t steps = counting.changes();
  const std::string rebuilt = Db({"dump", "ALLFILES"}).out;
  ASSERT_EQ(rebuilt.find("BIG.ARJ"), std::string::npos);
  ASSERT_GT(steps, 10);
  for (int64_t cut = 1; cut <= steps; ++cut) {
    SCOPED_TRACE("cut before change " + std::to_string(cut) + " of " + std::to_string(steps));
    restore();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CutFileIo io(cut);
      Db({"rebuild", "ALLFILES"}, "", &io);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rebuild was not cut";
    for (const auto& [name, bytes] : originals) EXPECT_TRUE(kept(name)) << name;
    const bool swap_begun = !dir_.Exists("ALLFILES.DAT");
    if (!swap_begun) {
      const bool old = dir_.Read("ALLFILES.DAT") == originals["ALLFILES.DAT"];
      if (old) {
        EXPECT_TRUE(dir_.Read("ALLFILES.IX") == originals["ALLFILES.IX"]) << "the old data file with a new index";
      } else {
        EXPECT_EQ(Db({"check", "ALLFILES"}).code, 0);
        EXPECT_EQ(Db({"dump", "ALLFILES"}).out, rebuilt);
      }
    }
    // Finishing the cut rebuild ends 0; a rebuild from the originals loses
    // BIG.ARJ again (1).
    testing::DbResult again = Db({"rebuild", "ALLFILES"});
    ASSERT_TRUE(again.code == 0 || again.code == 1) << again.out << again.err;
    if (swap_begun) {
      EXPECT_NE(again.out.find("finished the rebuild that was cut"), std::string::npos) << again.out;
    }
    EXPECT_EQ(Db({"dump", "ALLFILES"}).out, rebuilt);
    for (const auto& [name, bytes] : originals) EXPECT_TRUE(kept(name)) << name;
    if (HasFailure()) break;
  }
}

// A header left behind by a crash of a writer that does not journal names
// free slots that records took since: the records are kept all the same.
TEST_F(RebuildTest, AStaleFreeListDoesNotCostARecord) {
  // The tool stores a continuation slot before its main slot: slot 1 is
  // README.TXT's continuation (starting 01 00 00 00, which reads as a link
  // to slot 1) and slot 2 its main slot (starting with Status 0).
  for (const int32_t head : {1, 2}) {
    SCOPED_TRACE(head);
    testing::SetFreeList(Data(), head, 1);
    MarkNotClosed();
    testing::DbResult r = Db({"rebuild", "ALLFILES"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("rebuilt with 4 records"), std::string::npos) << r.out;
    EXPECT_EQ(Db({"dump", "ALLFILES"}).out, dump_);
    // The next round starts from the database as first imported.
    for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"}) {
      std::remove(dir_.Join(name).c_str());
    }
    ASSERT_EQ(Db({"import", "ALLFILES", "in.jsonl"}).code, 0);
  }
}

}  // namespace
}  // namespace zantoria
