#include "driver/run.h"

#include <sys/stat.h>

#include "driver/archiver_command.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/today.h"

namespace zantoria {
namespace {

// True when DOS names `a` and `b` are one existing file.
bool SameFile(std::string_view a, std::string_view b) {
  std::optional<std::string> pa = DosPath::Resolve(a);
  std::optional<std::string> pb = DosPath::Resolve(b);
  struct stat sa;
  struct stat sb;
  return pa && pb && stat(pa->c_str(), &sa) == 0 && stat(pb->c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

Run::Run(std::vector<std::string> args, MessageSink& sink, Clock& clock, bool headless)
    : args_(std::move(args)), sink_(sink), clock_(clock), headless_(headless) {}

int Run::Start() {
  // Start-up, in order: command line and scan mode, presets, configuration,
  // archiver command line, the lists, the area names.
  Outcome outcome = CheckCommandLine();
  if (!outcome.ok()) return outcome.exit_code();
  Prepare();
  outcome = ReadConfiguration();
  if (!outcome.ok()) return outcome.exit_code();
  archiver_command_line_ = BuildArchiverCommandLine(config_);
  outcome = CreateLists();
  if (!outcome.ok()) return outcome.exit_code();
  LoadAreas();
  // The engine, the database, the status screen and the scan of the chosen
  // mode come between the area names and the finish.
  return Finish();
}

Outcome Run::CheckCommandLine() {
  command_line_ = ParseCommandLine(args_);
  if (command_line_.configName.empty()) {
    sink_.ClearScreen();
    sink_.Line("You must have the Config. Filename on the command Line!");
    sink_.Line("Example :  Zantoria Files.cfg");
    return Outcome::Stop(kExitNoConfigFile);
  }
  if (!FileExists(command_line_.configName)) {
    sink_.ClearScreen();
    sink_.Line(command_line_.configName + " was not found");
    return Outcome::Stop(kExitNoConfigFile);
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

int Run::Finish() {
  if (ascii_list_.is_open()) ascii_list_.Close();
  if (colour_list_.is_open()) colour_list_.Close();
  return kExitOk;
}

bool Run::NamesRunInput(std::string_view name) const {
  std::vector<std::string> inputs = {command_line_.configName, BbsConfigName(config_.bbsDir),
                                     FileAreaName(config_.bbsDir)};
  if (config_.writeColourList) inputs.push_back(config_.bulletinConfigPath);
  if (config_.activityLog) inputs.push_back(config_.activityLogPath);
  std::string database = bbs_.DatabaseBaseName();
  for (const char* extension : {".DAT", ".IX", ".DIA"}) inputs.push_back(database + extension);
  for (const std::string& input : inputs) {
    if (SameFile(name, input)) return true;
  }
  return false;
}

void Run::ReadingPause(int64_t ms) {
  if (!headless_) clock_.SleepMs(ms);
}

}  // namespace zantoria
