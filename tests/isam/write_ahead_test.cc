// On a journalled file a page or record reaches its file only after the
// journal entry describing it is on disk.
#include <map>

#include "isam_fixture.h"
#include "support/forwarding_file_io.h"

namespace zantoria::testing {
namespace {

// Passes calls on and records writes and syncs by file name.
class SyncOrderFileIo : public ForwardingFileIo {
 public:
  struct Event {
    char kind;  // 'w' write, 's' sync, 't' truncate
    std::string file;
    int64_t offset;
    bool append = false;  // the write starts at or after the end of the file
  };
  int Open(const std::string& path, FileOpenMode mode) override { return Note(path, inner().Open(path, mode)); }
  int Create(const std::string& path) override { return Note(path, inner().Create(path)); }
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override {
    events.push_back({'w', names_[fd], offset, offset >= inner().Size(fd)});
    return inner().PWrite(fd, buf, n, offset);
  }
  int Sync(int fd) override {
    events.push_back({'s', names_[fd], 0});
    return 0;  // only the order matters here
  }
  int Truncate(int fd, int64_t size) override {
    events.push_back({'t', names_[fd], size});
    return inner().Truncate(fd, size);
  }

  std::vector<Event> events;

 private:
  int Note(const std::string& path, int fd) {
    if (fd >= 0) names_[fd] = path.substr(path.rfind('.') + 1);
    return fd;
  }
  std::map<int, std::string> names_;
};

// Every write to `file` past `from` must follow a sync of the control file
// made after the last journal write. Writes that only extend the file (a new
// row of zeros) overwrite nothing and are exempt.
void ExpectWriteAhead(const std::vector<SyncOrderFileIo::Event>& events, const std::string& file, int64_t from) {
  bool journal_unsynced = false;
  int checked = 0;
  for (const auto& e : events) {
    if (e.file == "DIA") {
      if (e.kind == 'w') journal_unsynced = true;
      if (e.kind == 's') journal_unsynced = false;
      continue;
    }
    if (e.file == file && e.kind == 'w' && e.offset >= from && !e.append) {
      EXPECT_FALSE(journal_unsynced) << file << " written at " << e.offset << " before the journal was synced";
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(WriteAheadTest, JournalIsOnDiskBeforePagesAndRecords) {
  TempDir dir;
  SyncOrderFileIo io;
  Engine::Options o;
  o.io = &io;
  Engine e(o);
  e.EngineInit(NetworkType::kNone);
  KeySpec keys[1] = {KeySpec{10, 0}};
  std::string base = dir.Join("WA");
  EXPECT_TRUE(e.CreateIsamFile(base, 40, 1, keys).ok()) << e.EngineError();
  IsamFile* f = nullptr;
  ASSERT_TRUE(e.OpenIsamFile(f, base, OpenOptions{false, false, true, false}).ok());
  std::string rec(40, 'r');
  for (int i = 0; i < 400; ++i) {
    int32_t ref = 0;
    EXPECT_TRUE(e.AddRecord(f, ref, rec.data()).ok()) << e.EngineError();
    EXPECT_TRUE(e.AddKey(f, 1, ref, "K" + std::to_string(i * 7 % 400)).ok()) << e.EngineError();
  }
  for (int i = 0; i < 400; i += 2) {
    EXPECT_TRUE(e.DeleteKey(f, 1, 0, "K" + std::to_string(i)).ok()) << e.EngineError();
    EXPECT_TRUE(e.DeleteRecord(f, i + 1).ok()) << e.EngineError();
  }
  ASSERT_TRUE(e.EngineOk()) << e.EngineError();
  ExpectWriteAhead(io.events, "IX", PageSizeFor(10));  // pages, not the header row
  ExpectWriteAhead(io.events, "DAT", 40);              // records, not the header
  EXPECT_TRUE(e.CloseIsamFile(f).ok()) << e.EngineError();
}

}  // namespace
}  // namespace zantoria::testing
