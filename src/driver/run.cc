#include "driver/run.h"

#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "archive/archive_list.h"
#include "console/time_statistics.h"
#include "driver/retry_screen.h"
#include "driver/run_list_settings.h"
#include "driver/screen_progress.h"
#include "driver/stoppable_clock.h"
#include "driver/stoppable_keyboard.h"
#include "driver/table_areas.h"
#include "filedb/database_engine.h"
#include "filedb/database_files.h"
#include "filedb/error_log.h"
#include "filedb/file_database.h"
#include "filedb/lock_retry.h"
#include "freshener/freshener.h"
#include "lists/list_writer.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/random.h"
#include "platform/today.h"

namespace zantoria {

bool SameFile(std::string_view a, std::string_view b) {
  std::optional<std::string> pa = DosPath::Resolve(a);
  std::optional<std::string> pb = DosPath::Resolve(b);
  struct stat sa;
  struct stat sb;
  return pa && pb && stat(pa->c_str(), &sa) == 0 && stat(pb->c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsRunInputName(std::string_view name, std::string_view config_name, const ListConfig& config,
                    const BbsConfig& bbs) {
  std::vector<std::string> inputs = {std::string(config_name), BbsConfigName(config.bbsDir),
                                     FileAreaName(config.bbsDir)};
  if (config.writeColourList) inputs.push_back(config.bulletinConfigPath);
  if (config.activityLog) inputs.push_back(config.activityLogPath);
  const DatabaseFileNames database = FileDatabaseFileNames(bbs.DatabaseBaseName());
  for (const std::string* name : {&database.data, &database.index, &database.control}) inputs.push_back(*name);
  for (const std::string& input : inputs) {
    if (SameFile(name, input)) return true;
  }
  return false;
}

namespace {

// The folder a Linux path's file is in.
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when DOS names `a` and `b` would be one list file: one existing
// file, or, while neither exists yet, one name (a name that does not exist
// is matched in any letter case once it does).
bool SameListFile(std::string_view a, std::string_view b) {
  if (SameFile(a, b)) return true;
  std::optional<std::string> pa = DosPath::Resolve(a);
  std::optional<std::string> pb = DosPath::Resolve(b);
  return pa && pb && strcasecmp(pa->c_str(), pb->c_str()) == 0;
}

// What an engine error at open means for the operator.
std::string OpenFailureHint(const DbResult& result, const std::string& base_name) {
  if (result.dos_error() == dos::kAccessDenied || result.code() == db_error::kInvalidAccess) {
    // Which file this user may not open, where the system says so.
    const DatabaseFileNames names = FileDatabaseFileNames(base_name);
    std::vector<std::string> paths;
    for (const std::string& name : {names.data, names.index, names.control}) {
      if (std::optional<std::string> path = DosPath::Resolve(name)) paths.push_back(*path);
    }
    const std::string why = WhyNoReadWriteAccess(paths);
    return why.empty() ? "access denied" : why;
  }
  switch (result.code()) {
    case db_error::kOpenFailed:
      return "it was not closed after a change, or its index cannot be opened; run zantoria-db check, "
             "then zantoria-db rebuild";
    case db_error::kPathNotFound:
      return "its folder does not exist";
    case db_error::kLocksDoNotExclude:
      return "byte-range locks on its file system do not keep other processes out, so it cannot be shared "
             "safely there; zantoria --check names the file system, docs/network.md the mount options";
    default:
      return "see ERROR.LOG";
  }
}

// Where a DOS database name lies on Linux, and through which variable:
// "/srv/bbs/WC/FILEDB/ALLFILES.DAT, drive C: is ZANTORIA_DRIVE_C=/srv/bbs".
std::string DatabaseWhere(const std::string& base_name) {
  const std::string data = FileDatabaseFileNames(base_name).data;
  const std::optional<std::string> path = DosPath::Resolve(data);
  std::string where = path ? *path : "an unmapped drive";
  const std::string variable = DosPath::DriveVariable(data);
  if (!variable.empty()) {
    const char* value = std::getenv(variable.c_str());
    where += ", through " + variable + "=" + (value != nullptr ? value : "");
  } else {
    where += ", a name without a drive, resolved against the current folder";
  }
  return where;
}

std::string ErrnoText(int err) { return err == 0 ? std::string("unknown error") : std::strerror(err); }

// The size of the file at Linux path `path`; -1 when unknown.
int64_t SizeOf(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

// The objects of a run from the engine start to the exit, in the order
// they are made.
struct Run::Session {
  StoppableClock& clock;
  Screen& screen;
  StoppableKeyboard& keyboard;
  ErrorLog& log;
  DatabaseEngine& engine;
  FileDatabase& db;
  StatusScreen& status;
  ListWriter& writer;
};

Run::Run(std::vector<std::string> args, MessageSink& sink, Clock& clock, bool headless, RunHooks hooks)
    : args_(std::move(args)), sink_(sink), clock_(clock), headless_(headless), hooks_(std::move(hooks)) {
  ascii_list_.set_file_io(hooks_.list_io);
  colour_list_.set_file_io(hooks_.list_io);
}

Run::~Run() = default;

int Run::Start() {
  Steps();
  // The terminal is ours again: the notes go out in the order they came,
  // then the reason, then the summary.
  const int exit_code = ExitCode();
  for (const std::string& note : notes_) sink_.Note("zantoria: " + note);
  if (exit_code != kExitOk && !failure_reason_.empty()) sink_.Note("zantoria: " + failure_reason_);
  if (exit_code != kExitOk && !hint_.empty()) sink_.Note("zantoria: hint: " + hint_);
  if (headless_ && past_command_line_) sink_.Note("zantoria: " + Summary());
  return exit_code;
}

int Run::Steps() {
  // Start-up, in order: command line and scan mode, presets, configuration,
  // the lists, the area names.
  Outcome outcome = CheckCommandLine();
  if (!outcome.ok()) return outcome.exit_code();
  past_command_line_ = true;
  Prepare();
  outcome = ReadConfiguration();
  if (!outcome.ok()) {
    // The reader's last line says what was wrong (the line before it when
    // the last only points to the documentation).
    std::string said = sink_.last() == "Please Refer to the Zantoria.Doc File for more Information"
                           ? sink_.previous()
                           : sink_.last();
    if (!said.empty() && said[0] == kBullet) said.erase(0, 1);
    while (!said.empty() && said[0] == ' ') said.erase(0, 1);
    Fail(outcome.exit_code(), "configuration error: " + said);
    hint_ = ConfigurationHint(said);
    return outcome.exit_code();
  }
  outcome = CreateLists();
  if (!outcome.ok()) return outcome.exit_code();
  LoadAreas();
  return ScanDatabase();
}

std::string Run::ConfigurationHint(const std::string& said) const {
  // The DOS name the stopped reader could not use.
  std::string name;
  if (said.find("on Line 1 of the Cfg File") != std::string::npos) {
    name = config_.bbsDir;
  } else if (said.find("Line 2 of the Cfg") != std::string::npos) {
    name = config_.asciiListPath;
  } else if (said.find("Line 3 of the Cfg") != std::string::npos) {
    name = config_.archivePath;
  } else if (said.find("Valid Bulletin Cfg Path/File") != std::string::npos) {
    name = config_.bulletinConfigPath;
  } else if (said.find("Line 1 Of the Bulletin Cfg File") != std::string::npos) {
    name = bulletin_.colourListPath;
  }
  if (name.empty()) return {};
  const std::string check = "zantoria --check " + command_line_.config_name + " shows every path";
  const std::string variable = DosPath::DriveVariable(name);
  if (!variable.empty()) {
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') return variable + " is not set; " + check;
    return {};
  }
  if (name[0] == '\\' || name[0] == '/') return {};
  // A name without a drive is taken from the current folder.
  char cwd[4096];
  const std::string folder = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string("?");
  return name + " was looked for in the current folder " + folder + "; " + check;
}

Outcome Run::CheckCommandLine() {
  command_line_ = ParseCommandLine(args_);
  if (command_line_.config_name.empty()) {
    sink_.ClearScreen();
    sink_.Line("You must have the Config. Filename on the command Line!");
    sink_.Line("Example :  Zantoria Files.cfg");
    Fail(kExitCommandLine, "no list configuration file named on the command line");
    return Outcome::Stop(kExitCommandLine);
  }
  if (!FileExists(command_line_.config_name)) {
    sink_.ClearScreen();
    sink_.Line(command_line_.config_name + " was not found");
    Fail(kExitCommandLine, "the list configuration file " + command_line_.config_name + " was not found");
    return Outcome::Stop(kExitCommandLine);
  }
  return Outcome::Continue();
}

void Run::Prepare() {
  state_ = RunState();
  if (command_line_.scan_mode == ScanMode::kRecent) {
    state_.cutoff_day = RecentCutoffDay(TodayDayNumber(clock_), command_line_.recent_days);
  }
  config_ = ListConfig();  // the presets: see ListConfig's start values
  areas_ = AreaTable();
  bulletin_ = BulletinConfig();
}

Outcome Run::ReadConfiguration() {
  Outcome outcome = ReadListConfig(command_line_.config_name, config_, areas_, bbs_, sink_);
  if (!outcome.ok()) return outcome;
  if (config_.writeColourList) return ReadBulletinConfig(config_.bulletinConfigPath, bulletin_, sink_);
  return Outcome::Continue();
}

Outcome Run::CreateLists() {
  // The lists are written under temporary names next to their own; the
  // previous lists stay until the run has finished. A list never replaces
  // a file the run reads or the BBS keeps: a list named like one of them
  // counts as a list that cannot be created.
  if (config_.writeAsciiList) {
    const bool input = NamesRunInput(config_.asciiListPath);
    if (input || !ascii_list_.CreateReplacing(config_.asciiListPath)) {
      sink_.Line("Invalid Path : " + config_.asciiListPath);
      Fail(kExitConfiguration,
           "the ASCII list " + config_.asciiListPath + " cannot be created (" +
               (input ? std::string("it names a file the run reads") : ErrnoText(ascii_list_.error())) + ")");
      ReadingPause(kFileErrorWaitMs);
      return Outcome::Stop(kExitConfiguration);
    }
  }
  if (config_.writeColourList) {
    const bool input = NamesRunInput(bulletin_.colourListPath);
    const bool clash =
        input || (ascii_list_.is_open() && SameListFile(bulletin_.colourListPath, config_.asciiListPath));
    if (!clash && colour_list_.CreateReplacing(bulletin_.colourListPath)) {
      colour_list_.WriteLine("@CLS@");
    } else {
      sink_.Line("Invalid Path or File Format : " + bulletin_.colourListPath);
      Note("warning: the colour list " + bulletin_.colourListPath + " cannot be created (" +
           (input   ? std::string("it names a file the run reads")
            : clash ? std::string("it is the ASCII list")
                    : ErrnoText(colour_list_.error())) +
           "); the run goes on without it");
      ReadingPause(kFileErrorWaitMs);
      config_.writeColourList = false;
    }
  }
  return Outcome::Continue();
}

void Run::LoadAreas() { areas_.LoadAreaNames(); }

int Run::ScanDatabase() {
  // Waits end early and Esc is pressed for the run once a signal asks it to
  // stop.
  StoppableClock clock(clock_, StopRequest());
  // The console is opened before the engine starts: the lock-retry rule
  // writes its message on its screen. Its destructor gives the terminal
  // back on every way out of this function.
  Console console =
      hooks_.open_console ? hooks_.open_console() : Console::Headless(std::make_unique<NullKeyboard>());
  Screen& screen = console.screen();
  screen.SaveCursor();
  StoppableKeyboard keyboard(console.keyboard(), StopRequest());

  ErrorLog log(clock);
  Random random;
  RetryScreen retry_screen(screen);
  LockRetry retry(clock, random, &log, &retry_screen);
  DatabaseEngine engine(hooks_.file_io, DosNameResolver());
  const uint8_t network_type = static_cast<uint8_t>(bbs_.NetworkType());
  if (!engine.StartForRun(network_type, log)) {
    DiscardLists();
    log_failure_ = log.failure();
    Fail(kExitDatabase, "the database engine could not be started (" + std::to_string(engine.result().code()) +
                            "); see ERROR.LOG");
    screen.RestoreCursor();
    return kExitDatabase;
  }
  const std::string base_name = FileDatabaseBaseName(bbs_.DatabaseDirectory());
  FileDatabase db(engine, retry, log,
                  FileDatabase::Settings{base_name, network_type, static_cast<uint8_t>(bbs_.JournalChoice())});
  const std::string data_name = FileDatabaseFileNames(base_name).data;
  const bool existed = FileExists(data_name);
  const bool opened = db.OpenFileDatabase();
  const bool created = !existed && FileExists(data_name);
  if (created && opened && PreviousListExists()) {
    // An unmounted share or a wrong drive variable looks like a missing
    // database: the lists it would publish are empty, and the BBS's
    // published lists would be lost. The database is created as the system
    // does, but the lists of the last run stay.
    db.CloseFileDatabase();
    DiscardLists();
    engine.Stop();
    log_failure_ = log.failure();
    Fail(kExitDatabase, "the file database " + base_name + " did not exist (" + DatabaseWhere(base_name) +
                            "); it was created empty, and the previous lists were kept");
    screen.RestoreCursor();
    return kExitDatabase;
  }
  if (created) {
    Note("warning: the file database " + base_name + " did not exist and was created empty");
  }
  if (!opened) {
    const DbResult result = db.result();
    DiscardLists();
    engine.Stop();
    log_failure_ = log.failure();
    Fail(kExitDatabase, "the file database " + base_name + " could not be opened: " +
                            OpenFailureHint(result, base_name) + " (" + std::to_string(result.code()) + ")");
    screen.RestoreCursor();
    return kExitDatabase;
  }
  state_.record_count = db.CountFiles(FileKeyId::kNameArea);
  db.RewindKey(FileKeyId::kAreaName);

  // The status screen, drawn once; the elapsed time runs from here.
  StatusScreen status(screen, keyboard, clock);
  screen.Clear();
  status.Start();
  status.drawBackground();
  status.drawStatusLine(bbs_.NetworkType());
  status.openBuilderWindow(command_line_.scan_mode == ScanMode::kGlobal);
  status.openCurrentListWindow(config_.listBaseName);

  TableAreas area_info(areas_);
  ScreenProgress progress(status);
  ListWriter writer(RunListSettings(config_, bulletin_, bbs_, command_line_), area_info, progress, clock,
                    ListOutputs{config_.writeAsciiList ? &ascii_list_ : nullptr, config_.asciiListPath,
                                config_.writeColourList ? &colour_list_ : nullptr, bulletin_.colourListPath});
  Session session{clock, screen, keyboard, log, engine, db, status, writer};
  lists_written_ = true;
  ScanEnd end = ScanEnd::kListWriteFailed;
  if (writer.WriteListHeader()) {
    // A signal during the start-up ends the run before the first record.
    end = clock.stop_requested() ? ScanEnd::kAborted : Scan(session);
  }
  return Finish(session, end);
}

ScanEnd Run::Scan(Session& s) {
  FileScan scan(s.db, areas_, s.writer, s.status, StopRequest());
  ScanEnd end = ScanEnd::kEnded;
  switch (command_line_.scan_mode) {
    case ScanMode::kArea:
      end = scan.AreaScan();
      break;
    case ScanMode::kGlobal:
      end = scan.GlobalScan(state_.record_count);
      break;
    case ScanMode::kRecent:
      end = scan.RecentScan(state_.cutoff_day, TodayDayNumber(s.clock));
      break;
  }
  state_.records_scanned = scan.records_scanned();
  state_.size_in_kilobytes = scan.size_in_kilobytes();
  return end;
}

int Run::Finish(Session& s, ScanEnd end) {
  state_.scan_end = end;
  // A signal ends the run as an abort, whatever else ended the scan.
  const bool stopped = s.clock.stop_requested();
  state_.abort_flag = end != ScanEnd::kEnded || stopped;
  s.status.CloseCurrentListWindow();

  // A list that could not be written ended the scan: that failure comes
  // first, whatever the engine says afterwards.
  if (end == ScanEnd::kListWriteFailed) {
    const ListWriteFailure& f = s.writer.failure();
    Fail(kExitListWrite, std::string(f.list == ListKind::kAscii ? "the ASCII list " : "the colour list ") +
                             f.name + " could not be written (" + ErrnoText(f.error) + ")");
  }
  // A database error ended the scan (the end of the key and a search that
  // found nothing are the normal ends). After a signal the lock retries are
  // cut short, so a lock conflict then is no fault of the database.
  const DbResult result = s.db.result();
  const int16_t code = result.code();
  if (code != 0 && code != db_error::kEndOfKey && code != db_error::kNoKeyAtOrAfter &&
      !(stopped && result.busy())) {
    state_.database_error = code;
    Fail(kExitDatabase, "file database error " + std::to_string(code) + " ended the scan");
    ClearForMessage(s.screen);
    Message(s.screen, "     File Database Error # " + std::to_string(code) + " has been detected !!!");
    Message(s.screen, "     Please Contact the Author to get more Information.");
    if (!s.screen.headless()) s.clock.SleepMs(kDatabaseErrorWaitMs);
    state_.abort_flag = true;
  }
  // A list that could not be written: the run says which and why and ends
  // without footers, archive or freshening.
  if (end == ScanEnd::kListWriteFailed) {
    ClearForMessage(s.screen);
    Message(s.screen, s.writer.FailureMessage());
    if (!s.screen.headless()) s.clock.SleepMs(kFileErrorWaitMs);
  }
  // Totals, footers (or "@PAUSE@"), and both lists closed.
  bool lists_complete = end != ScanEnd::kListWriteFailed;
  if (!s.writer.WriteListEnd(state_.abort_flag) && end != ScanEnd::kListWriteFailed) {
    const ListWriteFailure& f = s.writer.failure();
    Fail(kExitListWrite, std::string(f.list == ListKind::kAscii ? "the ASCII list " : "the colour list ") +
                             f.name + " could not be written (" + ErrnoText(f.error) + ")");
    ClearForMessage(s.screen);
    Message(s.screen, s.writer.FailureMessage());
    if (!s.screen.headless()) s.clock.SleepMs(kFileErrorWaitMs);
    state_.abort_flag = true;
    lists_complete = false;
  }
  // The lists take the place of the previous ones after a finished run and
  // after Esc, Esc (the operator's choice, with its own ending); after a
  // database error, a write failure or a signal the previous lists stay.
  // Another run putting lists into the same folder (the same
  // configuration, started by a timer and by hand) finishes first: its
  // archiver reads the list this run would replace, or erase.
  FolderLock finishing;
  bool may_replace = lists_complete && state_.database_error == 0 && !s.clock.stop_requested();
  if (may_replace && config_.writeAsciiList && !ascii_list_.linux_path().empty()) {
    const FolderLock::Result locked = finishing.Take(ParentFolder(ascii_list_.linux_path()), DefaultClock(),
                                                     kFinishWaitMs, [&] { return s.clock.stop_requested(); });
    if (locked == FolderLock::Result::kTimedOut && !s.clock.stop_requested()) {
      Fail(kExitListWrite, "the lists were not put in place: another run kept their folder locked for " +
                               std::to_string(kFinishWaitMs / 1000) + " s");
      state_.abort_flag = true;
      may_replace = false;
    }
    if (s.clock.stop_requested()) may_replace = false;
  }
  if (may_replace) {
    ReplaceLists();
    if (end == ScanEnd::kAborted && state_.lists_replaced) {
      // Esc, Esc: the operator's choice, which ends with 0; but a cron log
      // or a terminal scrolled past should still tell a short list from a
      // whole one.
      Note("stopped by the operator (Esc, Esc) after " + std::to_string(s.writer.listed_file_count()) +
           " files listed (the database holds " + std::to_string(state_.record_count) +
           "); the lists hold the files up to there");
    }
  } else {
    DiscardLists();
  }
  state_.elapsed = s.status.ElapsedSinceStart();
  state_.listed_file_count = s.writer.listed_file_count();
  state_.listed_byte_total = s.writer.listed_byte_total();
  s.status.CloseBuilderWindow();

  if (config_.writeColourList && !config_.writeAsciiList) ShowTimeStatistics(s);
  // A signal that came after the scan still leaves the archive as it was.
  if (s.clock.stop_requested()) state_.abort_flag = true;
  if (!state_.abort_flag && config_.writeAsciiList && state_.lists_replaced) ArchiveAndFreshen(s);

  s.status.CloseBackground();
  s.screen.Clear();
  // The database is closed whatever has happened: its lock retries are
  // waited out even after a signal.
  s.clock.set_interruptible(false);
  s.db.CloseFileDatabase();
  s.engine.Stop();
  s.screen.RestoreCursor();
  log_failure_ = s.log.failure();
  return failure_code_;
}

void Run::ArchiveAndFreshen(Session& s) {
  ArchiveSettings archive;
  archive.archiveEnabled = config_.archiveEnabled;
  archive.archiverCommand = config_.archiverCommand;
  archive.archivePath = config_.archivePath;
  archive.asciiListPath = config_.asciiListPath;
  archive.archiverTail = config_.archiverTail;
  archive.eraseListAfterArchive = config_.eraseListAfterArchive;
  const ArchiveResult result = ArchiveList(archive, s.screen, hooks_.archiver_output);
  state_.archived = config_.archiveEnabled;
  state_.archive_made = result.attempted && !result.Failed();
  // A signal that stopped the archiver leaves no archive to freshen.
  if (s.clock.stop_requested()) return;
  if (!result.Failed()) {
    FreshenArchivedList(s);
    return;
  }
  // No archive was made: the record of the archived list keeps its size,
  // date and time. The statistics are shown (and logged) as when
  // freshening is off, followed by why.
  const std::string name = DosPath::FileNamePart(config_.archivePath);
  const std::string why = result.FailureReason();
  const std::string record_clause = config_.freshenList ? "; its record was not freshened" : "";
  Fail(kExitArchive, "archiving " + config_.archivePath + " failed: " + why + record_clause);
  ShowTimeStatistics(s);
  if (config_.activityLog) {
    TextWriter log;
    if (OpenActivityLog(config_.activityLogPath, log)) {
      log.WriteLine("        Archiving " + name + " failed: " + why + record_clause);
      log.Close();
    }
  }
}

void Run::FreshenArchivedList(Session& s) {
  // The file freshener brings the archived list's record in the file
  // database up to date and shows the time statistics in its own window;
  // with freshening off it shows the time statistics instead.
  FreshenSettings settings;
  settings.freshenList = config_.freshenList;
  settings.archivePath = config_.archivePath;
  settings.listArea = config_.listArea;
  settings.activityLog = config_.activityLog;
  settings.activityLogPath = config_.activityLogPath;
  const FreshenOutcome outcome = FreshenArchive(
      settings, Figures(s), [this](int area) { return areas_.AreaDirectory(area); }, s.db, s.screen, s.clock,
      [&](std::string_view line) { Message(s.screen, line); });
  state_.freshened = outcome == FreshenOutcome::kFreshened;
  const std::string record =
      "the record of " + ArchiveRecordName(config_.archivePath) + " in area " + std::to_string(config_.listArea);
  switch (outcome) {
    case FreshenOutcome::kStatisticsOnly:
    case FreshenOutcome::kFreshened:
      break;
    case FreshenOutcome::kNotFound:
      Fail(kExitArchive, record +
                             " was not freshened: there is no such record (name the archived list on line 3 "
                             "as AREA n NAME)");
      break;
    case FreshenOutcome::kUnableToOpen:
      Fail(kExitArchive, record + " was not freshened: the archive could not be measured in the area's folder");
      break;
    case FreshenOutcome::kUpdateFailed:
      Fail(kExitArchive, record + " was not freshened: the update failed (" +
                             std::to_string(s.db.result().code()) + "); see ERROR.LOG");
      break;
  }
}

RunFigures Run::Figures(Session& s) const {
  RunFigures figures;
  figures.listed_files = s.writer.listed_file_count();
  figures.record_count = state_.record_count;
  figures.elapsed = state_.elapsed;
  return figures;
}

void Run::ShowTimeStatistics(Session& s) {
  RunFigures figures = Figures(s);
  StatisticsOutput output;
  output.activity_log = config_.activityLog;
  output.activity_log_path = config_.activityLogPath;
  showTimeStatistics(s.screen, s.clock, figures, output);
}

bool Run::ReplaceLists() {
  bool ok = true;
  struct Pending {
    bool on;
    TextWriter& list;
    const char* what;
    const std::string& name;
    int64_t& bytes;
  };
  for (Pending p : {Pending{config_.writeAsciiList, ascii_list_, "the ASCII list ", config_.asciiListPath,
                            state_.ascii_list_bytes},
                    Pending{config_.writeColourList, colour_list_, "the colour list ", bulletin_.colourListPath,
                            state_.colour_list_bytes}}) {
    if (!p.on) continue;
    if (!ok) {
      // One list put in place and the other not: better both old.
      p.list.Discard();
      continue;
    }
    if (!p.list.Publish()) {
      ok = false;
      Fail(kExitListWrite,
           std::string(p.what) + p.name + " could not be put in place (" + ErrnoText(p.list.error()) + ")");
      continue;
    }
    p.bytes = SizeOf(p.list.linux_path());
  }
  state_.lists_replaced = ok;
  return ok;
}

bool Run::PreviousListExists() const {
  for (const TextWriter* list : {&ascii_list_, &colour_list_}) {
    const std::string& path = list->linux_path();
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

void Run::DiscardLists() {
  ascii_list_.Discard();
  colour_list_.Discard();
}

void Run::Fail(int exit_code, std::string reason) {
  if (failure_code_ != 0) return;
  failure_code_ = exit_code;
  failure_reason_ = std::move(reason);
}

void Run::Note(std::string text) { notes_.push_back(std::move(text)); }

int Run::ExitCode() {
  // ERROR.LOG first (the old rule), then a signal, then the first failure
  // that ended the run or left something undone.
  if (log_failure_ != 0) {
    failure_reason_ =
        "ERROR.LOG could not be written (DOS error " + std::to_string(log_failure_) + ")" + ListsLeftClause();
    return log_failure_;
  }
  if (const int signal_number = StopSignal(); signal_number != 0) {
    const char* name = strsignal(signal_number);
    failure_reason_ = "stopped by signal " + std::to_string(signal_number) +
                      (name != nullptr ? std::string(" (") + name + ")" : std::string()) + ListsLeftClause();
    return kExitSignalBase + signal_number;
  }
  if (failure_code_ != 0 && failure_code_ != kExitArchive) failure_reason_ += ListsLeftClause();
  return failure_code_;
}

std::string Run::ListsLeftClause() const {
  return lists_written_ && !state_.lists_replaced ? "; the lists were left as they were" : "";
}

std::string Run::Summary() const {
  std::string mode;
  switch (command_line_.scan_mode) {
    case ScanMode::kArea:
      mode = "area scan";
      break;
    case ScanMode::kGlobal:
      mode = "global scan";
      break;
    case ScanMode::kRecent:
      mode = "uploads of the last " + std::to_string(command_line_.recent_days) + " days";
      break;
  }
  int areas = 0;
  for (int a = 1; a <= areas_.highest_area(); ++a) areas += areas_.IsSelected(a) ? 1 : 0;
  std::string text = "summary: " + mode + ", " + std::to_string(areas) + " areas, " +
                     std::to_string(state_.listed_file_count) + " files listed, " +
                     std::to_string(static_cast<int64_t>(state_.listed_byte_total)) + " bytes";
  auto list = [&](const char* what, const std::string& name, int64_t bytes) {
    text += std::string("; ") + what + name;
    text += state_.lists_replaced && bytes >= 0 ? " " + std::to_string(bytes) + " bytes" : " not replaced";
  };
  if (config_.writeAsciiList && !config_.asciiListPath.empty()) {
    list("ASCII list ", config_.asciiListPath, state_.ascii_list_bytes);
  }
  if (config_.writeColourList) list("colour list ", bulletin_.colourListPath, state_.colour_list_bytes);
  if (!config_.archiveEnabled) {
    text += "; no archiving";
  } else {
    text += "; archive " + config_.archivePath + (state_.archive_made ? " made" : " not made");
  }
  if (!config_.freshenList) {
    text += "; no freshening";
  } else {
    text += state_.freshened ? "; record freshened" : "; record not freshened";
  }
  text += "; elapsed " + ElapsedText(state_.elapsed);
  return text;
}

std::function<bool()> Run::StopRequest() const {
  if (!hooks_.stop_signal) return {};
  return [signal = hooks_.stop_signal] { return signal() != 0; };
}

void Run::ClearForMessage(Screen& screen) {
  if (screen.headless()) {
    sink_.ClearScreen();
  } else {
    screen.Clear();
  }
}

void Run::Message(Screen& screen, std::string_view cp437) {
  if (screen.headless()) {
    sink_.Line(cp437);
  } else {
    screen.WriteLine(cp437);
  }
}

bool Run::NamesRunInput(std::string_view name) const {
  return IsRunInputName(name, command_line_.config_name, config_, bbs_);
}

void Run::ReadingPause(int64_t ms) {
  if (!headless_) clock_.SleepMs(ms);
}

}  // namespace zantoria
