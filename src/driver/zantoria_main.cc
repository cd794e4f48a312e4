// Entry point of the zantoria program: one run on the real console and
// clock. SIGINT, SIGTERM and SIGHUP end the run through its finish routine.
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/message_sink.h"
#include "driver/run.h"
#include "driver/stop_signals.h"
#include "platform/clock.h"
#include "platform/console_out.h"

int main(int argc, char** argv) {
  // Before the console takes the terminal, so that these signals are the
  // run's to handle.
  zantoria::InstallStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  zantoria::ConsoleSink sink;
  zantoria::RunHooks hooks;
  hooks.open_console = [] { return zantoria::Console::Open(); };
  hooks.stop_signal = [] { return zantoria::StopSignal(); };
  hooks.archiver_output = stdout;
  zantoria::Run run(std::move(args), sink, zantoria::DefaultClock(), !zantoria::StdoutIsTerminal(),
                    std::move(hooks));
  return run.Start();
}
