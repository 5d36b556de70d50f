// The signals that end the host: SIGTERM, SIGHUP, SIGINT and SIGPIPE (a
// write to a closed standard output; the write fails). Their handler
// only records the signal; the host checks stopRequested() between lines
// and frames and then ends as a normal exit does (settings saved), with the
// status 128 + the signal's number.
//
// At the interactive prompt SIGINT (Ctrl-C) only drops the line being typed:
// while atPrompt(true) is set it is recorded as an interrupt instead.
#pragma once

namespace ostrevin_host {

/// Installs the handlers (once), and ignores SIGXFSZ, so that a write over
/// the file-size limit fails with EFBIG instead of ending the process. Blocking reads return early when a signal
/// comes (no automatic restart), so that the host sees it at once.
void installStopSignals();
/// True once an ending signal came.
bool stopRequested();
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
