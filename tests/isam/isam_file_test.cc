/*
 * Checks how an indexed file's names are formed, what creating and opening refuse, how a leftover
 * journal is undone and that leaving the process closes open files. Many tests use engine_ and
 * file_ from the fixture, then replace raw bytes of TEST.DAT or TEST.DIA between a close and the
 * next open, because the state after a crash has to be staged on disk. HeaderEntry and
 * PageEntryBytes build the journal for that. ChangeAndExit runs in a child process, and the parent
 * then inspects the files it left.
 */
#include "isam/checker.h"
#include "isam/names.h"
#include "isam_fixture.h"

namespace zantoria::testing {
namespace {

// The extension is cut at the last dot after the last path separator, so MY.DIR keeps its dot and
// A.B.C becomes A.B. Blanks are dropped, a semicolon starts a separate index name and a third part
// is ignored. The control file follows the data name, not the index name.
TEST(IsamNamesTest, Forming) {
  struct Case {
    const char* given;
    const char* data;
    const char* index;
    const char* control;
  } cases[] = {
      {"C:\\BBS\\ALLFILES", "C:\\BBS\\ALLFILES.DAT", "C:\\BBS\\ALLFILES.IX", "C:\\BBS\\ALLFILES.DIA"},
      {"DATA.OLD;INDEXES", "DATA.DAT", "INDEXES.IX", "DATA.DIA"},
      {"DATA;INDEXES;MORE", "DATA.DAT", "INDEXES.IX", "DATA.DIA"},
      {"C:\\MY.DIR\\FILES", "C:\\MY.DIR\\FILES.DAT", "C:\\MY.DIR\\FILES.IX", "C:\\MY.DIR\\FILES.DIA"},
      {"/srv/my.dir/files", "/srv/my.dir/files.DAT", "/srv/my.dir/files.IX", "/srv/my.dir/files.DIA"},
      {" ALL FILES . X ", "ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"},
      {"A.B.C", "A.B.DAT", "A.B.IX", "A.B.DIA"},
  };
  for (const Case& c : cases) {
    IsamNames n = FormIsamNames(c.given);
    EXPECT_EQ(n.data, c.data) << c.given;
    EXPECT_EQ(n.index, c.index) << c.given;
    EXPECT_EQ(n.control, c.control) << c.given;
  }
  IsamNames longer = FormIsamNames(std::string(100, 'N'));
  EXPECT_EQ(longer.data.size(), 64u);
}

class IsamFileTest : public IsamTest {};

TEST_F(IsamFileTest, CreateRefusesBadParameters) {
  // Eleven specs, so that the cases with 11 keys have an array long enough to read. The loop
  // varies the first; the others keep length 10.
  KeySpec keys[11];
  for (auto& k : keys) k = KeySpec{10, 0};
  struct Case {
    int32_t record_length;
    uint16_t num_keys;
    uint8_t first_key_length;
    int16_t code;
  } cases[] = {
      {20, 1, 10, isam_error::kRecordTooShort}, {40, 11, 10, isam_error::kTooManyKeys},
      {20, 11, 10, isam_error::kTooManyKeys},  // the last failing check is reported
      {40, 1, 36, isam_error::kBadKeyLength},   {40, 1, 0, isam_error::kBadKeyLength},
  };
  for (const Case& c : cases) {
    keys[0].length = c.first_key_length;
    EXPECT_EQ(engine_.CreateIsamFile(Base(), c.record_length, c.num_keys, keys).code(), c.code);
    EXPECT_FALSE(dir_.Exists("TEST.DAT"));
    EXPECT_FALSE(dir_.Exists("TEST.IX"));
  }
  EXPECT_EQ(engine_.heap_used(), 8 * kPageNodeCost);
}

TEST_F(IsamFileTest, FileLeftModifiedIsRefused) {
  CreateOneKey(5, false);
  Add(1, 1, "A");  // sets the modified byte
  // A crash: the files are dropped without closing.
  std::string dat = Bytes("TEST.DAT");
  // Byte 20 is the modified byte. Closing clears it, so the copy taken while the file was open is
  // written back after the close to stage the crash.
  ASSERT_EQ(dat[20], 1);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  dir_.Write("TEST.DAT", dat);
  size_t heap = engine_.heap_used();
  EXPECT_EQ(engine_.OpenIsamFile(file_, Base(), OpenOptions{false, false, false, false}).code(),
            isam_error::kOpenFailed);
  EXPECT_EQ(file_, nullptr);
  // The failed open must give back whatever it allocated.
  EXPECT_EQ(engine_.heap_used(), heap);
  EXPECT_TRUE(engine_.CloseAllIsamFiles().ok());
}

TEST_F(IsamFileTest, LeftoverControlFileIsDeletedWhenNotNeeded) {
  CreateOneKey(5, false);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  dir_.Write("TEST.DIA", std::string(1, '\0'));
  Open(false);
  EXPECT_FALSE(dir_.Exists("TEST.DIA"));
  Reopen(true);
  EXPECT_EQ(Bytes("TEST.DIA").size(), 1u);
}

TEST_F(IsamFileTest, NamesGoThroughTheResolver) {
  Engine::Options o;
  std::string dir = dir_.path();
  o.resolve = [dir](const std::string& dos) {
    // X:\FILES.DAT becomes FILES.DAT inside the temporary folder.
    std::string rest = dos.substr(3);  // "X:\"
    return dir + "/" + rest;
  };
  Engine e(o);
  e.EngineInit(NetworkType::kNone);
  KeySpec keys[1] = {KeySpec{8, 0}};
  ASSERT_TRUE(e.CreateIsamFile("X:\\FILES", 30, 1, keys).ok());
  EXPECT_TRUE(dir_.Exists("FILES.DAT"));
  EXPECT_TRUE(dir_.Exists("FILES.IX"));
}

// Bytes of a journal header entry.
std::string HeaderEntry(int d, const std::string& image26, int32_t link) {
  // 2 bytes of tag, 2 of d, 26 of image and 4 of link make 34.
  std::string e(34, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(e.data());
  PutU16(p, 1000);
  PutU16(p + 2, static_cast<uint16_t>(d));
  std::memcpy(p + 4, image26.data(), 26);
  PutI32(p + 30, link);
  return e;
}

// Bytes of a journal page entry for a page as stored on disk.
std::string PageEntryBytes(int key, int32_t page, const std::string& disk_page, int key_length) {
  uint16_t count = U16At(disk_page, 0);
  int32_t left = I32At(disk_page, 2);
  // Copies just the entries in use. With 10-byte keys an entry takes 19 bytes, so 3 entries fill
  // bytes 6 to 62, the page number lands at 63 and the left link at 67, 71 bytes in all.
  size_t entries = static_cast<size_t>(count) * (key_length + 9);
  std::string e(6 + entries + 8, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(e.data());
  PutU16(p, count);
  PutU16(p + 2, static_cast<uint16_t>(key));
  std::memcpy(p + 6, disk_page.data() + 6, entries);
  PutI32(p + 6 + entries, page);
  PutI32(p + 10 + entries, left);
  return e;
}

TEST_F(IsamFileTest, JournalIsUndoneAtOpen) {
  CreateOneKey(10, false);
  for (int i = 0; i < 63; ++i) Add(1, i + 1, Key(i));  // pages 1, 2 and root 3
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  const std::string before = Bytes("TEST.IX");
  // Row 0 holds the header and rows 1 to 3 the pages. With a single key a row is exactly one page,
  // which the assertion below confirms, so page p starts at p * row.
  const int32_t row = static_cast<int32_t>(before.size() / 4);  // 4 rows
  const int32_t page_size = PageSizeFor(10);
  ASSERT_EQ(row, page_size);
  std::string journal(1, '\0');
  journal += HeaderEntry(1, before.substr(0, 26), -2);
  journal += PageEntryBytes(1, 1, before.substr(row, page_size), 10);
  journal += PageEntryBytes(1, 3, before.substr(3 * row, page_size), 10);
  // Changes made after the images were taken.
  Open();
  // Reference 0 works although i + 1 was stored: without duplicates the key string alone finds the
  // entry.
  for (int i = 0; i < 20; ++i) Del(1, 0, Key(i));
  Add(1, 500, "ZZZ");
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  // Without a changed header the comparison after the undo would prove nothing.
  ASSERT_NE(Bytes("TEST.IX").substr(0, 26), before.substr(0, 26));
  dir_.Write("TEST.DIA", journal);
  Open(true);
  EXPECT_EQ(Bytes("TEST.DIA").size(), 1u);
  const std::string after = Bytes("TEST.IX");
  EXPECT_EQ(after.substr(0, 26), before.substr(0, 26));
  for (int32_t p : {1, 3}) {
    // The journal carries no bytes beyond the last entry in use, so the comparison stops there:
    // one entry gives 6 + 19 = 25 bytes.
    size_t used = 6 + U16At(before, p * row) * 19u;
    EXPECT_EQ(after.substr(p * row, used), before.substr(p * row, used)) << p;
  }
  // The descriptor must come from the restored header; the changes had left 63 - 20 + 1 = 44
  // entries.
  EXPECT_EQ(file_->desc[1].entries, 63);
  EXPECT_EQ(file_->desc[1].root, 3);
}

TEST_F(IsamFileTest, UnknownJournalEntryFailsTheOpen) {
  CreateOneKey(10, false);
  EXPECT_TRUE(engine_.CloseIsamFile(file_).ok()) << engine_.EngineError();
  std::string journal(1, '\0');
  // The entry starts with a tag the undo does not know, and the filler after it keeps the entry
  // from being merely cut short.
  journal += std::string("\x39\x05", 2) + std::string(40, 'x');
  dir_.Write("TEST.DIA", journal);
  EXPECT_EQ(engine_.OpenIsamFile(file_, Base(), OpenOptions{false, false, true, false}).code(),
            isam_error::kUndoFailed);
  EXPECT_EQ(file_, nullptr);
  // Read-only opens refuse a journal they cannot undo.
  EXPECT_EQ(engine_.OpenIsamFile(file_, Base(), OpenOptions{true, false, false, false}).code(),
            isam_error::kBadControlFile);
}

}  // namespace
}  // namespace zantoria::testing

namespace zantoria::testing {
namespace {

// Opens a file, changes it and leaves through exit() with the file open.
[[noreturn]] void ChangeAndExit(const std::string& base) {
  auto* e = new Engine;  // never destroyed: only the exit handler closes
  e->EngineInit(NetworkType::kNone);
  KeySpec keys[1] = {KeySpec{8, 0}};
  // Separate exit codes tell a failed create (2) or open (3) from an engine error (1).
  if (!e->CreateIsamFile(base, 30, 1, keys).ok()) std::exit(2);
  IsamFile* f = nullptr;
  if (!e->OpenIsamFile(f, base, OpenOptions{false, false, false, false}).ok()) std::exit(3);
  for (int i = 0; i < 100; ++i) (void)e->AddKey(f, 1, i + 1, "K" + std::to_string(i));
  std::exit(e->EngineOk() ? 0 : 1);
}

TEST(IsamExitTest, FilesStillOpenAreClosedAtExit) {
  TempDir dir;
  std::string base = dir.Join("EXIT");
  // std::exit does not destroy local objects, so the child does not run the destructor of dir
  // before the parent reads the files.
  EXPECT_EXIT(ChangeAndExit(base), ::testing::ExitedWithCode(0), "");
  std::string dat = ReadFileBytes(base + ".DAT").value_or("");
  ASSERT_GE(dat.size(), 21u);
  EXPECT_EQ(dat[20], 0);
  auto r = CheckIsamFile(DefaultFileIo(), base + ".DAT", base + ".IX");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.keys.at(0).entries, 100);
}

}  // namespace
}  // namespace zantoria::testing
