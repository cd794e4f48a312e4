// zantoria-db rebuild: a damaged database rebuilt from its readable
// records, in four steps: Salvage (the records the data file still holds,
// read through the engine's slot scan), Build (a new database beside the
// old one), Verify (the new one checks, with every record kept) and Swap
// (the originals kept aside, the new files put in place). Nothing changes
// until the copy has been verified.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "filedb/data_scan.h"
#include "filedb/database_files.h"
#include "filedb/file_record.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/unique_fd.h"
#include "tools/check_database.h"
#include "tools/command_support.h"
#include "tools/progress_line.h"
#include "tools/record_json.h"

namespace zantoria {
namespace {

const char kRebuildHelp[] =
    "Usage: zantoria-db rebuild BASE\n"
    "Repairs a database that check or the BBS refuses (not closed after a crash, a\n"
    "damaged index): reads every readable record from the data file, builds a new\n"
    "database from them, checks it, and only then puts it in place. The original\n"
    "files are kept with .bak added to their names (.bak1, .bak2 ... when earlier\n"
    "ones exist); records that could not be kept are reported and written to\n"
    "BASE.lost.jsonl with whatever of them could be read, and the exit code is 1.\n"
    "Run it while no BBS node has the database open: it refuses while one has.\n";

// A record the rebuild does not keep: whatever of it could be read, and
// why `import` could not take it back as it is (empty: it can).
struct LostRecord {
  FileRecord record;
  std::string not_importable;
};

// What the salvage found: the records to keep, those not kept, the slots
// that belong to no record, and the lines that report it.
struct Salvaged {
  std::vector<std::pair<int32_t, std::string>> keep;  // slot, stored bytes
  std::vector<LostRecord> lost;
  int32_t orphaned_slots = 0;
  std::vector<std::string> report;
};

// The line of BASE.lost.jsonl for `lost`: the record's JSON line, which
// import takes back, or, when import could not take it as it is, the same
// object with a "Skip" field first saying why (import passes such a line
// over with a note).
std::string LostLine(const LostRecord& lost) {
  if (lost.not_importable.empty()) return FileRecordToJsonLine(lost.record);
  nlohmann::ordered_json j;
  j["Skip"] = lost.not_importable;
  const nlohmann::ordered_json fields = FileRecordToJson(lost.record);
  for (const auto& [key, value] : fields.items()) j[key] = value;
  return j.dump();
}

// Why import could not take `r` back, given the keys (name in area) of
// the records it would meet: empty when it can. Adds r's key to `keys`
// when it can.
std::string NotImportable(const FileRecord& r, std::map<std::string, int32_t>& keys, int32_t slot) {
  // A record whose Status is not 0 is no record in use: brought back as
  // it is, the BBS could not update it and the next rebuild would leave it
  // out again.
  if (r.Status != 0) {
    return "Status " + std::to_string(r.Status) + ": not a record in use (set Status to 0 to bring it back)";
  }
  std::string error;
  if (!FileRecordFromJsonLine(FileRecordToJsonLine(r), &error)) return "not importable as read: " + error;
  auto [it, fresh] = keys.emplace(FileKey(r, FileKeyId::kNameArea), slot);
  if (!fresh) return "the record at slot " + std::to_string(it->second) + " has the same name in that area";
  return std::string();
}

// The records of the data file's `bytes` worth keeping: readable, Status
// 0, the first of their name in their area; the stored length made to
// agree with the extended description's. nullopt (with the problems on
// `err`) when the data file's header is unusable.
std::optional<Salvaged> Salvage(const DbLocation& where, const std::string& bytes, std::ostream& err) {
  DataScan scan = ScanDataFile(bytes);
  if (!scan.header_ok) {
    for (const auto& p : scan.problems) err << where.base() << ": " << Cp437ToUtf8(p) << "\n";
    err << where.base() << ": the data file header is unusable; nothing changed\n";
    return std::nullopt;
  }
  Salvaged s;
  s.report = scan.problems;
  s.orphaned_slots = scan.orphaned_slots;
  // The records lost, in the order import would meet them: the records
  // left out below, then those with a broken chain; whether import could
  // take each back is judged against the kept records' keys and the
  // earlier lost ones'.
  std::vector<std::pair<int32_t, FileRecord>> left_out;
  std::map<std::string, int32_t> slot_of_key2;
  for (const auto& sr : scan.records) {
    std::string stored = sr.bytes;
    FileRecord r = sr.record;
    const std::string at_slot = "record at slot " + std::to_string(sr.ref);
    if (sr.length_mismatch) {
      // Keep every stored byte the length field covers, and make the field
      // agree with what is stored.
      if (stored.size() > kFixedPartSize + r.ExtDescLength) {
        stored.resize(kFixedPartSize + r.ExtDescLength);
      } else {
        r.ExtDescLength = static_cast<uint16_t>(stored.size() - kFixedPartSize);
        r.ExtDesc = stored.substr(kFixedPartSize);
        stored = EncodeFileRecord(r);
      }
      s.report.push_back(
          at_slot + " (" + DescribeRecord(r) + "): ExtDescLength " + std::to_string(sr.record.ExtDescLength) +
          " made to agree with the " +
          std::to_string(static_cast<int64_t>(sr.bytes.size()) - static_cast<int64_t>(kFixedPartSize)) +
          " bytes stored");
    }
    if (r.Status != 0) {
      s.report.push_back(at_slot + " (" + DescribeRecord(r) + ") not kept: Status " + std::to_string(r.Status));
      left_out.emplace_back(sr.ref, sr.record);
      continue;
    }
    auto [it, fresh] = slot_of_key2.emplace(FileKey(r, FileKeyId::kNameArea), sr.ref);
    if (!fresh) {
      s.report.push_back(at_slot + " (" + DescribeRecord(r) + ") not kept: the record at slot " +
                         std::to_string(it->second) + " has the same name in that area");
      left_out.emplace_back(sr.ref, sr.record);
      continue;
    }
    s.keep.emplace_back(sr.ref, std::move(stored));
  }
  for (const UnreadableRecord& u : scan.unreadable) {
    FileRecord r = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(u.bytes.data()), u.bytes.size()));
    // The JSON line carries the extended description bytes that were read.
    r.ExtDesc = u.bytes.size() > kFixedPartSize ? u.bytes.substr(kFixedPartSize) : std::string();
    r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
    left_out.emplace_back(u.ref, std::move(r));
  }
  for (auto& [slot, r] : left_out) {
    std::string why = NotImportable(r, slot_of_key2, slot);
    s.lost.push_back({std::move(r), std::move(why)});
  }
  return s;
}

