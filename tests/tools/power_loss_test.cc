// Power cuts during journalled changes of the file database. A workload
// runs in this process over a file layer that records every write, cut and
// sync of the database's three files; then each state a power cut could
// leave (crash_states.h: the files as of their last sync plus any part of
// what was written after it, lost by whole writes or by 4 KiB blocks) is
// put in a folder, checked with `zantoria-db check` (whose open plays a
// journal back) and dumped. A state is good when the database opens and
// checks and every record is there exactly once, whole, in its state
// before the workload or after it.
//
// The number of states per workload and loss unit is ZANTORIA_CRASH_STATES
// (150 by default, so that the test takes seconds; thousands for a
// stress run). With
// ZANTORIA_CRASH_OPS set, the recorded file calls are printed too; with
// ZANTORIA_CRASH_KEEP naming a folder, the first bad state is copied there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "filedb/file_db_fixture.h"
#include "filedb/file_record.h"
#include "support/crash_states.h"
#include "support/db_commands_run.h"
#include "support/fault_file_io.h"
#include "support/key_walk.h"
#include "support/temp_dir.h"

namespace zantoria::testing {
namespace {

using nlohmann::json;

size_t StatesPerRun() {
  const char* v = std::getenv("ZANTORIA_CRASH_STATES");
  return v != nullptr && std::atoi(v) > 0 ? static_cast<size_t>(std::atoi(v)) : 150;
}

const char* const kFiles[] = {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"};

std::string Line(int i) {
  // Every fourth record has an extended description of several slots.
  std::string ext = i % 4 == 0 ? std::string(300 + i % 700, static_cast<char>('a' + i % 26)) : "";
  return R"({"Name":"F)" + std::to_string(i) + R"(.ZIP","Area":)" + std::to_string(1 + i % 7) + R"(,"Size":)" +
         std::to_string(i * 13) + R"(,"UploadDate":"2026-01-02","UploadTime":"03:04:05","Description":"File )" +
         std::to_string(i) + R"(","ExtDesc":")" + ext + R"("})" + "\n";
}

// The dumped records by "NAME/area", each with how often it occurs; empty
// with `error` set when the dump fails.
struct Records {
  std::map<std::string, std::string> by_name;
  std::map<std::string, int> count;
  std::string error;
};

Records Dump(const std::string& base, FileIo* io = nullptr) {
  Records r;
  DbResult dump = Db({"dump", base}, "", io);
  if (dump.code != 0) {
    r.error = "dump: " + dump.err;
    return r;
  }
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    const std::string key = j["Name"].get<std::string>() + "/" + std::to_string(j["Area"].get<int>());
    r.by_name[key] = line;
    r.count[key] += 1;
  }
  return r;
}

class PowerLossTest : public ::testing::Test {
 protected:
  PowerLossTest() : cwd_(dir_.path()), drive_("ZANTORIA_DRIVE_C", dir_.path()) { syncless_.SkipSyncs(true); }

  // A journalled database of 300 records (every fourth with an extended
  // description over several slots).
  void SetUp() override {
    base_ = dir_.Join("ALLFILES");
    std::string first;
    for (int i = 0; i < 300; ++i) first += Line(i);
    dir_.Write("first.jsonl", first);
    ASSERT_EQ(Db({"import", base_, "first.jsonl"}, "", &syncless_).code, 0);
    io_.RecordOnly({kFiles[0], kFiles[1], kFiles[2]});
  }

  // Notes the files and records before the workload.
  void Before() {
    before_ = Dump(base_);
    ASSERT_EQ(before_.error, "");
    for (const char* name : kFiles) {
      if (auto bytes = dir_.Read(name)) files_before_[name] = *bytes;
    }
  }

  // Updates the record named `name` in area `area` the way the freshener
  // does (new size, date and time), as one station of network type
  // `network_type`, shared or not.
  void Freshen(const std::string& name, uint16_t area, uint8_t network_type, bool shared) {
    Station station("C:\\ALLFILES", network_type, &io_, 2, shared);
    ASSERT_TRUE(station.started);
    ASSERT_TRUE(station.db.OpenFileDatabase());
    int32_t ref = 0;
    for (const auto& [key, r] : WalkKey(station.engine, station.handle(), 2)) {
      if (key.starts_with(name)) ref = r;
    }
    ASSERT_NE(ref, 0);
    RecordBuffer buffer;
    buffer.fill(0);
    station.db.ReadFileRecord(ref, buffer);
    FileRecord record = DecodeFileRecord(buffer);
    ASSERT_EQ(record.Area, area);
    record.Size += 1000;
    record.UploadDate += 1;
    record.UploadTime += 60;
    EncodeIntoBuffer(record, buffer);
    ASSERT_TRUE(station.db.UpdateFileRecord(buffer, name, area));
    ASSERT_EQ(station.db.result().code(), 0);
  }

