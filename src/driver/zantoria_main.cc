// Entry point of the zantoria program: --help, --version and --check, or
// one run on the real console and clock. SIGINT, SIGTERM and SIGHUP end the
// run through its finish routine.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/config_check.h"
#include "driver/exit_codes.h"
#include "driver/message_sink.h"
#include "driver/program_options.h"
#include "driver/run.h"
#include "driver/stop_signals.h"
#include "platform/clock.h"
#include "platform/console_out.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  const zantoria::ProgramOptions options =
      zantoria::ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (std::optional<int> code = zantoria::AnswerOptions(options, std::cout, std::cerr)) return *code;
  zantoria::ConsoleSink console_sink;
  zantoria::QuietSink quiet_sink(console_sink);
  zantoria::MessageSink& sink = options.quiet ? static_cast<zantoria::MessageSink&>(quiet_sink) : console_sink;
  if (options.action == zantoria::ProgramOptions::Action::kCheck) {
    // Quiet: the report left out, the hints and the exit code stay.
    std::ostream nowhere(nullptr);
    return zantoria::CheckConfiguration(options.arguments, sink, options.quiet ? nowhere : std::cout, std::cerr,
                                        zantoria::DefaultClock());
  }

  // Before the console takes the terminal, so that these signals are the
  // run's to handle.
  zantoria::InstallStopSignals();
  zantoria::RunHooks hooks;
  hooks.open_console = [] { return zantoria::Console::Open(); };
  hooks.stop_signal = [] { return zantoria::StopSignal(); };
  hooks.archiver_output = options.quiet ? nullptr : stdout;
  zantoria::Run run(options.arguments, sink, zantoria::DefaultClock(), !zantoria::StdoutIsTerminal(),
                    std::move(hooks));
  const int code = run.Start();
  const std::string& config_name = run.command_line().config_name;
  if (code == zantoria::kExitCommandLine && !config_name.empty() && !zantoria::FileExists(config_name)) {
    std::cerr << "zantoria: hint: " << zantoria::MissingFileHint(config_name, "the list configuration") << "\n";
  }
  return code;
}
