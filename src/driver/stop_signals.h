// SIGINT, SIGTERM and SIGHUP ask a run to end: the scan stops at the next
// record (or wait) as after Esc, Esc, and the finish routine closes the
// database and the engine and gives the terminal back. Unlike Esc, Esc the
// previous lists stay, and the run ends with 128 + the signal's number.
//
// The handlers only note the signal; the run looks at StopRequested() once
// per record and while it waits. They are installed before the console takes
// the terminal, so that the console leaves these signals to the run.
#ifndef ZANTORIA_DRIVER_STOP_SIGNALS_H_
#define ZANTORIA_DRIVER_STOP_SIGNALS_H_

namespace zantoria {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP for the rest of the
// process. Installing twice does nothing more.
void InstallStopSignals();

// True once one of the signals has arrived.
bool StopRequested();

// The signal that asked the run to end; 0 when none has.
int StopSignal();

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_STOP_SIGNALS_H_