void RemoveDatabaseFiles(const DbLocation& where) {
  for (const std::string& path : {where.DataPath(), where.IndexPath(), where.ControlPath()}) {
    if (PathExists(path)) unlink(path.c_str());
  }
}

// A new database at `temp` holding the records kept, in slot order. False
// (with a message, and nothing left of it) when it could not be made.
bool Build(const DbLocation& where, const DbLocation& temp, const Salvaged& salvaged, CommandIo& c) {
  RemoveDatabaseFiles(temp);
  if (!CreateDatabase(temp, c.err, c.io)) return false;
  DbSession session(temp, c.err, c.io, DbSession::Work::kBulk);
  if (!session.Open(/*shared=*/false)) {
    RemoveDatabaseFiles(temp);
    return false;
  }
  ProgressLine progress(c.err, c.progress, "rebuild", "records stored", salvaged.keep.size());
  uint64_t stored_so_far = 0;
  for (const auto& [slot, stored] : salvaged.keep) {
    progress.Update(stored_so_far++);
    int32_t ref = 0;
    if (!session.db().AddFileRecord(stored, ref)) {
      progress.Wipe();
      session.ReportError("cannot store the record of slot " + std::to_string(slot));
      session.Close();
      RemoveDatabaseFiles(temp);
      c.err << where.base() << ": nothing changed\n";
      return false;
    }
  }
  if (!session.Close()) {
    RemoveDatabaseFiles(temp);
    return false;
  }
  return true;
}

