#include "tools/db_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "filedb/data_scan.h"
#include "filedb/database_check.h"
#include "filedb/database_files.h"
#include "filedb/engine_start.h"
#include "filedb/file_record.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/version.h"
#include "tools/record_json.h"

namespace zantoria {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "Usage: zantoria-db COMMAND BASE [ARGS]\n"
    "The operator's tool for the BBS file database (ALLFILES).\n"
    "BASE names the database without extension, as a DOS name (C:\\WC\\FILES\\ALLFILES)\n"
    "or a Linux path (/srv/bbs/files/ALLFILES).\n"
    "\n"
    "Commands:\n"
    "  create BASE            make an empty database with the four file keys\n"
    "  import BASE FILE       add the file records of FILE (JSON Lines; - reads standard input)\n"
    "  dump BASE [--key N]    write the records as JSON Lines in the order of key N (1-4, default 1)\n"
    "  check BASE             report every problem of the data and index files, one per line\n"
    "  rebuild BASE           rebuild a damaged database from its readable records\n"
    "\n"
    "zantoria-db COMMAND --help tells more about a command; zantoria-db --version\n"
    "tells the version.\n";

const char kCreateHelp[] =
    "Usage: zantoria-db create BASE\n"
    "Makes an empty file database: BASE.DAT (slots of 291 bytes) and BASE.IX with\n"
    "the four file keys. An existing database is never overwritten.\n";

const char kImportHelp[] =
    "Usage: zantoria-db import BASE FILE [--no-journal]\n"
    "Adds the file records of FILE, one JSON object per line (- reads standard input),\n"
    "in file order. Fields: Name and Area (required), Size, UploadDate and\n"
    "LastDownloadDate (\"YYYY-MM-DD\" or null), UploadTime (\"HH:MM:SS\" or null),\n"
    "Downloads, Flags, Password, Description, ExtDesc, Key4Text, Key4Number, and the\n"
    "uninterpreted bytes as hex (Unused44, Unused160, Unused164, NameTail ...).\n"
    "Texts must be characters of code page 437. Every line is checked first: a bad\n"
    "line, or a name already used in its area, is reported with its line number and\n"
    "nothing is imported. A missing database is created empty first. The database is\n"
    "locked for the import as a BBS node locks it, and opened journalled: a record is\n"
    "added whole or not at all, even when the import is killed.\n"
    "  --no-journal   faster, for bulk loads into a database that no BBS node uses: a\n"
    "                 killed import leaves the database marked as not closed (every\n"
    "                 station refuses it) until zantoria-db rebuild repairs it.\n";

const char kDumpHelp[] =
    "Usage: zantoria-db dump BASE [--key N]\n"
    "Writes every file record as one JSON object per line, in the order of key N:\n"
    "1 area and name (default), 2 name and area, 3 area and upload date, 4 key-4 text.\n"
    "import of a dump into an empty database makes an equal database.\n";

const char kCheckHelp[] =
    "Usage: zantoria-db check BASE\n"
    "Checks the data file (header, free list, record chains), the index file (every\n"
    "B-tree rule of the four keys) and that each key holds exactly the key strings of\n"
    "the stored records. Prints one line per problem and exits with 1 when there is any.\n";

const char kRebuildHelp[] =
    "Usage: zantoria-db rebuild BASE\n"
    "Repairs a database that check or the BBS refuses (not closed after a crash, a\n"
    "damaged index): reads every readable record from the data file, builds a new\n"
    "database from them, checks it, and only then puts it in place. The original\n"
    "files are kept with .bak added to their names (.bak1, .bak2 ... when earlier\n"
    "ones exist); records that could not be kept are reported and written to\n"
    "BASE.lost.jsonl with whatever of them could be read, and the exit code is 1.\n"
    "Run it while no BBS node has the database open: it refuses while one has.\n";

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return !in.bad();
}

bool Exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// The longest line import reads; a longer one is an error of its own.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

// The next line of `in` as the bytes it holds (a NUL byte too), without
// its line feed; false at the end of the input. A line longer than
// kMaxLineBytes is not kept: `too_long` is set and the rest of it skipped.
bool ReadLine(std::istream& in, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return false;
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line->size() < kMaxLineBytes) {
      line->push_back(static_cast<char>(c));
    } else {
      *too_long = true;
    }
  }
}

