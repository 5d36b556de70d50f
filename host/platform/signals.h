// The signals that end the host: SIGTERM, SIGHUP, SIGINT and SIGPIPE (a
// write to a closed standard output; the write fails). Their handler
// only records the signal; the host checks stopRequested() between lines
// and frames and then ends as a normal exit does (settings saved), with the
// status 128 + the signal's number.
//
// At the interactive prompt SIGINT (Ctrl-C) only drops the line being typed:
// while atPrompt(true) is set it is recorded as an interrupt instead.
//
// A plugin call that never returns would make the host deaf, as the host
// checks only between lines. So, on POSIX, once SIGTERM, SIGINT or SIGHUP
// came (watchPluginCalls), the host waits for each plugin call that runs
// from then until the end, ticking four times a second (SIGALRM, with
// SA_RESTART, so that a tick interrupts no wait of the host's). A call
// that still runs a quarter of a second after the signal (or after its own
// start, for one that began later, such as an onUnload on the way to the
// end) is named in a note on standard error ("note: the host waits for
// PLUGIN's CALL to return; a second signal, or 3 seconds, ends it"); a
// second ending signal while plugin code runs, or the call still running 3
// seconds after that start, ends the process at once with the first
// signal's own default action (status 128 + its number, the settings as
// they are on disk). A call that returns in time lets the host end as
// above. One that returns at once is no wait: the quarter of a second
// keeps the note from naming every short call that a signal happens to
// come in.
#pragma once

#include "crash_handler.h"  // RunningCallNamer

#include <cstdint>

namespace ostrevin_host {

/// What the ending signals' handler reads of the plugin calls, in the
/// handler: each function must be async-signal-safe.
struct PluginCalls {
    RunningCallNamer describe = nullptr;  ///< the innermost running call
    int (*depth)() = nullptr;             ///< how many run (0: only the host's code)
    /// A number that changes at each outermost call's start.
    std::uint64_t (*serial)() = nullptr;
};

/// Hands the ending signals' handler the plugin calls, so that a hung
/// call does not make the host deaf (above). Call it on the main thread
/// before installStopSignals; without it a signal is only recorded.
/// Windows: kept, but unused (a signal there is only recorded).
void watchPluginCalls(const PluginCalls& calls);

/// Installs the handlers (once), and ignores SIGXFSZ, so that a write over
/// the file-size limit fails with EFBIG instead of ending the process. Blocking reads return early when a signal
/// comes (no automatic restart), so that the host sees it at once.
void installStopSignals();
/// True once an ending signal came.
bool stopRequested();
/// A descriptor that becomes readable, for good, once an ending signal
/// came (POSIX; -1 on Windows, or before installStopSignals): a thread
/// that waits on its own things (a check's child) waits on this too, since
/// the signal interrupts only one thread's wait.
int stopWakeDescriptor();
/// That signal's number, or 0.
int stopSignal();
/// The exit status for it: 128 + its number (143, 129, 130, 141).
int stopStatus();
/// True where the host has SIGPIPE, so that a write to a closed standard
/// output ends it with 141; false on Windows, which has no such signal.
bool hasBrokenPipeSignal();
/// Marks the host as waiting at its interactive prompt, or not.
void setAtPrompt(bool waiting);
/// True, once, when SIGINT came while waiting at the prompt.
bool takeInterrupt();

} // namespace ostrevin_host
