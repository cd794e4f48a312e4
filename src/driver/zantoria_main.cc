// Entry point of the zantoria program: one run on the real console and
// clock.
#include <string>
#include <vector>

#include "driver/message_sink.h"
#include "driver/run.h"
#include "platform/clock.h"
#include "platform/console_out.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zantoria::ConsoleSink sink;
  zantoria::Run run(std::move(args), sink, zantoria::DefaultClock(), !zantoria::StdoutIsTerminal());
  return run.Start();
}