std::string Num(int64_t n) { return std::to_string(n); }

std::string Describe(const FileRecord& r) {
  return Printable(r.Name) + " in area " + Num(r.Area);
}

std::optional<DbLocation> Locate(const std::string& base, std::ostream& err) {
  std::string error;
  auto loc = DbLocation::Parse(base, &error);
  if (!loc) err << "zantoria-db: " << error << "\n";
  return loc;
}

bool CreateDatabase(const DbLocation& where, std::ostream& err, FileIo* io) {
  Engine engine(DatabaseEngineOptions(io, where.Resolver()));
  StartDatabaseEngine(engine, NetworkType::kNone);
  const DbResult created = CreateFileDatabase(engine, where.engine_name());
  if (!created.ok) {
    err << where.base() << ": cannot create the database: " << EngineErrorText(created.code) << " ("
        << created.code << ")\n";
  }
  engine.EngineDone();
  return created.ok;
}

// ---------------------------------------------------------------- create

int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, FileIo* io) {
  if (WantsHelp(args)) {
    out << kCreateHelp;
    return kOk;
  }
  if (args.size() != 1) {
    err << kCreateHelp;
    return kUsage;
  }
  auto where = Locate(args[0], err);
  if (!where) return kUsage;
  if (Exists(where->DataPath())) {
    err << where->base() << ": a database exists already (" << where->DataPath() << ")\n";
    return kFailed;
  }
  return CreateDatabase(*where, err, io) ? kOk : kFailed;
}

// ---------------------------------------------------------------- import