  // What is wrong with the database as a crash state left it, or "".
  std::string Fault(const CrashState& state) {
    for (const char* name : kFiles) {
      auto it = state.files.find(name);
      if (it != state.files.end()) {
        dir_.Write(name, it->second);
      } else {
        std::filesystem::remove(dir_.Join(name));
      }
    }
    DbResult check = Db({"check", base_}, "", &syncless_);
    if (check.code != 0) {
      return ((check.err + check.out).find("cannot open") != std::string::npos ? "cannot open: "
                                                                               : "check fails: ") +
             check.err + check.out;
    }
    const Records now = Dump(base_, &syncless_);
    if (!now.error.empty()) return now.error;
    for (const auto& [key, record] : before_.by_name) {
      const int count = now.count.count(key) ? now.count.at(key) : 0;
      if (count != 1) return "record " + key + " there " + std::to_string(count) + " times";
    }
    for (const auto& [key, record] : now.by_name) {
      if (now.count.at(key) != 1)
        return "record " + key + " there " + std::to_string(now.count.at(key)) + " times";
      const bool old_one = before_.by_name.count(key) && before_.by_name.at(key) == record;
      const bool new_one = after_.by_name.count(key) && after_.by_name.at(key) == record;
      if (!old_one && !new_one) return "record " + key + " neither old nor new: " + record;
    }
    return "";
  }

  // Runs through the crash states of the recorded workload; returns the
  // number of bad ones and prints the figures.
  size_t BadStates(const std::string& workload, LossUnit unit) {
    return BadStates(workload, unit, files_before_, io_);
  }
  size_t BadStates(const std::string& workload, LossUnit unit, const FileSet& start, const RecordingFileIo& io) {
    if (after_.by_name.empty()) {
      // The records as the whole workload left them.
      after_ = Dump(base_);
      EXPECT_EQ(after_.error, "");
    }
    size_t states = 0, bad = 0;
    std::map<std::string, size_t> kinds;
    std::string example;
    ForEachCrashState(start, io.ops(), unit, StatesPerRun(), 22, [&](const CrashState& state) {
      ++states;
      const std::string fault = Fault(state);
      if (!fault.empty()) {
        ++bad;
        kinds[fault.substr(0, fault.find(':'))] += 1;
        if (example.empty()) {
          if (const char* keep = std::getenv("ZANTORIA_CRASH_KEEP")) {
            for (const auto& [name, bytes] : state.files) {
              std::FILE* out = std::fopen((std::string(keep) + "/" + name).c_str(), "wb");
              if (out != nullptr) {
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
              }
            }
          }
          example = "crash after op " + std::to_string(state.crash_point) + ", " + std::to_string(state.lost) +
                    " lost: " + fault.substr(0, 200);
        }
      }
      return true;
    });
    std::printf("%s, losses by %s: %lld writes, %lld syncs; %zu crash states, %zu bad", workload.c_str(),
                unit == LossUnit::kBlocks ? "4 KiB block" : "whole write",
                static_cast<long long>(io.Count(FileOp::kWrite)), static_cast<long long>(io.Count(FileOp::kSync)),
                states, bad);
    for (const auto& [kind, n] : kinds) std::printf("; %s %zu", kind.c_str(), n);
    std::printf("\n");
    if (!example.empty()) std::printf("  e.g. %s\n", example.c_str());
    EXPECT_GT(states, 1u);
    if (std::getenv("ZANTORIA_CRASH_OPS") != nullptr) {
      for (const FileOp& op : io.ops()) {
        std::printf("  %d %s %lld %zu\n", static_cast<int>(op.kind), op.file.c_str(),
                    static_cast<long long>(op.offset), op.bytes.size());
      }
    }
    return bad;
  }

  TempDir dir_;
  ScopedCwd cwd_;
  ScopedEnv drive_;
  std::string base_;
  // Nothing here needs to reach the disk (the states are made from the
  // recording), so syncs are recorded but not made.
  FaultFileIo syncless_;
  RecordingFileIo io_{syncless_};
  FileSet files_before_;
  Records before_, after_;
};

