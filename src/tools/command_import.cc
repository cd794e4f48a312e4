// zantoria-db import: adding file records from JSON Lines, all or none.
#include <fcntl.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filedb/data_scan.h"
#include "filedb/file_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/unique_fd.h"
#include "tools/command_support.h"
#include "tools/input_lines.h"
#include "tools/progress_line.h"
#include "tools/record_json.h"
#include "tools/record_spool.h"
#include "tools/repeated_names.h"

namespace zantoria {
namespace {

const char kImportHelp[] =
    "Usage: zantoria-db import BASE FILE [--no-journal]\n"
    "Adds the file records of FILE, one JSON object per line (- reads standard input),\n"
    "in file order. Fields: Name and Area (required), Size, UploadDate and\n"
    "LastDownloadDate (\"YYYY-MM-DD\" or null), UploadTime (\"HH:MM:SS\" or null),\n"
    "Downloads, Flags, Password, Description, ExtDesc, Key4Text, Key4Number, and the\n"
    "uninterpreted bytes as hex (Unused44, Unused160, Unused164, NameTail ...).\n"
    "Texts must be characters of code page 437. A line with a \"Skip\" field (rebuild\n"
    "writes one for a lost record that cannot be imported as it is) is passed over\n"
    "with a note. Every other line is checked first: a bad line, or a name already\n"
    "used in its area, is reported with its line number and nothing is imported;\n"
    "the checked records wait in a temporary file in $TMPDIR\n"
    "(/tmp when not set) about the size of FILE. A missing database is created empty\n"
    "first. The database is locked for the import as a BBS node locks it, and opened\n"
    "journalled: a record is added whole or not at all, even when the import is killed.\n"
    "  --no-journal   faster, for bulk loads into a database that no BBS node uses: a\n"
    "                 killed import leaves the database marked as not closed (every\n"
    "                 station refuses it) until zantoria-db rebuild repairs it.\n";

// Records per batch: one change group, whole or absent after a crash, and
// one set of syncs. Bounded so that the journal (a before-image of each
// index page the batch changes) stays small.
constexpr uint64_t kBatchRecords = 1000;
// A journalled import lets the exclusive lock go after each batch and
// takes it again for the next, and a batch ends early once the lock has
// been held this long: a BBS node that waits to change the database waits
// for one slice at most (plus the batch's commit).
constexpr int64_t kLockSliceMs = 200;

// The longest line import reads; a longer one is an error of its own.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

FileRecord Decoded(const std::string& stored) {
  return DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
}

// Why a line that is no record says it is to be passed over: the text of
// its "Skip" field (rebuild writes one into BASE.lost.jsonl for a record
// import could not take back as it is), or nullopt.
std::optional<std::string> SkipReason(std::string_view line) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto skip = j.find("Skip");
  if (skip == j.end() || !skip->is_string()) return std::nullopt;
  return skip->get<std::string>();
}

// The first pass: checks every line of `lines`, writes each record to
// `spool` and reports every bad line and every name given twice in an
// area on `err`; counts the lines passed over for their "Skip" field in
// `skipped`. True when every other line is good.
bool CheckLines(InputLines& lines, const std::string& file, RecordSpool& spool, std::ostream& err,
                uint64_t& skipped, uint64_t& records, ProgressLine& progress) {
  RepeatedNames names;
  bool good = true;
  bool spooled = true;  // every good record so far is in the spool
  std::string_view line;
  bool too_long = false;
  uint32_t n = 0;
  while (lines.Next(&line, &too_long)) {
    ++n;
    progress.Update(n);
    if (too_long) {
      progress.Wipe();
      err << file << ":" << n << ": longer than " << kMaxLineBytes << " bytes\n";
      good = false;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    std::string error;
    auto r = FileRecordFromJsonLine(line, &error);
    if (!r) {
      progress.Wipe();
      if (const auto why = SkipReason(line)) {
        err << file << ":" << n << ": passed over: " << *why << "\n";
        ++skipped;
        continue;
      }
      err << file << ":" << n << ": " << error << "\n";
      good = false;
      continue;
    }
    if (!names.Add(FileKey(*r, FileKeyId::kNameArea), n)) break;   // reported below
    if (spooled) spooled = spool.Append(n, EncodeFileRecord(*r));  // a failure is reported below
    ++records;
  }
  progress.Wipe();
  if (lines.read_error()) {
    err << file << ": read error: " << lines.error() << "\n";
    return false;
  }
  std::string spool_error;
  if (!spool.Finish(&spool_error)) {
    err << "zantoria-db: " << spool_error << "\n";
    return false;
  }
  // Names given twice: the few records that share a hash are compared by
  // their exact keys, read back from the spool (which holds every good
  // record).
  const std::optional<RepeatedNames::Suspects> taken = names.TakeSuspects();
  if (!taken) {
    err << "zantoria-db: " << names.error() << "\n";
    return false;
  }
  const std::vector<uint32_t>& suspects = taken->lines;
  if (suspects.empty()) return good;
  spool.Rewind();
  uint32_t at = 0;
  std::string stored;
  for (size_t next = 0; next < suspects.size() && spool.Next(&at, &stored);) {
    if (at != suspects[next]) continue;
    ++next;
    const FileRecord r = Decoded(stored);
    if (const auto first = names.Repeat(at, FileKey(r, FileKeyId::kNameArea))) {
      err << file << ":" << at << ": " << DescribeRecord(r) << " is on line " << *first << " already\n";
      good = false;
    }
  }
  if (taken->cut) {
    // Many names given twice (the same file twice?): the first are listed.
    err << file << ": more names given twice after line " << suspects.back() << " are not listed\n";
    good = false;
  }
  if (spool.failed()) {
    err << "zantoria-db: " << spool.error() << "\n";
    return false;
  }
  return good;
}

int RunImport(const std::vector<std::string>& args, CommandIo& c) {
  std::ostream& err = c.err;
  FileIo* io = c.io;
  std::vector<std::string> plain;
  bool journalled = true;
  for (const std::string& arg : args) {
    if (arg == "--no-journal") {
      journalled = false;
    } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
      return UsageError(c, kImportHelp);
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2) return UsageError(c, kImportHelp);
  auto where = Locate(plain[0], err);
  if (!where) return LocateFailed(plain[0]);
  const std::string& file = plain[1];
  UniqueFd file_fd;
  std::optional<InputLines> lines;
  if (file != "-") {
    file_fd.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file_fd) {
      err << file << ": cannot be read\n";
      return kFailed;
    }
    lines.emplace(file_fd.get(), kMaxLineBytes);
  } else if (c.in_fd >= 0) {
    lines.emplace(c.in_fd, kMaxLineBytes);
  } else {
    lines.emplace(c.in, kMaxLineBytes);
  }

  // The first pass: every line is checked before anything is stored.
  RecordSpool spool;
  std::string spool_error;
  if (!spool.Open(&spool_error)) {
    err << "zantoria-db: " << spool_error << "\n";
    return kFailed;
  }
  uint64_t skipped = 0;
  uint64_t records = 0;
  ProgressLine progress(err, c.progress, "import", "lines checked");
  if (!CheckLines(*lines, file, spool, err, skipped, records, progress)) {
    err << "zantoria-db: nothing imported\n";
    return kFailed;
  }
  lines.reset();
  file_fd.reset();

  // A missing database is created empty first, as the BBS does.
  if (!PathExists(where->DataPath())) {
    if (!CreateDatabase(*where, err, io)) return kFailed;
    Info(c) << where->base() << ": created\n";
  }
  DbSession session(*where, err, io, DbSession::Work::kBulk);
  if (!session.Open(/*shared=*/true, journalled) || !session.LockExclusive()) return kFailed;
  FileDatabase& db = session.db();
  uint32_t line = 0;
  std::string stored;
  // The second pass, under the exclusive lock: no name may be in the
  // database already (a database without records needs no look) ...
  const int32_t files_before = db.CountFiles(FileKeyId::kNameArea);
  if (!db.result().ok()) {
    session.ReportError("cannot count the records");
    return kFailed;
  }
  if (files_before > 0) {
    bool taken = false;
    spool.Rewind();
    progress.Restart("records looked up", records);
    for (uint64_t looked = 1; spool.Next(&line, &stored); ++looked) {
      progress.Update(looked);
      const FileRecord r = Decoded(stored);
      int32_t ref = 0;
      if (db.FindFile(r.Name, r.Area, ref)) {
        progress.Wipe();
        err << file << ":" << line << ": " << DescribeRecord(r) << " is in the database already\n";
        taken = true;
      } else if (!db.result().not_found()) {
        progress.Wipe();
        session.ReportError("cannot search key 2");
        return kFailed;
      }
    }
    progress.Wipe();
    if (spool.failed()) {
      err << "zantoria-db: " << spool.error() << "\n";
      return kFailed;
    }
    if (taken) {
      err << "zantoria-db: nothing imported\n";
      return kFailed;
    }
  }
  // ... then the records are stored in file order.
  // Records stand in the database as whole batches: each batch is one
  // change group, whole or absent after a kill or a power cut, and costs
  // the syncs of one record. (Without the journal each record stands as
  // it is added.) `added` counts the records that stand.
  uint64_t added = 0;
  uint64_t in_batch = 0;
  bool batch_open = false;
  bool locked = true;
  Clock& clock = DefaultClock();
  int64_t locked_at = clock.MonotonicMs();
  bool stored_all = true;
  bool half_added_left = false;
  spool.Rewind();
  progress.Restart("records stored", records);
  while (spool.Next(&line, &stored)) {
    progress.Update(added + in_batch);
    if (!batch_open) {
      if (!locked) {
        if (!session.LockExclusive()) {
          progress.Wipe();
          stored_all = false;
          break;
        }
        locked = true;
        locked_at = clock.MonotonicMs();
      }
      if (!db.BeginBatch()) {
        progress.Wipe();
        session.ReportError("cannot begin a batch of records");
        stored_all = false;
        break;
      }
      batch_open = true;
    }
    int32_t ref = 0;
    bool taken_out = true;
    if (!db.AddFileRecord(stored, ref, &taken_out)) {
      progress.Wipe();
      half_added_left = !taken_out;
      if (half_added_left) err << where->base() << ": could not take out a half-added record\n";
      session.ReportError("line " + std::to_string(line) + ": cannot add " + DescribeRecord(Decoded(stored)));
      // The journal has undone the whole batch; without it, the records
      // before this one stand.
      if (!journalled) added += in_batch;
      db.AbandonBatch();
      batch_open = false;
      stored_all = false;
      break;
    }
    if (++in_batch == kBatchRecords || (journalled && clock.MonotonicMs() - locked_at >= kLockSliceMs)) {
      if (!db.CommitBatch()) {
        progress.Wipe();
        half_added_left = db.result().code() == db_error::kUndoFailed;
        session.ReportError("cannot commit the records up to line " + std::to_string(line));
        if (!journalled) added += in_batch;
        batch_open = false;
        stored_all = false;
        break;
      }
      added += in_batch;
      in_batch = 0;
      batch_open = false;
      if (journalled) {
        if (!session.Unlock()) {
          progress.Wipe();
          stored_all = false;
          break;
        }
        locked = false;
      }
    }
  }
  if (stored_all && batch_open) {
    if (db.CommitBatch()) {
      added += in_batch;
    } else {
      progress.Wipe();
      half_added_left = db.result().code() == db_error::kUndoFailed;
      session.ReportError("cannot commit the last records");
      if (!journalled) added += in_batch;
      stored_all = false;
    }
  }
  if (stored_all && spool.failed()) {
    err << "zantoria-db: " << spool.error() << "\n";
    stored_all = false;
  }
  if (!stored_all) {
    // Take the records of this import out again: each record before the
    // one that failed, found by its name.
    // (A journalled import lets the lock go between batches.)
    const bool can_take_out = locked || added == 0 || session.LockExclusive();
    bool undone = can_take_out;
    spool.Rewind();
    for (uint64_t n = 0; can_take_out && n < added && spool.Next(&line, &stored); ++n) {
      const FileRecord r = Decoded(stored);
      int32_t ref = 0;
      undone = db.FindFile(r.Name, r.Area, ref) && db.DeleteFileRecord(stored, ref) && undone;
    }
    undone = undone && !spool.failed() && !half_added_left;
    if (!undone) {
      // Without the journal nothing can undo them now, and the database
      // stays marked as not closed after a change: only a rebuild mends it.
      err << "zantoria-db: the records added before could not all be taken out; run zantoria-db "
          << (journalled ? "check" : "rebuild (until then every station refuses the database)") << "\n";
      return kFailed;
    }
    // Only once the take-back is on disk is nothing imported: without the
    // journal the new slots wait in memory until the lock is let go, and a
    // release that cannot write them leaves the database marked as changed.
    if (!session.Unlock() || !session.Close()) {
      err << "zantoria-db: the database could not be written back; run zantoria-db "
          << (journalled ? "check" : "rebuild") << "\n";
      return kFailed;
    }
    err << "zantoria-db: nothing imported\n";
    return kFailed;
  }
  if (!session.Unlock() || !session.Close()) {
    err << "zantoria-db: the records could not all be written back; run zantoria-db "
        << (journalled ? "check" : "rebuild") << "\n";
    return kFailed;
  }
  progress.Wipe();
  Info(c) << added << (added == 1 ? " record" : " records") << " imported";
  if (skipped > 0) {
    Info(c) << "; " << skipped << (skipped == 1 ? " line" : " lines") << " with \"Skip\" passed over";
  }
  Info(c) << "\n";
  return kOk;
}

}  // namespace

const DbCommand kImportCommand = {"import", kImportHelp, RunImport};

}  // namespace zantoria