// The new database checks, with exactly the records kept. Otherwise it is
// removed (with the problems on standard error).
bool Verify(const DbLocation& where, const DbLocation& temp, size_t records, CommandIo& c) {
  std::ostream& err = c.err;
  size_t checked_records = 0;
  std::vector<std::string> problems;
  {
    ProgressLine progress(err, c.progress, "rebuild", "key entries checked");
    problems = CheckFileDatabase(temp, /*shared=*/false, &checked_records, &progress);
  }
  if (problems.empty() && checked_records == records) return true;
  for (const auto& p : problems) err << temp.base() << ": " << Cp437ToUtf8(p) << "\n";
  err << where.base() << ": the rebuilt copy does not check; nothing changed\n";
  RemoveDatabaseFiles(temp);
  return false;
}

// The rebuilt files reach the disk before they take the originals' names,
// so that after a power cut those names lead to whole files (the originals
// stay whole under their new names either way). Otherwise they are removed.
bool SyncRebuilt(const DbLocation& where, const DbLocation& temp, CommandIo& c) {
  FileIo& io = c.io != nullptr ? *c.io : DefaultFileIo();
  for (const std::string& path : {temp.DataPath(), temp.IndexPath()}) {
    const int fd = io.Open(path, FileOpenMode{});
    const bool synced = fd >= 0 && io.Sync(fd) == 0;
    if (fd >= 0) io.Close(fd);
    if (!synced) {
      c.err << where.base() << ": cannot sync " << path << "; nothing changed\n";
      RemoveDatabaseFiles(temp);
      return false;
    }
  }
  return true;
}

// The suffix the originals of this rebuild get: the first of .bak, .bak1,
// .bak2 ... that none of the three files has yet, so that the originals of
// an earlier rebuild are never overwritten.
std::string FreeBakSuffix(const DbLocation& where) {
  std::string bak = ".bak";
  for (int n = 1; PathExists(where.DataPath() + bak) || PathExists(where.IndexPath() + bak) ||
                  PathExists(where.ControlPath() + bak);
       ++n) {
    bak = ".bak" + std::to_string(n);
  }
  return bak;
}

// The suffix of the newest originals kept by a rebuild, or empty when no
// data file was ever kept aside.
std::string NewestBakSuffix(const DbLocation& where) {
  const std::string free = FreeBakSuffix(where);
  std::string newest;
  std::string bak = ".bak";
  for (int n = 1; bak != free; ++n) {
    if (PathExists(where.DataPath() + bak)) newest = bak;
    bak = ".bak" + std::to_string(n);
  }
  return newest;
}

// `to` becomes a second name of the file at `from` (a copy, synced, on a
// file system without hard links). 0 or -errno.
int KeepAside(FileIo& io, const std::string& from, const std::string& to) {
  const int linked = io.Link(from, to);
  if (linked != -EPERM && linked != -EOPNOTSUPP && linked != -ENOSYS) return linked;
  std::string bytes;
  if (!ReadWholeFile(from, &bytes)) return -EIO;
  const int fd = io.Create(to);
  if (fd < 0) return fd;
  int64_t done = 0;
  int result = 0;
  while (result == 0 && done < static_cast<int64_t>(bytes.size())) {
    const int64_t n = io.PWrite(fd, bytes.data() + done, bytes.size() - done, done);
    if (n <= 0) result = n < 0 ? static_cast<int>(n) : -ENOSPC;
    done += n > 0 ? n : 0;
  }
  if (result == 0) result = io.Sync(fd);
  io.Close(fd);
  if (result != 0) io.Delete(to);
  return result;
}

// The rebuilt files at `temp` take the names of `where`'s, whose data file
// is gone by now: the index first, the old control file removed (its
// journal belongs to the old files), the data file last, so that the
// database appears only whole. 0 or -errno.
int PutRebuiltInPlace(FileIo& io, const DbLocation& where, const DbLocation& temp) {
  if (PathExists(temp.IndexPath())) {
    if (const int r = io.Rename(temp.IndexPath(), where.IndexPath()); r != 0) return r;
  }
  if (PathExists(where.ControlPath())) {
    if (const int r = io.Delete(where.ControlPath()); r != 0) return r;
  }
  if (const int r = io.Rename(temp.DataPath(), where.DataPath()); r != 0) return r;
  if (const int r = io.SyncFolder(where.DataPath()); r != 0) return r;
  if (PathExists(temp.ControlPath())) io.Delete(temp.ControlPath());
  return 0;
}

