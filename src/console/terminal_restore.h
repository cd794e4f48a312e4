// Giving the terminal back as it was found, on every way out of the program.
//
// The terminal screen and the terminal keyboard change the terminal's modes
// while they hold it. Each registers here what undoes its change; the undo
// runs when its owner closes, at exit(), and on the fatal signals SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGABRT, for which this file installs
// handlers that restore the terminal and then let the signal end the program
// as it would have. Only signals nobody handled before the console took the
// terminal get such a handler; a program with handlers of its own calls
// RestoreTerminal() from them.
#ifndef ZANTORIA_CONSOLE_TERMINAL_RESTORE_H_
#define ZANTORIA_CONSOLE_TERMINAL_RESTORE_H_

#include <signal.h>

namespace zantoria {

// Undoes whatever the console has changed on the terminal (screen modes,
// keyboard modes), if anything. Safe to call more than once and from a
// signal handler that ends the program.
void RestoreTerminal();

namespace terminal_restore {

// Who holds the terminal.
enum Holder { kScreen = 0, kKeyboard = 1 };

// An undo must be callable from a signal handler that ends the program.
using Undo = void (*)();

inline constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
inline constexpr int kFatalSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);

// The dispositions of the fatal signals at one moment.
struct SignalDispositions {
  struct sigaction actions[kFatalSignalCount];
};

// The dispositions now; taken before anything (such as the terminal
// library) installs handlers of its own.
SignalDispositions CurrentDispositions();

// Registers `undo` for `holder`. `before` tells which fatal signals had no
// handler before the holder took the terminal.
void Arm(Holder holder, Undo undo, const SignalDispositions& before);

// Forgets the undo of `holder` (its owner has restored the terminal itself)
// and, when nobody holds the terminal any more, puts back the signal
// dispositions found when the first holder armed.
void Disarm(Holder holder);

}  // namespace terminal_restore
}  // namespace zantoria

#endif  // ZANTORIA_CONSOLE_TERMINAL_RESTORE_H_
