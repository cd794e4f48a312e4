#include "driver/config_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "archive/archive_list.h"
#include "driver/area_table.h"
#include "driver/bbs_config.h"
#include "driver/bulletin_config.h"
#include "driver/command_line.h"
#include "driver/exit_codes.h"
#include "driver/list_config.h"
#include "driver/run.h"
#include "filedb/database_check.h"
#include "filedb/database_engine.h"
#include "filedb/database_files.h"
#include "filedb/file_database.h"
#include "filedb/file_record.h"
#include "filedb/lock_retry.h"
#include "freshener/freshener.h"
#include "lists/include_file.h"
#include "pictures/date_time_picture.h"
#include "pictures/number_picture.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/replacement_file.h"
#include "platform/today.h"

namespace zantoria {
namespace {

constexpr std::string_view kHint = "zantoria: hint: ";

// The include files a run copies when line 13 asks for them (looked up in
// the current folder, any letter case).
constexpr std::string_view kAsciiIncludes[] = {"Ad.Hdr", "End.Hdr"};
constexpr std::string_view kColourIncludes[] = {"Ad.Bul", "End.Bul"};

// The run's messages that end it during the configuration, and what to
// tell a Linux user about each.
constexpr std::string_view kInvalidCfgFile = "\xFE You have specified an invalid  Cfg File on the Command Line";
constexpr std::string_view kInvalidBbsPath =
    "\xFE You have specified an invalid Path to Wildcat on Line 1 of the Cfg File";
constexpr std::string_view kInvalidAreaNumberTail = "Please Refer to the Zantoria.Doc File for more Information";
constexpr std::string_view kInvalidBulletinCfg = "\xFE The Cfg Does Not Contain a Valid Bulletin Cfg Path/File.";

// Remembers the last line a reader wrote, to tell which check stopped it.
class LastLineSink : public MessageSink {
 public:
  explicit LastLineSink(MessageSink& to) : to_(to) {}
  void Line(std::string_view cp437) override {
    last_.assign(cp437);
    to_.Line(cp437);
  }
  // --check leaves the terminal as it is.
  void ClearScreen() override {}
  void Note(std::string_view cp437) override { to_.Note(cp437); }
  const std::string& last() const { return last_; }