int Import(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           FileIo* io) {
  if (WantsHelp(args)) {
    out << kImportHelp;
    return kOk;
  }
  std::vector<std::string> plain;
  bool journalled = true;
  for (const std::string& arg : args) {
    if (arg == "--no-journal") {
      journalled = false;
    } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
      err << kImportHelp;
      return kUsage;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2) {
    err << kImportHelp;
    return kUsage;
  }
  auto where = Locate(plain[0], err);
  if (!where) return kUsage;
  const std::string& file = plain[1];
  std::ifstream file_in;
  std::istream* lines = &in;
  if (file != "-") {
    file_in.open(file, std::ios::binary);
    if (!file_in) {
      err << file << ": cannot be read\n";
      return kFailed;
    }
    lines = &file_in;
  }

  // Every line is checked before anything is stored.
  struct Pending {
    int line;
    FileRecord record;
  };
  std::vector<Pending> pending;
  std::map<std::string, int> line_of_key2;
  bool bad = false;
  std::string line;
  bool too_long = false;
  for (int n = 1; ReadLine(*lines, &line, &too_long); ++n) {
    if (too_long) {
      err << file << ":" << n << ": longer than " << kMaxLineBytes << " bytes\n";
      bad = true;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string error;
    auto r = FileRecordFromJsonLine(line, &error);
    if (!r) {
      err << file << ":" << n << ": " << error << "\n";
      bad = true;
      continue;
    }
    auto [it, fresh] = line_of_key2.emplace(FileKey(*r, 2), n);
    if (!fresh) {
      err << file << ":" << n << ": " << Describe(*r) << " is on line " << it->second << " already\n";
      bad = true;
      continue;
    }
    pending.push_back({n, std::move(*r)});
  }
  if (lines->bad()) {
    err << file << ": read error\n";
    return kFailed;
  }
  if (bad) {
    err << "zantoria-db: nothing imported\n";
    return kFailed;
  }

  // A missing database is created empty first, as the BBS does.
  if (!Exists(where->DataPath())) {
    if (!CreateDatabase(*where, err, io)) return kFailed;
    out << where->base() << ": created\n";
  }
  DbSession session(*where, err, io);
  if (!session.Open(/*shared=*/true, journalled) || !session.LockExclusive()) return kFailed;
  FileDatabase& db = session.db();
  for (const auto& p : pending) {
    int32_t ref = 0;
    if (db.FindFile(p.record.Name, p.record.Area, ref)) {
      err << file << ":" << p.line << ": " << Describe(p.record) << " is in the database already\n";
      bad = true;
    } else if (!db.result().not_found()) {
      session.ReportError("cannot search key 2");
      return kFailed;
    }
  }
  if (bad) {
    err << "zantoria-db: nothing imported\n";
    return kFailed;
  }
  std::vector<std::pair<int32_t, const FileRecord*>> added;
  for (const auto& p : pending) {
    int32_t ref = 0;
    bool taken_out = true;
    if (!db.AddFileRecord(EncodeFileRecord(p.record), ref, &taken_out)) {
      if (!taken_out) err << where->base() << ": could not take out a half-added record\n";
      session.ReportError("line " + Num(p.line) + ": cannot add " + Describe(p.record));
      // Take the records of this import out again, last first.
      bool undone = true;
      for (auto it = added.rbegin(); it != added.rend(); ++it) {
        undone = db.DeleteFileRecord(EncodeFileRecord(*it->second), it->first) && undone;
      }
      err << (undone ? "zantoria-db: nothing imported\n"
                     : "zantoria-db: the records added before could not all be taken out; run zantoria-db check\n");
      return kFailed;
    }
    added.emplace_back(ref, &p.record);
  }
  if (!session.Unlock() || !session.Close()) {
    err << "zantoria-db: the records could not all be written back; run zantoria-db check\n";
    return kFailed;
  }
  out << pending.size() << (pending.size() == 1 ? " record" : " records") << " imported\n";
  return kOk;
}

// ---------------------------------------------------------------- dump

int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, FileIo* io) {
  if (WantsHelp(args)) {
    out << kDumpHelp;
    return kOk;
  }
  std::vector<std::string> plain;
  int key = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--key" && i + 1 < args.size()) {
      value = args[++i];
    } else if (args[i].rfind("--key=", 0) == 0) {
      value = args[i].substr(6);
    } else if (args[i].rfind("--", 0) == 0) {
      err << kDumpHelp;
      return kUsage;
    } else {
      plain.push_back(args[i]);
      continue;
    }
    if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
      err << "zantoria-db dump: --key takes 1, 2, 3 or 4\n";
      return kUsage;
    }
    key = value[0] - '0';
  }
  if (plain.size() != 1) {
    err << kDumpHelp;
    return kUsage;
  }
  auto where = Locate(plain[0], err);
  if (!where) return kUsage;
  DbSession session(*where, err, io);
  if (!session.Open() || !session.LockRead()) return kFailed;
  FileDatabase& db = session.db();
  const auto key_id = static_cast<FileKeyId>(key);
  db.RewindKey(key_id);
  int32_t ref = 0;
  std::string key_text;
  while (db.NextKeyEntry(key_id, ref, key_text)) {
    std::string bytes;
    if (!db.ReadWholeRecord(ref, &bytes)) {
      session.ReportError("cannot read the record at slot " + Num(ref));
      return kFailed;
    }
    FileRecord r = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    out << FileRecordToJsonLine(r) << "\n";
  }
  if (db.result().code != db_error::kEndOfKey) {
    session.ReportError("cannot walk key " + Num(key));
    return kFailed;
  }
  session.Unlock();
  return session.Close() ? kOk : kFailed;
}

// ---------------------------------------------------------------- check

int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kCheckHelp;
    return kOk;
  }
  if (args.size() != 1) {
    err << kCheckHelp;
    return kUsage;
  }
  auto where = Locate(args[0], err);
  if (!where) return kUsage;
  size_t records = 0;
  auto problems = CheckFileDatabase(*where, /*shared=*/true, err, &records);
  for (const auto& p : problems) out << Cp437ToUtf8(p) << "\n";
  if (!problems.empty()) return kFailed;
  out << where->base() << ": " << records << (records == 1 ? " record" : " records") << ", no problems\n";
  return kOk;
}

// ---------------------------------------------------------------- rebuild

void RemoveDatabaseFiles(const DbLocation& where) {
  for (const std::string& path : {where.DataPath(), where.IndexPath(), where.ControlPath()}) {
    if (Exists(path)) unlink(path.c_str());
  }
}