// Keeps the originals aside and puts the new files in their place; the
// suffix the originals got, or nullopt (with a message) when that failed.
//
// Every step is on disk before the next, so that a cut anywhere (a kill,
// a power loss) leaves the originals whole under one of their names:
// first they get their second names (BASE.DAT.bak ...); then the data
// file's own name goes, so that no station can open a mix of old and new
// files; then the rebuilt files take the names (PutRebuiltInPlace). A cut
// after the data file's name went leaves no database at BASE and the
// rebuilt files beside it; the next rebuild finishes the swap.
std::optional<std::string> Swap(FileIo& io, const DbLocation& where, const DbLocation& temp, std::ostream& err) {
  const std::string bak = FreeBakSuffix(where);
  std::vector<std::string> kept;
  auto undo = [&] {
    for (const std::string& path : kept) io.Delete(path);
  };
  for (const std::string& path : {where.DataPath(), where.IndexPath(), where.ControlPath()}) {
    if (!PathExists(path)) continue;
    if (const int r = KeepAside(io, path, path + bak); r != 0) {
      err << where.base() << ": cannot keep " << path << " as " << path + bak << ": " << std::strerror(-r)
          << "; nothing changed\n";
      undo();
      return std::nullopt;
    }
    kept.push_back(path + bak);
  }
  if (int r = io.SyncFolder(where.DataPath()); r != 0 || (r = io.Delete(where.DataPath())) != 0) {
    err << where.base() << ": cannot set the original files aside: " << std::strerror(-r)
        << "; nothing changed\n";
    undo();
    return std::nullopt;
  }
  if (int r = io.SyncFolder(where.DataPath()); r != 0 || (r = PutRebuiltInPlace(io, where, temp)) != 0) {
    err << where.base() << ": cannot put the rebuilt files in place: " << std::strerror(-r)
        << "; the original files have " << bak << " added, and zantoria-db rebuild " << where.base()
        << " finishes what this one began\n";
    return std::nullopt;
  }
  return bak;
}

// A rebuild cut after the original data file's name went (see Swap): its
// rebuilt files are put in place and checked. kOk or kFailed with a
// message.
int FinishCutRebuild(const DbLocation& where, const std::string& bak, CommandIo& c) {
  FileIo& io = c.io != nullptr ? *c.io : DefaultFileIo();
  const DbLocation temp = where.WithName("REBUILD$");
  RebuildLock lock;
  if (!lock.Take(where.ControlPath())) {
    c.err << where.base() << ": the database is open on another station; nothing changed\n";
    return kFailed;
  }
  if (const int r = PutRebuiltInPlace(io, where, temp); r != 0) {
    c.err << where.base() << ": cannot put the rebuilt files in place: " << std::strerror(-r)
          << "; the original files have " << bak << " added\n";
    return kFailed;
  }
  size_t records = 0;
  const std::vector<std::string> problems = CheckFileDatabase(where, /*shared=*/false, &records, nullptr);
  for (const auto& p : problems) c.err << where.base() << ": " << Cp437ToUtf8(p) << "\n";
  if (!problems.empty()) {
    c.err << where.base() << ": the files of the cut rebuild do not check; the original files have " << bak
          << " added\n";
    return kFailed;
  }
  Info(c) << where.base() << ": finished the rebuild that was cut before its files were in place: " << records
          << (records == 1 ? " record" : " records") << "; the original files have " << bak << " added\n";
  return kOk;
}

