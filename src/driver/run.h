// One run of the list generator, from the command line to the exit code.
//
// Start() checks the command line, reads the configuration (list
// configuration, MakeWild.Dat, the bulletin configuration), builds the
// archiver command line, creates the lists and loads the area names. The
// database, the scans and the finish routine follow these steps; until they
// exist a run ends by closing the lists it created, with exit code 0.
//
// Messages go to the MessageSink; the waits that only give a person time to
// read a message go through the Clock and are skipped in a headless run
// (standard output not a terminal).
#ifndef ZANTORIA_DRIVER_RUN_H_
#define ZANTORIA_DRIVER_RUN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/area_table.h"
#include "driver/bbs_config.h"
#include "driver/bulletin_config.h"
#include "driver/command_line.h"
#include "driver/list_config.h"
#include "driver/message_sink.h"
#include "driver/outcome.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace zantoria {

// Exit codes of a run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoConfigFile = 1;  // first argument missing or no such file

// The state one run keeps from start to exit.
struct RunState {
  int32_t recordCount = 0;      // records in the database (global scan's bar)
  int32_t recordsScanned = 0;   // global scan: records read so far
  int32_t listedFileCount = 0;  // files listed in the run
  double listedByteTotal = 0;   // sum of the sizes of the listed files
  int32_t writtenFileCount = 0; // files written since the rate was last shown
  std::optional<int> previousArea;  // the area whose break was written last
  int32_t sizeInKilobytes = 0;  // size of the current record div 1024
  uint16_t cutoffDay = 0;       // recent-uploads scan: lowest upload day listed
  bool abortFlag = false;       // suppresses footers, archiving, freshening
  int32_t startTime = 0;        // seconds since midnight
  int32_t endTime = 0;
};

class Run {
 public:
  // The messages wait this long after an output file cannot be created.
  static constexpr int64_t kFileErrorWaitMs = 5000;

  // `args` are the arguments after the program name. `headless` skips the
  // waits that exist only for reading the screen.
  Run(std::vector<std::string> args, MessageSink& sink, Clock& clock, bool headless);

  // Runs the run; the exit code.
  int Start();

  const CommandLine& command_line() const { return command_line_; }
  const ListConfig& config() const { return config_; }
  const BbsConfig& bbs() const { return bbs_; }
  const AreaTable& areas() const { return areas_; }
  const BulletinConfig& bulletin() const { return bulletin_; }
  const std::string& archiver_command_line() const { return archiver_command_line_; }
  const RunState& state() const { return state_; }

 private:
  // Steps of the start-up, in order. Each returns a stop when the run ends
  // there.
  Outcome CheckCommandLine();
  void Prepare();
  Outcome ReadConfiguration();
  Outcome CreateLists();
  void LoadAreas();

  // Ends the run: closes the lists that were created.
  int Finish();

  // True when `name` is an existing file that the run reads or the BBS
  // keeps: the list configuration, MakeWild.Dat, FileArea.Dat, the
  // bulletin configuration, the activity log, the database files.
  bool NamesRunInput(std::string_view name) const;

  // Waits `ms` milliseconds unless the run is headless.
  void ReadingPause(int64_t ms);

  std::vector<std::string> args_;
  MessageSink& sink_;
  Clock& clock_;
  bool headless_;

  CommandLine command_line_;
  ListConfig config_;
  BbsConfig bbs_;
  AreaTable areas_;
  BulletinConfig bulletin_;
  std::string archiver_command_line_;
  RunState state_;
  TextWriter ascii_list_;
  TextWriter colour_list_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_RUN_H_
