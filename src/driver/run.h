// One run of the list generator, from the command line to the exit code.
//
// Start() checks the command line, reads the configuration (list
// configuration, MakeWild.Dat, the bulletin configuration), creates the
// lists and loads the area names; then it starts the engine, opens the file
// database, draws the status screen, writes the list headers and scans the
// database in the chosen mode. Every run that got that far ends through one
// finish routine: database error report, list ends and footers, time
// statistics, archiving and freshening (only after a complete run), the
// database closed, the engine stopped and the terminal given back.
//
// Messages go to the MessageSink (and, while a terminal shows the status
// screen, to the screen); the waits that only give a person time to read a
// message go through the Clock and are skipped when nobody sees the screen.
//
// The lists are written under temporary names and take the place of the
// previous lists only at the end of a finished run or of one the operator
// stopped with Esc, Esc; any other end leaves the previous lists as they
// were. The exit code tells which end it was (driver/exit_codes.h). Once the
// terminal is given back, the run writes its notes for Linux users to the
// sink: warnings, one line saying why on a non-zero exit, and, when headless,
// a summary line. docs/run.md describes them.
#ifndef ZANTORIA_DRIVER_RUN_H_
#define ZANTORIA_DRIVER_RUN_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/status_screen.h"
#include "console/time_statistics.h"
#include "driver/area_table.h"
#include "driver/bbs_config.h"
#include "driver/bulletin_config.h"
#include "driver/command_line.h"
#include "driver/exit_codes.h"
#include "driver/file_scan.h"
#include "driver/list_config.h"
#include "driver/message_sink.h"
#include "driver/outcome.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/text_file.h"

namespace zantoria {

// What a run knows of itself: the scan mode's cutoff day from the start, the
// rest (counts, how the scan ended, the elapsed time) once it has ended; the
// list writers keep the counters while the scan runs.
struct RunState {
  int32_t record_count = 0;            // records in the database (global scan's bar)
  int32_t records_scanned = 0;         // global scan: records read so far
  int32_t listed_file_count = 0;       // files listed in the run
  double listed_byte_total = 0;        // sum of the sizes of the listed files
  int32_t size_in_kilobytes = 0;       // size of the current record div 1024
  uint16_t cutoff_day = 0;             // recent-uploads scan: lowest upload day listed
  bool abort_flag = false;             // suppresses footers, archiving, freshening
  ScanEnd scan_end = ScanEnd::kEnded;  // how the scan ended
  int16_t database_error = 0;          // the engine's error reported by the finish routine
  bool archived = false;               // the archiver was called
  bool archive_made = false;           // ... and made the archived list
  bool freshened = false;              // the archived list's record was freshened
  // The lists took the place of the previous ones; their sizes then (-1:
  // not written, or the previous list was left as it was).
  bool lists_replaced = false;
  int64_t ascii_list_bytes = -1;
  int64_t colour_list_bytes = -1;
  Elapsed elapsed;  // real time from the screen's start to the end
};

// What a run uses of the world besides its arguments, its messages and its
// clock. The program sets the console and the stop request; tests replace
// the parts they look at.
struct RunHooks {
  // Opens the console once the lists exist. Empty: a headless console with
  // no keyboard whose message lines go nowhere.
  std::function<Console()> open_console;
  // The number of the signal that asked the run to end, 0 while none has:
  // the scan then stops as after Esc, Esc, and the run ends with 128 + the
  // number. Empty: never.
  std::function<int()> stop_signal;
  // The engine's file layer; null: the real one.
  FileIo* file_io = nullptr;
  // Where the archiver's output is echoed when nobody sees the screen;
  // null: nowhere.
  std::FILE* archiver_output = nullptr;
  // The file layer the lists are written through; null: the system calls.
  FileIo* list_io = nullptr;
};

// True when DOS names `a` and `b` are one existing file.
bool SameFile(std::string_view a, std::string_view b);

// True when `name` is an existing file that a run with the configuration
// file `config_name` and these settings reads or the BBS keeps: the list
// configuration, MakeWild.Dat, FileArea.Dat, the bulletin configuration,
// the activity log, the database files. A list never replaces one of them.
bool IsRunInputName(std::string_view name, std::string_view config_name, const ListConfig& config,
                    const BbsConfig& bbs);

class Run {
 public:
  // The messages wait this long after an output file cannot be created.
  static constexpr int64_t kFileErrorWaitMs = 5000;
  // ... and this long after a database error.
  static constexpr int64_t kDatabaseErrorWaitMs = 20000;
  // The longest a run waits for another run to finish putting its lists
  // into the same folder (archiving and freshening included).
  static constexpr int64_t kFinishWaitMs = 300000;

  // `args` are the arguments after the program name. `headless` skips the
  // waits that exist only for reading the screen, until the console is
  // open (then the console's screen tells).
  Run(std::vector<std::string> args, MessageSink& sink, Clock& clock, bool headless, RunHooks hooks = {});
  ~Run();

