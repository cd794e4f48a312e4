// zantoria-db dump: the records as JSON Lines in the order of a key.
#include <string>
#include <vector>

#include "filedb/file_record.h"
#include "tools/command_support.h"
#include "tools/progress_line.h"
#include "tools/record_json.h"

namespace zantoria {
namespace {

const char kDumpHelp[] =
    "Usage: zantoria-db dump BASE [--key N]\n"
    "Writes every file record as one JSON object per line, in the order of key N:\n"
    "1 area and name (default), 2 name and area, 3 area and upload date, 4 key-4 text.\n"
    "import of a dump into an empty database makes an equal database.\n";

// Parses the options first, then walks one key under the read lock and writes each record as soon
// as it is read. A failure midway therefore leaves the earlier lines in out, and kFailed marks the
// dump as incomplete.
int RunDump(const std::vector<std::string>& args, CommandIo& c) {
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  FileIo* io = c.io;
  std::vector<std::string> plain;
  FileKeyId key_id = FileKeyId::kAreaName;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    // A --key in last place has no value to take; it falls through to the "--" branch and ends in
    // the usage error.
    if (args[i] == "--key" && i + 1 < args.size()) {
      value = args[++i];
    } else if (args[i].rfind("--key=", 0) == 0) {
      // The prefix has six characters: --key=3 leaves "3", and a bare --key= leaves an empty
      // value, refused below.
      value = args[i].substr(6);
    } else if (args[i].rfind("--", 0) == 0) {
      return UsageError(c, kDumpHelp);
    } else {
      plain.push_back(args[i]);
      continue;
    }
    if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
      err << "zantoria-db dump: --key takes 1, 2, 3 or 4\n";
      return kUsage;
    }
    // '3' - '0' is 3, so the enumerators must keep the numbers the help text lists. A later --key
    // replaces an earlier one.
    key_id = static_cast<FileKeyId>(value[0] - '0');
  }
  if (plain.size() != 1) return UsageError(c, kDumpHelp);
  auto where = Locate(plain[0], err);
  if (!where) return LocateFailed(plain[0]);
  DbSession session(*where, err, io);
  if (!session.Open() || !session.LockRead()) return kFailed;
  FileDatabase& db = session.db();
  // Only the progress line needs the count, so the records are not counted when none is shown.
  const int32_t total = c.progress ? db.CountFiles(key_id) : 0;
  ProgressLine progress(c.err, c.progress, "dump", "records written",
                        total > 0 ? static_cast<uint64_t>(total) : 0);
  db.RewindKey(key_id);
  int32_t ref = 0;
  std::string key_text;
  for (uint64_t written = 0; db.NextKeyEntry(key_id, ref, key_text); ++written) {
    progress.Update(written);
    std::string bytes;
    if (!db.ReadWholeRecord(ref, &bytes)) {
      progress.Wipe();
      session.ReportError("cannot read the record at slot " + std::to_string(ref));
      return kFailed;
    }
    FileRecord r = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    out << FileRecordToJsonLine(r) << "\n";
  }
  progress.Wipe();
  // The loop ends both at the end of the key and on an error; only kEndOfKey means the walk was
  // complete.
  if (db.result().code() != db_error::kEndOfKey) {
    session.ReportError("cannot walk key " + std::to_string(static_cast<int>(key_id)));
    return kFailed;
  }
  session.Unlock();
  return session.Close() ? kOk : kFailed;
}

}  // namespace

const DbCommand kDumpCommand = {"dump", kDumpHelp, RunDump};

}  // namespace zantoria