int RunRebuild(const std::vector<std::string>& args, CommandIo& c) {
  if (args.size() != 1) return UsageError(c, kRebuildHelp);
  auto where = Locate(args[0], c.err);
  if (!where) return LocateFailed(args[0]);
  const std::string data_path = where->DataPath();
  if (!PathExists(data_path) && PathExists(where->WithName("REBUILD$").DataPath())) {
    if (const std::string bak = NewestBakSuffix(*where); !bak.empty()) return FinishCutRebuild(*where, bak, c);
  }
  std::string bytes;
  if (!PathExists(data_path) || !ReadWholeFile(data_path, &bytes)) {
    c.err << where->base() << ": no data file to rebuild from (" << data_path << ")\n";
    return kFailed;
  }
  RebuildLock lock;
  if (!lock.Take(where->ControlPath())) {
    c.err << where->base() << ": the database is open on another station; nothing changed\n";
    return kFailed;
  }
  // Read again under the lock: nobody changes it from here on.
  if (!ReadWholeFile(data_path, &bytes)) {
    c.err << where->base() << ": cannot read " << data_path << "\n";
    return kFailed;
  }

  std::optional<Salvaged> salvaged = Salvage(*where, bytes, c.err);
  if (!salvaged) return kFailed;
  const DbLocation temp = where->WithName("REBUILD$");
  if (!Build(*where, temp, *salvaged, c) || !Verify(*where, temp, salvaged->keep.size(), c) ||
      !SyncRebuilt(*where, temp, c)) {
    return kFailed;
  }
  std::optional<std::string> bak = Swap(c.io != nullptr ? *c.io : DefaultFileIo(), *where, temp, c.err);
  if (!bak) return kFailed;

  for (const auto& line : salvaged->report) c.out << Cp437ToUtf8(line) << "\n";
  if (salvaged->orphaned_slots > 0) {
    const int32_t n = salvaged->orphaned_slots;
    c.out << n << (n == 1 ? " orphaned slot" : " orphaned slots") << " (part of no readable record) left out\n";
  }
  const std::vector<LostRecord>& lost = salvaged->lost;
  if (!lost.empty()) {
    // Each rebuild's lost records in a file of their own (the first of
    // BASE.lost.jsonl, BASE.lost1.jsonl ... that does not exist), so that
    // importing it never meets the lines of an earlier rebuild.
    std::string lost_path;
    UniqueFd lost_fd;
    for (int n = 0; !lost_fd && n < 1000; ++n) {
      lost_path = where->PathOf(where->engine_name() + ".lost" + (n == 0 ? "" : std::to_string(n)) + ".jsonl");
      lost_fd.reset(::open(lost_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!lost_fd && errno != EEXIST) break;
    }
    std::string lines;
    size_t skipped = 0;
    for (const LostRecord& r : lost) {
      lines += LostLine(r) + "\n";
      if (!r.not_importable.empty()) ++skipped;
    }
    bool written = static_cast<bool>(lost_fd);
    for (size_t done = 0; written && done < lines.size();) {
      const ssize_t n = ::write(lost_fd.get(), lines.data() + done, lines.size() - done);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) done += static_cast<size_t>(n);
    }
    lost_fd.reset();
    c.out << lost.size() << (lost.size() == 1 ? " record" : " records") << " not kept "
          << (lost.size() == 1 ? "is" : "are") << " in " << lost_path;
    if (skipped == lost.size()) {
      c.out << " (with a \"Skip\" field saying why import cannot take " << (skipped == 1 ? "it" : "them")
            << " back)\n";
    } else if (skipped > 0) {
      c.out << "; zantoria-db import takes back all but " << skipped << " (with a \"Skip\" field saying why)\n";
    } else {
      c.out << "; zantoria-db import takes " << (lost.size() == 1 ? "it" : "them") << " back\n";
    }
    if (!written) c.err << where->base() << ": cannot write " << lost_path << "\n";
  }
  const size_t kept = salvaged->keep.size();
  Info(c) << where->base() << ": rebuilt with " << kept << (kept == 1 ? " record" : " records")
          << "; the original files have " << *bak << " added\n";
  // A record not kept is a failure the operator must see, not a success.
  return lost.empty() ? kOk : kFailed;
}

}  // namespace

const DbCommand kRebuildCommand = {"rebuild", kRebuildHelp, RunRebuild};

}  // namespace zantoria
