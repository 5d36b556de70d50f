// How the program runs its console lines: the SCRIPTs and -c lines, then
// standard input (at a terminal, the prompt); or all of it in the window.
#pragma once

#include "options.h"

#include <string>

namespace ostrevin_host {

class Host;
class Overlay;

/// How the lines went.
struct RunOutcome {
    bool ok = true;         ///< every line succeeded
    bool prompted = false;  ///< a person typed at the prompt
};

/// Runs the lines as `options` ask: with --window, in the window; else the
/// SCRIPTs and -c lines, and with none of them the lines of standard
/// input. `historyPath` keeps the lines typed at the prompt or in the
/// window. False, with the reason, when the window cannot open (nothing ran
/// then).
bool runLines(Host& host, Overlay& overlay, const Options& options, const std::string& historyPath,
              RunOutcome* outcome, std::string* error);

} // namespace ostrevin_host