TEST_F(PowerLossTest, JournalledImportIntoASharedDatabase) {
  std::string added;
  for (int i = 300; i < 350; ++i) added += Line(i);
  dir_.Write("added.jsonl", added);
  ASSERT_NO_FATAL_FAILURE(Before());
  ASSERT_EQ(Db({"import", base_, "added.jsonl"}, "", &io_).code, 0);
  for (LossUnit unit : {LossUnit::kWholeWrites, LossUnit::kBlocks}) {
    EXPECT_EQ(BadStates("journalled import of 50 records into 300, shared", unit), 0u);
  }
}

TEST_F(PowerLossTest, FreshenedRecordInASharedJournalledDatabase) {
  ASSERT_NO_FATAL_FAILURE(Before());
  ASSERT_NO_FATAL_FAILURE(Freshen("F8.ZIP", 2, 2, true));
  for (LossUnit unit : {LossUnit::kWholeWrites, LossUnit::kBlocks}) {
    EXPECT_EQ(BadStates("freshening update, network type 2, journalled", unit), 0u);
  }
}

TEST_F(PowerLossTest, FreshenedRecordInAnUnsharedJournalledDatabase) {
  ASSERT_NO_FATAL_FAILURE(Before());
  ASSERT_NO_FATAL_FAILURE(Freshen("F8.ZIP", 2, 0, false));
  for (LossUnit unit : {LossUnit::kWholeWrites, LossUnit::kBlocks}) {
    EXPECT_EQ(BadStates("freshening update, not shared, journalled", unit), 0u);
  }
}

// The playback of a journal is cut by a power loss in its turn: the files
// as a crash right before the commit of the freshening's group left them
// (its journal whole, its pages and records written), opened (which plays
// the journal back) over a recording layer, and every state a power cut
// during that playback may leave is opened again.
TEST_F(PowerLossTest, PlaybackOfAJournalCutByAPowerLoss) {
  ASSERT_NO_FATAL_FAILURE(Before());
  ASSERT_NO_FATAL_FAILURE(Freshen("F8.ZIP", 2, 2, true));
  size_t commit = 0;
  for (size_t i = 0; i < io_.ops().size(); ++i) {
    const FileOp& op = io_.ops()[i];
    if (op.kind == FileOp::kTruncate && op.file == "ALLFILES.DIA" && op.offset == 1) commit = i;
  }
  ASSERT_GT(commit, 0u);
  const FileSet crashed = Replayed(files_before_, io_.ops(), commit);
  ASSERT_GT(crashed.at("ALLFILES.DIA").size(), 1u);
  after_ = Dump(base_);
  for (const auto& [name, bytes] : crashed) dir_.Write(name, bytes);
  RecordingFileIo playback(syncless_);
  playback.RecordOnly({kFiles[0], kFiles[1], kFiles[2]});
  ASSERT_EQ(Db({"check", base_}, "", &playback).code, 0);
  ASSERT_GT(playback.Count(FileOp::kWrite), 0);
  for (LossUnit unit : {LossUnit::kWholeWrites, LossUnit::kBlocks}) {
    EXPECT_EQ(BadStates("playback of the freshening's journal", unit, crashed, playback), 0u);
  }
}

// A rebuild puts its new files in the originals' place by renaming: they
// must be on disk by then, or a power cut could leave the database's names
// leading to files whose writes were lost.
TEST_F(PowerLossTest, RebuiltFilesAreSyncedBeforeTheyTakeTheOriginalsPlace) {
  ASSERT_NO_FATAL_FAILURE(Before());
  RecordingFileIo io(syncless_);
  DbResult rebuilt = Db({"rebuild", base_}, "", &io);
  ASSERT_EQ(rebuilt.code, 0) << rebuilt.err;
  std::map<std::string, FileOp::Kind> last;
  for (const FileOp& op : io.ops()) {
    if (op.file.starts_with("REBUILD")) last[op.file] = op.kind;
  }
  ASSERT_EQ(last.size(), 2u) << "the data and the index file of the new copy";
  for (const auto& [file, kind] : last) EXPECT_EQ(kind, FileOp::kSync) << file << " changed after its last sync";
  const Records now = Dump(base_);
  EXPECT_EQ(now.by_name, before_.by_name);
}

}  // namespace
}  // namespace zantoria::testing
