#include "driver/run.h"

#include <sys/stat.h>

#include <memory>

#include "archive/archive_list.h"
#include "console/time_statistics.h"
#include "driver/run_list_settings.h"
#include "driver/screen_progress.h"
#include "driver/stoppable_clock.h"
#include "driver/stoppable_keyboard.h"
#include "driver/table_areas.h"
#include "filedb/engine_start.h"
#include "filedb/error_log.h"
#include "filedb/file_database.h"
#include "filedb/lock_retry.h"
#include "freshener/freshener.h"
#include "isam/engine.h"
#include "lists/list_writer.h"
#include "platform/dos_path.h"
#include "platform/files.h"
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
  std::string database = bbs.DatabaseBaseName();
  for (const char* extension : {".DAT", ".IX", ".DIA"}) inputs.push_back(database + extension);
  for (const std::string& input : inputs) {
    if (SameFile(name, input)) return true;
  }
  return false;
}

// The objects of a run from the engine start to the exit, in the order
// they are made.
struct Run::Session {
  StoppableClock& clock;
  Screen& screen;
  StoppableKeyboard& keyboard;
  ErrorLog& log;
  Engine& engine;
  FileDatabase& db;
  StatusScreen& status;
  ListWriter& writer;
};

Run::Run(std::vector<std::string> args, MessageSink& sink, Clock& clock, bool headless, RunHooks hooks)
    : args_(std::move(args)), sink_(sink), clock_(clock), headless_(headless), hooks_(std::move(hooks)) {}

Run::~Run() = default;

int Run::Start() {
  // Start-up, in order: command line and scan mode, presets, configuration,
  // the lists, the area names.
  Outcome outcome = CheckCommandLine();
  if (!outcome.ok()) return outcome.exit_code();
  Prepare();
  outcome = ReadConfiguration();
  if (!outcome.ok()) return outcome.exit_code();
  outcome = CreateLists();
  if (!outcome.ok()) return outcome.exit_code();
  LoadAreas();
  return ScanDatabase();
}

Outcome Run::CheckCommandLine() {
  command_line_ = ParseCommandLine(args_);
  if (command_line_.configName.empty()) {
    sink_.ClearScreen();
    sink_.Line("You must have the Config. Filename on the command Line!");
    sink_.Line("Example :  Zantoria Files.cfg");
    return Outcome::Stop(kExitCommandLine);
  }
  if (!FileExists(command_line_.configName)) {
    sink_.ClearScreen();
    sink_.Line(command_line_.configName + " was not found");
    return Outcome::Stop(kExitCommandLine);
  }
  return Outcome::Continue();
}

void Run::Prepare() {
  state_ = RunState();
  if (command_line_.scanMode == ScanMode::kRecent) {
    state_.cutoffDay = RecentCutoffDay(TodayDayNumber(clock_), command_line_.recentDays);
  }
  config_ = ListConfig();  // the presets: see ListConfig's start values
  areas_ = AreaTable();
  bulletin_ = BulletinConfig();
}

Outcome Run::ReadConfiguration() {
  Outcome outcome = ReadListConfig(command_line_.configName, config_, areas_, bbs_, sink_);
  if (!outcome.ok()) return outcome;
  if (config_.writeColourList) return ReadBulletinConfig(config_.bulletinConfigPath, bulletin_, sink_);
  return Outcome::Continue();
}

