#include "driver/stop_signals.h"

#include <signal.h>

namespace zantoria {
namespace {

// A signal handler can only reach state through a static of this type.
volatile sig_atomic_t g_stop_signal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = sizeof(kStopSignals) / sizeof(kStopSignals[0]);

bool g_installed = false;

extern "C" void NoteStopSignal(int signal_number) { g_stop_signal = signal_number; }

}  // namespace

void InstallStopSignals() {
  if (g_installed) return;
  struct sigaction action = {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in a system call returns early, so the run sees
  // the signal promptly.
  action.sa_flags = 0;
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &action, nullptr);
  g_installed = true;
}

bool StopRequested() { return g_stop_signal != 0; }

int StopSignal() { return g_stop_signal; }

}  // namespace zantoria