 private:
  MessageSink& to_;
  std::string last_;
};

std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPresent(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The folder part of a Linux path ("/" for a file in the root).
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Why a file could not be created or replaced at `path` (an absolute Linux
// path); empty when it could. Nothing is created to find out.
std::string WhyNotWritable(const std::string& path) {
  if (IsFolder(path)) return path + " is a folder";
  if (IsPresent(path)) return access(path.c_str(), W_OK) == 0 ? std::string() : path + " is not writable";
  const std::string parent = ParentOf(path);
  if (!IsFolder(parent)) return "the folder " + parent + " does not exist";
  if (access(parent.c_str(), W_OK | X_OK) != 0) return "the folder " + parent + " is not writable";
  return {};
}

// Why a run could not put a list at `path` (the file a symbolic link
// leads to): it opens an old list for writing first, then writes the new
// list beside it and puts it in its place, so both the old list and its
// folder must be writable. Empty when it can.
std::string WhyListNotReplaceable(const std::string& path) {
  if (IsFolder(path)) return path + " is a folder";
  if (IsPresent(path) && access(path.c_str(), W_OK) != 0) return path + " is not writable";
  const std::string parent = ParentOf(path);
  if (!IsFolder(parent)) return "the folder " + parent + " does not exist";
  if (access(parent.c_str(), W_OK | X_OK) != 0) return "the folder " + parent + " is not writable";
  return {};
}

std::string Plural(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

class ConfigCheck {
 public:
  ConfigCheck(const std::vector<std::string>& args, MessageSink& sink, std::ostream& out, std::ostream& err,
              Clock& clock, const ConfigCheckOptions& options)
      : args_(args), sink_(sink), out_(out), err_(err), clock_(clock), options_(options), cwd_(CurrentFolder()) {}

  int Run();

 private:
  // Where a DOS name leads on Linux.
  struct Place {
    std::optional<std::string> path;  // absolute Linux path; nullopt: unmapped drive
    std::string origin;               // the drive variable, "current folder" or "root folder"
    std::string unset_variable;       // the drive variable that is not set
  };

  // The run's start-up, step by step; each returns the exit code of a stop.
  std::optional<int> CheckCommandLine();
  std::optional<int> ReadConfiguration();
  std::optional<int> CheckLists();
  std::optional<int> CheckErrorLog();
  std::optional<int> CheckDatabase();
  // A list of the last run is on disk.
  bool PreviousListExists();

  // The paths of the configuration, reported once it has been read as far
  // as it goes.
  void ReportConfigurationPaths();
  void ReportIncludeFiles();
  void ReportScan();
  void ReportAreas();
  void ReportArchive();
  // A hint for the stop of a configuration reader, from its last line.
  void HintForConfigurationStop(const std::string& last_line);

  Place Locate(std::string_view dos_name) const;
  // Reports "<what>: <DOS name> -> <path> (<origin>)" and `state` after a
  // comma. A name on a drive that is not mapped also gives the hint.
  Place PathLine(std::string_view what, std::string_view dos_name, std::string_view state = {});
  // The hint for a file a reader did not find (MissingFileHint).
  void HintMissing(std::string_view dos_name, std::string_view what);
  // The hint for a folder a reader found invalid: missing, no folder, or
  // one that cannot be entered.
  void HintFolder(std::string_view dos_folder);
  void Report(const std::string& utf8) { out_ << utf8 << "\n"; }
  // A line of the run's own words (code page 437) that a run writes to
  // ERROR.LOG.
  void RunWords(std::string_view cp437) { out_ << Cp437ToUtf8(cp437) << "\n"; }
  void Hint(const std::string& text);
  void Warning(const std::string& text) { err_ << "zantoria: warning: " << text << "\n"; }

  // Repeats `call` while it meets another station's lock.

  const std::vector<std::string>& args_;
  LastLineSink sink_;
  std::ostream& out_;
  std::ostream& err_;
  Clock& clock_;
  ConfigCheckOptions options_;
  Random random_;
  const std::string cwd_;
  std::set<std::string> hints_;

  CommandLine command_line_;
  ListConfig config_;
  AreaTable areas_;
  BbsConfig bbs_;
  BulletinConfig bulletin_;

  // What the database check found out.
  bool counted_ = false;
  std::map<int, int32_t> files_in_area_;
  std::optional<bool> archive_record_found_;
};

int ConfigCheck::Run() {
  // The run's order: the command line, the configuration, the lists,
  // ERROR.LOG (the engine start's first line), the database. The first
  // stop gives the exit code; after the configuration everything is
  // looked at, so that one check shows every problem it can.
  if (std::optional<int> stop = CheckCommandLine()) return *stop;
  if (std::optional<int> stop = ReadConfiguration()) return *stop;
  ReportConfigurationPaths();
  std::optional<int> stop = CheckLists();
  ReportIncludeFiles();
  std::optional<int> log_stop = CheckErrorLog();
  if (!stop) stop = log_stop;
  std::optional<int> database_stop = CheckDatabase();
  if (!stop) stop = database_stop;
  ReportScan();
  ReportAreas();
  ReportArchive();
  return stop.value_or(kExitOk);
}

void ConfigCheck::Hint(const std::string& text) {
  if (hints_.insert(text).second) err_ << kHint << text << "\n";
}

ConfigCheck::Place ConfigCheck::Locate(std::string_view dos_name) const {
  Place place;
  const std::string variable = DosPath::DriveVariable(dos_name);
  std::optional<std::string> resolved = DosPath::Resolve(dos_name);
  if (!resolved) {
    place.unset_variable = variable;
    return place;
  }
  if (!variable.empty()) {
    place.origin = variable;
    place.path = *resolved;
  } else if (!dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/')) {
    place.origin = "root folder";
    place.path = *resolved;
  } else {
    place.origin = "current folder";
    place.path = *resolved == "." ? cwd_ : cwd_ + "/" + *resolved;
  }
  return place;
}

ConfigCheck::Place ConfigCheck::PathLine(std::string_view what, std::string_view dos_name,
                                         std::string_view state) {
  Place place = Locate(dos_name);
  std::string line = std::string(what) + ": " + Cp437ToUtf8(dos_name) + " -> ";
  if (place.path) {
    line += *place.path + " (" + place.origin + ")";
  } else {
    line += "(not found: " + place.unset_variable + " is not set)";
    Hint(place.unset_variable + " is not set");
  }
  if (!state.empty()) line += ", " + std::string(state);
  Report(line);
  return place;
}

void ConfigCheck::HintMissing(std::string_view dos_name, std::string_view what) {
  Hint(MissingFileHint(dos_name, what));
}

void ConfigCheck::HintFolder(std::string_view dos_folder) {
  Place folder = Locate(dos_folder);
  if (!folder.path) return;  // the drive's hint has been given
  if (!IsPresent(*folder.path)) {
    Hint("the folder " + *folder.path + " does not exist");
  } else if (!IsFolder(*folder.path)) {
    Hint(*folder.path + " is not a folder");
  } else {
    Hint("the folder " + *folder.path + " cannot be entered");
  }
}

std::optional<int> ConfigCheck::CheckCommandLine() {
  command_line_ = ParseCommandLine(args_);
  if (command_line_.config_name.empty()) {
    sink_.Line("You must have the Config. Filename on the command Line!");
    sink_.Line("Example :  Zantoria Files.cfg");
    Hint("name the list configuration file after --check");
    return kExitCommandLine;
  }
  if (!FileExists(command_line_.config_name)) {
    sink_.Line(command_line_.config_name + " was not found");
    HintMissing(command_line_.config_name, "the list configuration");
    return kExitCommandLine;
  }
  return std::nullopt;
}

std::optional<int> ConfigCheck::ReadConfiguration() {
  Outcome outcome = ReadListConfig(command_line_.config_name, config_, areas_, bbs_, sink_);
  if (outcome.ok() && config_.writeColourList) {
    outcome = ReadBulletinConfig(config_.bulletinConfigPath, bulletin_, sink_);
  }
  if (outcome.ok()) {
    areas_.LoadAreaNames();
    return std::nullopt;
  }
  // A reader ended the run: the paths known so far, and why.
  const std::string last = sink_.last();
  PathLine("List configuration", command_line_.config_name);
  if (last != kInvalidCfgFile) {
    const std::string makewild = BbsConfigName(config_.bbsDir);
    PathLine("BBS configuration", makewild, FileExists(makewild) ? "" : "missing");
  }
  HintForConfigurationStop(last);
  return kExitConfiguration;
}

void ConfigCheck::HintForConfigurationStop(const std::string& last) {
  if (last == kInvalidBbsPath) {
    HintMissing(BbsConfigName(config_.bbsDir), "line 1 names the BBS folder holding MakeWild.Dat");
  } else if (last == kInvalidAreaNumberTail) {
    Hint("an AREA line names an area from 1 to " + std::to_string(areas_.highest_area()) +
         " (the highest area in MakeWild.Dat)");
  } else if (last.find(" Line 2 of the Cfg ") != std::string::npos ||
             last.find(" Line 3 of the Cfg ") != std::string::npos) {
    const bool line2 = last.find(" Line 2 ") != std::string::npos;
    const std::string& name = line2 ? config_.asciiListPath : config_.archivePath;
    PathLine(line2 ? "ASCII list" : "Archived list", name);
    HintFolder(DosPath::DirectoryPart(name));
  } else if (last == kInvalidBulletinCfg) {
    PathLine("Bulletin configuration", config_.bulletinConfigPath, "missing");
    HintMissing(config_.bulletinConfigPath, "line 19 names the bulletin configuration");
  } else if (last.find(" Line 1 Of the Bulletin Cfg File ") != std::string::npos) {
    PathLine("Bulletin configuration", config_.bulletinConfigPath);
    PathLine("Colour list", bulletin_.colourListPath);
    HintFolder(DosPath::DirectoryPart(bulletin_.colourListPath));
  }
}

void ConfigCheck::ReportConfigurationPaths() {
  PathLine("List configuration", command_line_.config_name);
  PathLine("BBS configuration", BbsConfigName(config_.bbsDir));
  const std::string file_areas = FileAreaName(config_.bbsDir);
  if (FileExists(file_areas)) {
    PathLine("File areas", file_areas);
  } else {
    PathLine("File areas", file_areas, "missing");
    Hint("without FileArea.Dat every area has an empty name and folder");
  }
  if (config_.writeColourList) PathLine("Bulletin configuration", config_.bulletinConfigPath);
}

std::optional<int> ConfigCheck::CheckLists() {
  std::optional<int> stop;
  if (config_.writeAsciiList) {
    Place place = PathLine("ASCII list", config_.asciiListPath);
    std::string why;
    if (!place.path) {
      why = place.unset_variable + " is not set";
    } else if (IsRunInputName(config_.asciiListPath, command_line_.config_name, config_, bbs_)) {
      why = *place.path + " is a file the run reads or the BBS keeps";
    } else {
      why = WhyListNotReplaceable(ReplacementTarget(*place.path));
    }
    if (!why.empty()) {
      sink_.Line("Invalid Path : " + config_.asciiListPath);
      Hint("the ASCII list cannot be created: " + why);
      stop = kExitConfiguration;
    }
  }
  if (config_.writeColourList) {
    Place place = PathLine("Colour list", bulletin_.colourListPath);
    Place ascii = Locate(config_.asciiListPath);
    std::string why;
    if (!place.path) {
      why = place.unset_variable + " is not set";
    } else if (IsRunInputName(bulletin_.colourListPath, command_line_.config_name, config_, bbs_)) {
      why = *place.path + " is a file the run reads or the BBS keeps";
    } else if (config_.writeAsciiList &&
               (place.path == ascii.path || SameFile(bulletin_.colourListPath, config_.asciiListPath))) {
      why = "it is the ASCII list";
    } else {
      why = WhyListNotReplaceable(ReplacementTarget(*place.path));
    }
    if (!why.empty()) {
      sink_.Line("Invalid Path or File Format : " + bulletin_.colourListPath);
      Hint("the colour list cannot be created (" + why + "); a run goes on without it");
      config_.writeColourList = false;
    }
  }
  PathLine("Archived list", config_.archivePath);
  if (config_.activityLog) PathLine("Activity log", config_.activityLogPath);
  return stop;
}

void ConfigCheck::ReportIncludeFiles() {
  if (config_.useIncludeFiles) {
    std::vector<std::string_view> names;
    if (config_.writeAsciiList) names.insert(names.end(), std::begin(kAsciiIncludes), std::end(kAsciiIncludes));
    if (config_.writeColourList)
      names.insert(names.end(), std::begin(kColourIncludes), std::end(kColourIncludes));
    for (std::string_view name : names) {
      PathLine("Include file", name, FileExists(name) ? "present" : "not present (not copied)");
    }
  }
  if (config_.useAreaHeaderFiles) {
    int found = 0;
    for (int area = 1; area <= AreaTable::kCapacity; ++area) {
      if (!areas_.IsSelected(area)) continue;
      for (bool colour : {false, true}) {
        if (colour ? !config_.writeColourList : !config_.writeAsciiList) continue;
        const std::string name = AreaHeaderFileName(area, colour ? "bul" : "HDR");
        if (!FileExists(name)) continue;
        PathLine("Area header file", name, "present");
        ++found;
      }
    }
    if (found == 0) Report("Area header files: none present (the generated area headers are written)");
  }
}

std::optional<int> ConfigCheck::CheckErrorLog() {
  // The engine start writes ERROR.LOG's first line in every run.
  Place place = PathLine("Error log", "ERROR.LOG");
  std::string why = place.path ? WhyNotWritable(*place.path) : std::string("the current folder is unknown");
  if (why.empty()) return std::nullopt;
  err_ << "zantoria: ERROR.LOG cannot be written: " << why << "\n";
  Hint("a run ends with the DOS error number of that failure (" + std::to_string(dos::kAccessDenied) + ")");
  return dos::kAccessDenied;
}

bool ConfigCheck::PreviousListExists() {
  std::vector<std::string> lists;
  if (config_.writeAsciiList) lists.push_back(config_.asciiListPath);
  if (config_.writeColourList) lists.push_back(bulletin_.colourListPath);
  for (const std::string& name : lists) {
    const Place place = Locate(name);
    struct stat st;
    if (place.path && stat(place.path->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

std::optional<int> ConfigCheck::CheckDatabase() {
  const std::string base = FileDatabaseBaseName(bbs_.DatabaseDirectory());
  const DatabaseFileNames names = FileDatabaseFileNames(base);
  const uint8_t network_type = static_cast<uint8_t>(bbs_.NetworkType());
  // Every process of this machine shares the database as a station,
  // whatever the network type (see DatabaseEngine::Start).
  const bool shared = true;
  Place data = PathLine("Database data file", names.data);
  PathLine("Database index file", names.index);
  PathLine("Database control file", names.control);
  Report("Database: network type " + std::to_string(network_type) + " (" + NetworkTypeName(network_type) + "), " +
         (!shared                     ? "opened read-only"
          : FileExists(names.control) ? "opened shared as a reading station"
                                      : "no station has it open, read without locks") +
         ", journal " + (bbs_.UsesJournal() ? "on" : "off"));
  const std::string rebuild_hint = "run zantoria-db rebuild " + Cp437ToUtf8(base);

  if (!FileExists(names.data)) {
    // A run creates an empty database here.
    std::string why;
    if (!data.path) {
      why = data.unset_variable + " is not set";
    } else {
      why = WhyNotWritable(*data.path);
    }
    if (why.empty() && PreviousListExists()) {
      // A run creates it, but keeps the lists of the last run and ends with
      // 3: an unmounted share or a wrong drive variable looks just so.
      Report("Database check: no database; a run creates an empty one and keeps the previous lists");
      Hint("the file database " + Cp437ToUtf8(base) + " does not exist (" + *data.path +
           (data.origin.empty() ? std::string() : ", through " + data.origin) +
           ") although earlier lists do: is the share mounted, is the drive variable right?");
      return kExitDatabase;
    }
    if (why.empty()) {
      Report("Database check: no database yet; a run creates an empty one");
      Warning("the file database " + Cp437ToUtf8(base) + " does not exist; a run creates it empty");
      counted_ = true;
      archive_record_found_ = false;
      return std::nullopt;
    }
    // What a run writes to ERROR.LOG when it cannot create the database.
    const bool no_folder = !data.path || !IsFolder(ParentOf(*data.path));
    if (no_folder) {
      // The open that follows takes the missing folder for a lock and
      // retries it 50 times before it gives up.
      RunWords("Unable to create file database " + std::to_string(db_error::kPathNotFound));
      RunWords("Unable to lock file " + std::to_string(db_error::kPathNotFound));
      RunWords("Unable to open file database " + std::to_string(db_error::kPathNotFound));
      RunWords("Unable to open file database " + std::to_string(dos::kPathNotFound));
    } else {
      RunWords("Unable to create file database " + std::to_string(db_error::kDosFailure));
    }
    Hint("the file database cannot be created: " + why);
    return kExitDatabase;
  }

  // Where the files are, and whether the stations' locks keep each other
  // out there: a run refuses to share a database where they do not.
  const Place control = Locate(names.control);
  const std::string probed = control.path && FileExists(names.control) ? *control.path : *data.path;
  if (auto fs = FileSystemOf(probed)) {
    Report("Database file system: " + DescribeFileSystem(*fs));
    if (fs->type == "fuse.glusterfs") {
      for (const std::string& option : MissingGlusterClientOptions(fs->mount_point)) {
        Warning(fs->mount_point + " is mounted without " + option +
                ": a station that keeps the database open may read pages another machine has changed "
                "(docs/network.md)");
      }
    }
  }
  const DatabaseLockCheck locks = CheckDatabaseLocks(probed);
  if (locks.exclude) {
    Report("Database locks: a lock through one open is seen through another; they keep other processes out");
  } else if (!locks.tested) {
    Report("Database locks: not tested (" + locks.why + ")");
  } else {
    Report("Database locks: they do not keep other processes out: " + locks.why);
    Hint("a run refuses to share the database there (engine error " +
         std::to_string(db_error::kLocksDoNotExclude) + "): move it, or mount the share as docs/network.md says");
    return kExitDatabase;
  }

  // A run opens the three files for reading and writing (a station locks
  // them, and creates the control file when it is missing); the check
  // itself only reads, so it asks the system for the run.
  std::vector<std::string> database_paths;
  for (const std::string& name : {names.data, names.index, names.control}) {
    if (std::optional<std::string> path = Locate(name).path) database_paths.push_back(*path);
  }
  const std::string access_problem = WhyNoReadWriteAccess(database_paths);
  std::optional<int> access_stop;
  if (!access_problem.empty()) {
    Report("Database check: a run cannot open the database: " + access_problem);
    Hint(
        "a run opens the database files for reading and writing, and makes the control file when it is "
        "missing: run it as a user who may (docs/setup.md shows the permissions)");
    access_stop = kExitDatabase;
  }

  DatabaseEngine engine(options_.file_io, DosNameResolver());
  const EngineStart start = engine.Start(network_type);
  if (start != EngineStart::kStarted) {
    RunWords(EngineStartFailure(start, engine.result().code()));
    return kExitDatabase;
  }
  // Another station's lock is waited for as the run waits; a missing
  // folder or a drive that is not ready is reported at once.
  RetryPolicy policy;
  policy.limit = options_.lock_retries;
  policy.locks_only = true;
  LockRetry retry(clock_, random_, nullptr, nullptr, policy);
  // A database that is not shared is opened read-only. A shared one is
  // first looked at read-only without the sharing protocol, which also
  // finds a change left in its control file (a run would undo it, which a
  // reader must not). Then it is opened read-only as a reading station:
  // with a station number and the read lock, so that nobody changes it
  // while it is checked; a read-only station writes nothing, not even its
  // own slot of the control file's change table. A shared database without
  // its control file has no station at all: the read-only look is all it
  // gets, for a station would create the file.
  const bool control_exists = FileExists(names.control);
  // (Where this user may not write the files, the read-only look is all.)
  const bool as_station = shared && control_exists && access_problem.empty();
  FileDatabase::Settings look{base,
                              network_type,
                              0,
                              /*read_only=*/true,
                              /*no_locking=*/shared,
                              /*create_missing=*/false};
  std::optional<FileDatabase> db;
  db.emplace(engine, retry, look);
  bool opened = db->OpenFileDatabase();
  if (opened && as_station) {
    db.reset();
    db.emplace(engine, retry, FileDatabase::Settings{base, network_type, 0, /*read_only=*/true, false, false});
    opened = db->OpenFileDatabase();
  }
  DatabaseCheckInput input;
  input.data_path = data.path.value_or("");
  input.index_path = Locate(names.index).path.value_or("");
  std::optional<int> stop;
  if (!opened) {
    const DbResult result = db->result();
    db.reset();
    const int16_t code = result.code();
    if (code == db_error::kBadControlFile && control_exists) {
      // Left by a change that did not end: a run undoes it from the
      // journal before it reads anything, which a reading station cannot.
      Report("Database check: the control file holds an interrupted change; a run undoes it first");
      Warning("the database cannot be checked before a run (or zantoria-db) has undone the change left in " +
              Locate(names.control).path.value_or(Cp437ToUtf8(names.control)));
      engine.Stop();
      return access_stop;
    }
    RunWords("Unable to open file database " + std::to_string(code));
    RunWords("Unable to open file database " + std::to_string(result.dos_error()));
    if (result.dos_error() == dos::kAccessDenied && !access_problem.empty()) {
      // Said above.
    } else if (result.dos_error() == dos::kAccessDenied) {
      Hint("the database cannot be opened: permission denied");
    } else if (code == db_error::kOpenFailed) {
      Hint("the database was not closed after a change, or its index is missing or damaged: " + rebuild_hint);
    } else if (code == db_error::kPathNotFound || code == db_error::kFileNotFound) {
      Hint("a database file is missing: " + rebuild_hint);
    } else if (retry.policy().Retries(code)) {
      Hint("another station holds the database's lock; try again later");
    } else {
      Hint("the database cannot be opened (engine error " + std::to_string(code) + ")");
    }
    input.open_error = "the database cannot be opened (engine error " + std::to_string(code) + ")";
    stop = kExitDatabase;
  } else if (as_station && !db->LockForReading()) {
    // Nobody changes the database while it is looked at.
    input.open_error =
        "the read lock could not be had (engine error " + std::to_string(db->result().code()) + ")";
    Hint("another station holds the database's lock; try again later");
  }
  if (db && input.open_error.empty()) input.db = &*db;

  DatabaseCheckResult result = zantoria::CheckDatabase(input);
  for (const std::string& problem : result.problems) Report("Database check: " + Cp437ToUtf8(problem));
  if (result.ok()) {
    Report("Database check: " + Plural(static_cast<int64_t>(result.records), "record", "records") +
           ", no problems");
  } else if (input.db == nullptr) {
    // (A database that did not open has had its hint.)
    stop = kExitDatabase;
  }

  // What a run reads: the records of the listed areas through key 1 (area,
  // then name), and the archived list's record for the freshener. Problems
  // elsewhere in the database a run reads past: its lists are whole, and
  // it ends as it would on a sound database.
  int16_t scan_error = 0;
  bool archive_record_damaged = false;
  if (input.db != nullptr) {
    std::map<std::string, int> area_of_prefix;
    for (int area = 1; area <= AreaTable::kCapacity; ++area) {
      if (areas_.IsSelected(area)) area_of_prefix[WordKey(static_cast<uint16_t>(area))] = area;
    }
    db->RewindKey(FileKeyId::kAreaName);
    int32_t ref = 0;
    std::string key;
    RecordBuffer buffer{};
    while (db->NextKeyEntry(FileKeyId::kAreaName, ref, key)) {
      auto it = area_of_prefix.find(key.substr(0, 3));
      if (it == area_of_prefix.end()) continue;
      ++files_in_area_[it->second];
      db->ReadFileRecord(ref, buffer);
      if (!db->result().ok()) break;
    }
    counted_ = db->result().code() == db_error::kEndOfKey;
    if (!counted_) scan_error = db->result().code();
    // The archived list's record, as the freshener finds it (key 2).
    const bool found = db->FindFile(ArchiveRecordName(config_.archivePath), config_.listArea, ref);
    if (found || db->result().not_found()) archive_record_found_ = found;
    archive_record_damaged =
        found && std::find(result.unreadable_records.begin(), result.unreadable_records.end(), ref) !=
                     result.unreadable_records.end();
  }
  if (!result.ok() && input.db != nullptr) {
    const std::string problems =
        "the database has " + Plural(static_cast<int64_t>(result.problems.size()), "problem", "problems");
    const bool freshens = config_.freshenList && config_.writeAsciiList && config_.archiveEnabled;
    if (scan_error != 0) {
      Hint(problems + ", and a run's scan ends at one (engine error " + std::to_string(scan_error) +
           "): " + rebuild_hint);
      stop = stop.value_or(kExitDatabase);
    } else if (archive_record_damaged && freshens) {
      Hint(problems + ", one in the archived list's record, which a run cannot freshen: " + rebuild_hint);
      stop = stop.value_or(kExitArchive);
    } else {
      Warning(problems +
              "; a run reads past them (its lists hold every record it can read), the BBS may "
              "not: " +
              rebuild_hint);
    }
  }
  if (db) {
    db->UnlockFileDatabase();
    db->CloseFileDatabase();
  }
  db.reset();
  engine.Stop();
  return stop ? stop : access_stop;
}

void ConfigCheck::ReportScan() {
  switch (command_line_.scan_mode) {
    case ScanMode::kArea:
      Report("Scan: area scan");
      break;
    case ScanMode::kGlobal:
      Report("Scan: global scan");
      break;
    case ScanMode::kRecent: {
      const uint16_t cutoff = RecentCutoffDay(TodayDayNumber(clock_), command_line_.recent_days);
      Report("Scan: recent uploads of the last " + Plural(command_line_.recent_days, "day", "days") + ", from " +
             DateText("mm/dd/yyyy", cutoff));
      break;
    }
  }
}

void ConfigCheck::ReportAreas() {
  int listed = 0;
  for (int area = 1; area <= AreaTable::kCapacity; ++area) {
    if (!areas_.IsSelected(area)) continue;
    ++listed;
    std::string line = "Area " + std::to_string(area) + " " + Cp437ToUtf8(areas_.AreaName(area));
    if (area > areas_.highest_area()) line += " (not an area of the BBS)";
    if (counted_) line += ": " + Plural(files_in_area_[area], "file", "files");
    Report(line);
  }
  if (listed == 0) Report("Areas: none listed (line 7)");
}

void ConfigCheck::ReportArchive() {
  if (!config_.writeAsciiList) {
    Report("Archiver: none (only the colour list is written)");
  } else if (!config_.archiveEnabled) {
    Report("Archiver: none (line 4 is NONE)");
  } else {
    ArchiveSettings settings;
    settings.archiverCommand = config_.archiverCommand;
    settings.archivePath = config_.archivePath;
    settings.asciiListPath = config_.asciiListPath;
    settings.archiverTail = config_.archiverTail;
    std::optional<std::string> command_line = ArchiverCommandLine(settings);
    if (!command_line) {
      Report("Archiver: nothing runs (a list is on a drive that is not mapped)");
    } else if (config_.archiverCommand.find_first_not_of(" \t") == std::string::npos) {
      Report("Archiver: nothing runs (line 4 names no program)");
    } else {
      // The command line goes to the interpreter as it is, bytes and all.
      Report("Archiver: " + *command_line);
      const std::string comspec = GetEnv("COMSPEC");
      Report("Command interpreter: " +
             (comspec.empty() ? std::string("/bin/sh -c (COMSPEC is not set)") : comspec + " /C (COMSPEC)"));
    }
  }
  const std::string record =
      Cp437ToUtf8(ArchiveRecordName(config_.archivePath)) + " in area " + std::to_string(config_.listArea);
  if (!archive_record_found_) {
    Report("Archived list's record: " + record + ", not looked up");
  } else if (*archive_record_found_) {
    Report("Archived list's record: " + record + ", found");
  } else {
    Report("Archived list's record: " + record + ", not found");
    if (config_.freshenList && config_.writeAsciiList && config_.archiveEnabled) {
      // What the freshener tells after the archiving.
      const std::string name = ArchiveRecordName(config_.archivePath);
      sink_.Line("Error Finding File :" + name + "   In Area : " + LongToText(config_.listArea));
      sink_.Line("Change Line 3 on your .cfg file to :   Area # Filename");
      sink_.Line("See Zantoria.new for more details");
      Hint(config_.listArea == 0
               ? "the freshener looks for the archive's record in the area of an AREA line on line 3 (or 2)"
               : "the freshener will not find the archive's record; add it (zantoria-db import)");
    }
  }
}

}  // namespace

std::string MissingFileHint(std::string_view dos_name, std::string_view what) {
  const std::string variable = DosPath::DriveVariable(dos_name);
  std::optional<std::string> path = DosPath::Resolve(dos_name);
  if (!path) return variable + " is not set";
  if (variable.empty() && path->front() != '/')
    *path = *path == "." ? CurrentFolder() : CurrentFolder() + "/" + *path;
  if (!IsFolder(ParentOf(*path)))
    return std::string(what) + ": the folder " + ParentOf(*path) + " does not exist";
  return std::string(what) + ": no file " + *path + " (names match in any letter case)";
}

int CheckConfiguration(const std::vector<std::string>& args, MessageSink& sink, std::ostream& out,
                       std::ostream& err, Clock& clock, const ConfigCheckOptions& options) {
  ConfigCheck check(args, sink, out, err, clock, options);
  return check.Run();
}

}  // namespace zantoria