int Rebuild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, FileIo* io) {
  if (WantsHelp(args)) {
    out << kRebuildHelp;
    return kOk;
  }
  if (args.size() != 1) {
    err << kRebuildHelp;
    return kUsage;
  }
  auto where = Locate(args[0], err);
  if (!where) return kUsage;
  const std::string data_path = where->DataPath();
  std::string bytes;
  if (!Exists(data_path) || !ReadFile(data_path, &bytes)) {
    err << where->base() << ": no data file to rebuild from (" << data_path << ")\n";
    return kFailed;
  }
  RebuildLock lock;
  if (!lock.Take(where->ControlPath())) {
    err << where->base() << ": the database is open on another station; nothing changed\n";
    return kFailed;
  }
  // Read again under the lock: nobody changes it from here on.
  if (!ReadFile(data_path, &bytes)) {
    err << where->base() << ": cannot read " << data_path << "\n";
    return kFailed;
  }

  DataScan scan = ScanDataFile(bytes);
  if (!scan.header_ok) {
    for (const auto& p : scan.problems) err << where->base() << ": " << Cp437ToUtf8(p) << "\n";
    err << where->base() << ": the data file header is unusable; nothing changed\n";
    return kFailed;
  }
  std::vector<std::string> report = scan.problems;
  // Every record not kept, with whatever of it could be read.
  std::vector<FileRecord> lost;
  for (const UnreadableRecord& u : scan.unreadable) {
    lost.push_back(DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(u.bytes.data()), u.bytes.size())));
    // The JSON line carries the extended description bytes that were read.
    FileRecord& r = lost.back();
    r.ExtDesc = u.bytes.size() > kFixedPartSize ? u.bytes.substr(kFixedPartSize) : std::string();
    r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
  }
  std::vector<std::pair<int32_t, std::string>> keep;  // slot, stored bytes
  std::map<std::string, int32_t> slot_of_key2;
  for (const auto& sr : scan.records) {
    std::string stored = sr.bytes;
    FileRecord r = sr.record;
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
      report.push_back("record at slot " + Num(sr.ref) + " (" + Describe(r) + "): ExtDescLength " +
                       Num(sr.record.ExtDescLength) + " made to agree with the " +
                       Num(static_cast<int64_t>(sr.bytes.size()) - static_cast<int64_t>(kFixedPartSize)) +
                       " bytes stored");
    }
    if (r.Status != 0) {
      report.push_back("record at slot " + Num(sr.ref) + " (" + Describe(r) + ") not kept: Status " + Num(r.Status));
      lost.push_back(sr.record);
      continue;
    }
    auto [it, fresh] = slot_of_key2.emplace(FileKey(r, 2), sr.ref);
    if (!fresh) {
      report.push_back("record at slot " + Num(sr.ref) + " (" + Describe(r) + ") not kept: the record at slot " +
                       Num(it->second) + " has the same name in that area");
      lost.push_back(sr.record);
      continue;
    }
    keep.emplace_back(sr.ref, std::move(stored));
  }

  // Build the new database beside the old one.
  DbLocation temp = where->WithName("REBUILD$");
  RemoveDatabaseFiles(temp);
  if (!CreateDatabase(temp, err, io)) return kFailed;
  {
    DbSession session(temp, err, io);
    if (!session.Open(/*shared=*/false)) {
      RemoveDatabaseFiles(temp);
      return kFailed;
    }
    for (const auto& [slot, stored] : keep) {
      int32_t ref = 0;
      if (!session.db().AddFileRecord(stored, ref)) {
        session.ReportError("cannot store the record of slot " + Num(slot));
        session.Close();
        RemoveDatabaseFiles(temp);
        err << where->base() << ": nothing changed\n";
        return kFailed;
      }
    }
    if (!session.Close()) {
      RemoveDatabaseFiles(temp);
      return kFailed;
    }
  }
  size_t checked_records = 0;
  auto problems = CheckFileDatabase(temp, /*shared=*/false, err, &checked_records);
  if (!problems.empty() || checked_records != keep.size()) {
    for (const auto& p : problems) err << temp.base() << ": " << Cp437ToUtf8(p) << "\n";
    err << where->base() << ": the rebuilt copy does not check; nothing changed\n";
    RemoveDatabaseFiles(temp);
    return kFailed;
  }

  // The copy is complete and sound: keep the originals aside, put it in place.
  const std::string index_path = where->IndexPath();
  const std::string control_path = where->ControlPath();
  // Originals of an earlier rebuild are never overwritten: the first of
  // .bak, .bak1, .bak2 ... that none of the three files has yet.
  std::string bak = ".bak";
  for (int n = 1; Exists(data_path + bak) || Exists(index_path + bak) || Exists(control_path + bak); ++n) {
    bak = ".bak" + std::to_string(n);
  }
  for (const std::string& path : {data_path, index_path, control_path}) {
    if (Exists(path) && rename(path.c_str(), (path + bak).c_str()) != 0) {
      err << where->base() << ": cannot rename " << path << "\n";
      return kFailed;
    }
  }
  if (rename(temp.DataPath().c_str(), data_path.c_str()) != 0 ||
      rename(temp.IndexPath().c_str(), index_path.c_str()) != 0) {
    err << where->base() << ": cannot put the rebuilt files in place; they are " << temp.DataPath() << " and "
        << temp.IndexPath() << ", the originals have " << bak << " added\n";
    return kFailed;
  }
  if (Exists(temp.ControlPath())) unlink(temp.ControlPath().c_str());

  for (const auto& line : report) out << Cp437ToUtf8(line) << "\n";
  bool lost_written = true;
  if (!lost.empty()) {
    std::string lost_path = where->PathOf(where->engine_name() + ".lost.jsonl");
    std::ofstream lost_out(lost_path, std::ios::binary | std::ios::app);
    for (const FileRecord& r : lost) lost_out << FileRecordToJsonLine(r) << "\n";
    lost_out.close();
    lost_written = static_cast<bool>(lost_out);
    out << lost.size() << (lost.size() == 1 ? " record" : " records") << " not kept "
        << (lost.size() == 1 ? "is" : "are") << " in " << lost_path << "\n";
    if (!lost_written) err << where->base() << ": cannot write " << lost_path << "\n";
  }
  out << where->base() << ": rebuilt with " << keep.size() << (keep.size() == 1 ? " record" : " records")
      << "; the original files have " << bak << " added\n";
  // A record not kept is a failure the operator must see, not a success.
  return lost.empty() ? kOk : kFailed;
}

}  // namespace

