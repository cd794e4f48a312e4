// zantoria-db import: adding file records from JSON Lines, all or none.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "filedb/data_scan.h"
#include "filedb/file_record.h"
#include "platform/files.h"
#include "tools/command_support.h"
#include "tools/record_json.h"

namespace zantoria {
namespace {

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

int RunImport(const std::vector<std::string>& args, CommandIo& c) {
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  std::istream& in = c.in;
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
    auto [it, fresh] = line_of_key2.emplace(FileKey(*r, FileKeyId::kNameArea), n);
    if (!fresh) {
      err << file << ":" << n << ": " << DescribeRecord(*r) << " is on line " << it->second << " already\n";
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
  if (!PathExists(where->DataPath())) {
    if (!CreateDatabase(*where, err, io)) return kFailed;
    out << where->base() << ": created\n";
  }
  DbSession session(*where, err, io);
  if (!session.Open(/*shared=*/true, journalled) || !session.LockExclusive()) return kFailed;
  FileDatabase& db = session.db();
  for (const auto& p : pending) {
    int32_t ref = 0;
    if (db.FindFile(p.record.Name, p.record.Area, ref)) {
      err << file << ":" << p.line << ": " << DescribeRecord(p.record) << " is in the database already\n";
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
      session.ReportError("line " + std::to_string(p.line) + ": cannot add " + DescribeRecord(p.record));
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

}  // namespace

const DbCommand kImportCommand = {"import", kImportHelp, RunImport};

}  // namespace zantoria
