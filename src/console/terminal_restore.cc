/*
 * Holds one undo function per terminal holder and runs whichever are set at exit() or on a fatal
 * signal. Arm stores an undo and, if no handlers are in place, installs them; Disarm clears it
 * and, once both slots are empty, puts the earlier dispositions back. RestoreTerminal empties each
 * slot as it goes, so later calls find nothing to do.
 */
#include "console/terminal_restore.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zantoria {
namespace terminal_restore {
namespace {

// Signal handlers and exit() can reach the terminal's holders only through
// process-wide state; the terminal is one per process anyway.
std::atomic<Undo> g_undo[2] = {nullptr, nullptr};
bool g_handlers_installed = false;
bool g_handler_of[kFatalSignalCount] = {};
SignalDispositions g_before;

extern "C" void RestoreOnExit() { RestoreTerminal(); }

extern "C" void RestoreOnSignal(int sig) {
  RestoreTerminal();
  // Die of the same signal, as if nobody had caught it.
  signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs, so this one takes effect on return.
  raise(sig);
}

// Ignored signals (SIG_IGN) count as handled, so Arm leaves them ignored.
bool Unhandled(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

}  // namespace

SignalDispositions CurrentDispositions() {
  SignalDispositions d;
  for (int i = 0; i < kFatalSignalCount; ++i) sigaction(kFatalSignals[i], nullptr, &d.actions[i]);
  return d;
}

void Arm(Holder holder, Undo undo, const SignalDispositions& before) {
  static bool at_exit_registered = false;
  // A failed registration leaves the flag false, and the next Arm tries again.
  if (!at_exit_registered) at_exit_registered = std::atexit(RestoreOnExit) == 0;
  g_undo[holder] = undo;
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  // A second holder's `before` is not used while handlers are installed.
  g_before = before;
  for (int i = 0; i < kFatalSignalCount; ++i) {
    g_handler_of[i] = Unhandled(before.actions[i]);
    if (!g_handler_of[i]) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i], &action, nullptr);
  }
}

void Disarm(Holder holder) {
  g_undo[holder] = nullptr;
  if (!g_handlers_installed || g_undo[kScreen] != nullptr || g_undo[kKeyboard] != nullptr) return;
  for (int i = 0; i < kFatalSignalCount; ++i) {
    if (g_handler_of[i]) sigaction(kFatalSignals[i], &g_before.actions[i], nullptr);
    g_handler_of[i] = false;
  }
  g_handlers_installed = false;
}

}  // namespace terminal_restore

void RestoreTerminal() {
  using namespace terminal_restore;
  for (Holder holder : {kScreen, kKeyboard}) {
    // Taking and clearing in one atomic step keeps a signal during exit() from running the same
    // undo twice.
    Undo undo = g_undo[holder].exchange(nullptr);
    if (undo != nullptr) undo();
  }
}

}  // namespace zantoria