  // Runs the run, then writes its notes; the exit code.
  int Start();

  const CommandLine& command_line() const { return command_line_; }
  const ListConfig& config() const { return config_; }
  const BbsConfig& bbs() const { return bbs_; }
  const AreaTable& areas() const { return areas_; }
  const BulletinConfig& bulletin() const { return bulletin_; }
  const RunState& state() const { return state_; }

 private:
  // The run up to its exit code, without the notes.
  int Steps();

  // Steps of the start-up, in order. Each returns a stop when the run ends
  // there.
  Outcome CheckCommandLine();
  void Prepare();
  Outcome ReadConfiguration();
  Outcome CreateLists();
  void LoadAreas();

  // Engine, database, status screen, list headers, the scan, the finish
  // routine. The exit code.
  int ScanDatabase();

  // The objects of a run between the engine start and the exit.
  struct Session;

  // The scan of the chosen mode, after the list headers.
  ScanEnd Scan(Session& s);

  // The finish routine: every run that has opened the database ends here.
  int Finish(Session& s, ScanEnd end);

  // Archiving and freshening, after a run whose ASCII list is complete and
  // in place. A failed archiver leaves the record alone.
  void ArchiveAndFreshen(Session& s);

  // The freshener's place in the finish routine, after archiving (it shows
  // the time statistics instead when freshening is off).
  void FreshenArchivedList(Session& s);

  // The time statistics window (and activity log lines).
  void ShowTimeStatistics(Session& s);
  // The run's figures for the statistics.
  RunFigures Figures(Session& s) const;

  // Puts the closed lists in place of the previous ones; false (and the
  // failure noted) when one could not be.
  bool ReplaceLists();
  // Removes the lists' temporary files: the previous lists stay.
  // A list of the previous run is on disk (the ASCII or the colour list).
  bool PreviousListExists() const;
  void DiscardLists();

  // Notes the first failure of the run: its exit code and why, as the
  // reason line says it (without "zantoria: ").
  void Fail(int exit_code, std::string reason);
  // Notes a line for Linux users (without "zantoria: ").
  void Note(std::string text);
  // The exit code, by precedence: an ERROR.LOG failure, then a signal, then
  // the first failure; and its reason line.
  int ExitCode();
  // The summary line (without "zantoria: ").
  std::string Summary() const;
  // "; the lists were left as they were" when the lists were being written
  // but not put in place, else "".
  std::string ListsLeftClause() const;

  // A message line once the console is open: on the screen when a
  // terminal shows it, otherwise to the message sink.
  void ClearForMessage(Screen& screen);
  void Message(Screen& screen, std::string_view cp437);

  // What to look at after the configuration error the reader's line
  // `said` stands for: the drive variable that is not set, or the current
  // folder a name without a drive was looked for in. Empty when neither.
  std::string ConfigurationHint(const std::string& said) const;

  // True when `name` is an existing file that the run reads or the BBS
  // keeps: the list configuration, MakeWild.Dat, FileArea.Dat, the
  // bulletin configuration, the activity log, the database files.
  bool NamesRunInput(std::string_view name) const;

  // Waits `ms` milliseconds unless the run is headless.
  void ReadingPause(int64_t ms);

  // The signal that asked the run to end, 0 when none.
  int StopSignal() const { return hooks_.stop_signal ? hooks_.stop_signal() : 0; }
  std::function<bool()> StopRequest() const;

  // Passes lines on to the run's sink and keeps the last one, so that the
  // reason line of a configuration error can repeat it.
  class RememberingSink : public MessageSink {
   public:
    explicit RememberingSink(MessageSink& inner) : inner_(inner) {}
    void Line(std::string_view cp437) override {
      previous_ = std::move(last_);
      last_.assign(cp437);
      inner_.Line(cp437);
    }
    void ClearScreen() override { inner_.ClearScreen(); }
    void Note(std::string_view cp437) override { inner_.Note(cp437); }
    const std::string& last() const { return last_; }
    const std::string& previous() const { return previous_; }

   private:
    MessageSink& inner_;
    std::string last_;
    std::string previous_;
  };

  // A hint shown after the reason of a non-zero exit.
  std::string hint_;
  std::vector<std::string> args_;
  RememberingSink sink_;
  Clock& clock_;
  bool headless_;
  RunHooks hooks_;

  CommandLine command_line_;
  ListConfig config_;
  BbsConfig bbs_;
  AreaTable areas_;
  BulletinConfig bulletin_;
  RunState state_;
  TextWriter ascii_list_;
  TextWriter colour_list_;

  bool past_command_line_ = false;  // the run got past its command line
  bool lists_written_ = false;      // the list headers were (being) written
  int log_failure_ = 0;             // ERROR.LOG could not be written: its DOS error
  int failure_code_ = 0;            // the first failure's exit code (0: none)
  std::string failure_reason_;
  std::vector<std::string> notes_;  // warnings, kept until the terminal is free
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_RUN_H_