std::vector<std::string> CheckFileDatabase(const DbLocation& where, bool shared, std::ostream& err,
                                           size_t* records) {
  DatabaseCheckInput input;
  input.data_path = where.DataPath();
  input.index_path = where.IndexPath();
  if (!Exists(input.data_path)) return CheckDatabase(input).problems;
  // Hold the read lock while looking, when the database opens.
  std::ostringstream open_errors;
  DbSession session(where, open_errors);
  if (session.Open(shared) && (!shared || session.LockRead())) {
    input.db = &session.db();
  } else {
    input.open_error = open_errors.str();
    if (!input.open_error.empty() && input.open_error.back() == '\n') input.open_error.pop_back();
  }
  DatabaseCheckResult result = CheckDatabase(input);
  if (records) *records = result.records;
  session.Unlock();
  session.Close();
  (void)err;
  return result.problems;
}

int RunZantoriaDb(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                  FileIo* io) {
  if (args.empty()) {
    err << kUsageText;
    return kUsage;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsageText;
    return kOk;
  }
  if (command == "--version") {
    out << VersionLine("zantoria-db") << "\n";
    return kOk;
  }
  if (command == "create") return Create(rest, out, err, io);
  if (command == "import") return Import(rest, in, out, err, io);
  if (command == "dump") return Dump(rest, out, err, io);
  if (command == "check") return Check(rest, out, err);
  if (command == "rebuild") return Rebuild(rest, out, err, io);
  err << "zantoria-db: unknown command " << command << "\n" << kUsageText;
  return kUsage;
}

}  // namespace zantoria