Outcome Run::CreateLists() {
  // A list never replaces a file the run reads or the BBS keeps: a list
  // named like one of them counts as a list that cannot be created.
  if (config_.writeAsciiList &&
      (NamesRunInput(config_.asciiListPath) || !ascii_list_.Create(config_.asciiListPath))) {
    sink_.Line("Invalid Path : " + config_.asciiListPath);
    ReadingPause(kFileErrorWaitMs);
    return Outcome::Stop(kExitOk);
  }
  if (config_.writeColourList) {
    bool clash = NamesRunInput(bulletin_.colourListPath) ||
                 (ascii_list_.is_open() && SameFile(bulletin_.colourListPath, config_.asciiListPath));
    if (!clash && colour_list_.Create(bulletin_.colourListPath)) {
      colour_list_.WriteLine("@CLS@");
    } else {
      sink_.Line("Invalid Path or File Format : " + bulletin_.colourListPath);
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
  StoppableClock clock(clock_, hooks_.stop_requested);
  // The console is opened before the engine starts: the lock-retry rule
  // writes its message on its screen. Its destructor gives the terminal
  // back on every way out of this function.
  Console console = hooks_.open_console ? hooks_.open_console()
                                        : Console::Headless(std::make_unique<NullKeyboard>());
  Screen& screen = console.screen();
  screen.SaveCursor();
  StoppableKeyboard keyboard(console.keyboard(), hooks_.stop_requested);

  ErrorLog log(clock);
  Random random;
  LockRetry retry(screen, clock, random, log);
  Engine::Options engine_options;
  engine_options.io = hooks_.file_io;
  engine_options.resolve = DosNameResolver();
  Engine engine(engine_options);
  const uint8_t network_type = static_cast<uint8_t>(bbs_.NetworkType());
  if (!StartEngine(engine, network_type, log)) {
    CloseLists();
    screen.RestoreCursor();
    return log.failure();
  }
  FileDatabase db(engine, retry, log,
                  FileDatabase::Settings{FileDatabaseBaseName(bbs_.DatabaseDirectory()), network_type,
                                         static_cast<uint8_t>(bbs_.JournalChoice())});
  if (!db.OpenFileDatabase()) {
    CloseLists();
    engine.EngineDone();
    screen.RestoreCursor();
    return db.run_end().value_or(kExitOk);
  }
  state_.recordCount = db.CountFiles(2);
  db.RewindKey(1);

  // The status screen, drawn once; the elapsed time runs from here.
  StatusScreen status(screen, keyboard, clock);
  screen.Clear();
  status.start();
  status.drawBackground();
  status.drawStatusLine(bbs_.NetworkType());
  status.openBuilderWindow(command_line_.scanMode == ScanMode::kGlobal);
  status.openCurrentListWindow(config_.listBaseName);

  TableAreas area_info(areas_);
  ScreenProgress progress(status);
  ListWriter writer(RunListSettings(config_, bulletin_, bbs_, command_line_), area_info, progress, clock,
                    ListOutputs{config_.writeAsciiList ? &ascii_list_ : nullptr, config_.asciiListPath,
                                config_.writeColourList ? &colour_list_ : nullptr, bulletin_.colourListPath});
  Session session{clock, screen, keyboard, log, engine, db, status, writer};
  ScanEnd end = ScanEnd::kListWriteFailed;
  if (writer.WriteListHeader()) {
    // A signal during the start-up ends the run before the first record.
    end = clock.stop_requested() ? ScanEnd::kAborted : Scan(session);
  }
  return Finish(session, end);
}

ScanEnd Run::Scan(Session& s) {
  FileScan scan(s.db, areas_, s.writer, s.status, hooks_.stop_requested);
  ScanEnd end = ScanEnd::kEnded;
  switch (command_line_.scanMode) {
    case ScanMode::kArea:
      end = scan.AreaScan();
      break;
    case ScanMode::kGlobal:
      end = scan.GlobalScan(state_.recordCount);
      break;
    case ScanMode::kRecent:
      end = scan.RecentScan(state_.cutoffDay, TodayDayNumber(s.clock));
      break;
  }
  state_.recordsScanned = scan.records_scanned();
  state_.sizeInKilobytes = scan.size_in_kilobytes();
  return end;
}

int Run::Finish(Session& s, ScanEnd end) {
  state_.scanEnd = end;
  // A signal ends the run as an abort, whatever else ended the scan.
  const bool stopped = s.clock.stop_requested();
  state_.abortFlag = end != ScanEnd::kEnded || stopped;
  s.status.closeCurrentListWindow();

  // A database error ended the scan (the end of the key and a search that
  // found nothing are the normal ends). After a signal the lock retries are
  // cut short, so a lock conflict then is no fault of the database.
  const int16_t code = s.engine.EngineError();
  if (code != 0 && code != isam_error::kEndOfKey && code != isam_error::kNoKeyAtOrAfter &&
      !(stopped && ErrorCategoryOf(code) == 2)) {
    state_.databaseError = code;
    ClearForMessage(s.screen);
    Message(s.screen, "     File Database Error # " + std::to_string(code) + " has been detected !!!");
    Message(s.screen, "     Please Contact the Author to get more Information.");
    if (!s.screen.headless()) s.clock.SleepMs(kDatabaseErrorWaitMs);
    state_.abortFlag = true;
  }
  // A list that could not be written: the run says which and why and ends
  // without footers, archive or freshening.
  if (end == ScanEnd::kListWriteFailed) {
    ClearForMessage(s.screen);
    Message(s.screen, s.writer.FailureMessage());
    if (!s.screen.headless()) s.clock.SleepMs(kFileErrorWaitMs);
  }
  // Totals, footers (or "@PAUSE@"), and both lists closed.
  if (!s.writer.WriteListEnd(state_.abortFlag) && end != ScanEnd::kListWriteFailed) {
    ClearForMessage(s.screen);
    Message(s.screen, s.writer.FailureMessage());
    if (!s.screen.headless()) s.clock.SleepMs(kFileErrorWaitMs);
    state_.abortFlag = true;
  }
  state_.elapsed = s.status.elapsed();
  state_.listedFileCount = s.writer.listed_file_count();
  state_.listedByteTotal = s.writer.listed_byte_total();
  s.status.closeBuilderWindow();

  if (config_.writeColourList && !config_.writeAsciiList) ShowTimeStatistics(s);
  // A signal that came after the scan still leaves the archive as it was.
  if (s.clock.stop_requested()) state_.abortFlag = true;
  if (!state_.abortFlag && config_.writeAsciiList) {
    ArchiveSettings archive;
    archive.archiveEnabled = config_.archiveEnabled;
    archive.archiverCommand = config_.archiverCommand;
    archive.archivePath = config_.archivePath;
    archive.asciiListPath = config_.asciiListPath;
    archive.archiverTail = config_.archiverTail;
    archive.eraseListAfterArchive = config_.eraseListAfterArchive;
    ArchiveList(archive, s.screen, hooks_.archiver_output);
    state_.archived = config_.archiveEnabled;
    // A signal that stopped the archiver leaves no archive to freshen.
    if (!s.clock.stop_requested()) FreshenArchivedList(s);
  }

  s.status.closeBackground();
  s.screen.Clear();
  // The database is closed whatever has happened: its lock retries are
  // waited out even after a signal.
  s.clock.set_interruptible(false);
  s.db.CloseFileDatabase();
  s.engine.EngineDone();
  s.screen.RestoreCursor();
  // An error log that could not be written ends the run with its error.
  return s.log.failure() != 0 ? s.log.failure() : kExitOk;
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
  FreshenArchive(settings, Figures(s), [this](int area) { return areas_.AreaDirectory(area); }, s.db, s.screen,
                 s.clock, [&](std::string_view line) { Message(s.screen, line); });
}

RunFigures Run::Figures(Session& s) const {
  RunFigures figures;
  figures.listed_files = s.writer.listed_file_count();
  figures.record_count = state_.recordCount;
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

void Run::CloseLists() {
  if (ascii_list_.is_open()) ascii_list_.Close();
  if (colour_list_.is_open()) colour_list_.Close();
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
  return IsRunInputName(name, command_line_.configName, config_, bbs_);
}

void Run::ReadingPause(int64_t ms) {
  if (!headless_) clock_.SleepMs(ms);
}

}  // namespace zantoria
