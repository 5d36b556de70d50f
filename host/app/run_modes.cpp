/*
 * Chooses where console lines come from and runs them. With --window, runLines hands everything to
 * the window. Otherwise it runs the SCRIPTs and -c lines, and only when none were given does it
 * read standard input: through the prompt at a terminal, or through a plain line reader otherwise.
 * Each source goes on after a failed line and folds every failure into one ok result.
 */
#include "run_modes.h"

#include "host.h"
#include "line_reader.h"
#include "prompt.h"
#include "terminal.h"
#ifdef OSTREVIN_HAVE_WINDOW
#include "sdl_window.h"
#endif

#include <cstring>

namespace ostrevin_host {

namespace {

// A person at a terminal: the prompt, until they leave it.
bool runPrompt(Console& console, const std::string& historyPath)
{
    bool ok = true;
    Prompt prompt([&console](const std::string& before) { return console.completions(before); },
                  [&console](const std::string& message) { console.error(message); }, historyPath);
    std::string line;
    while (!console.stopping() && prompt.read(&line) == Prompt::Line) ok = console.runLine(line) && ok;
    std::string error;
    if (!prompt.saveHistory(&error)) {
        console.error("the history is not kept: " + error);
        ok = false;
    }
    return ok;
}

// Piped lines: read plainly, with the same bound on a line.
bool runStandardInput(Console& console)
{
    bool ok = true;
    LineReader reader(0);
    std::string line;
    while (!console.stopping()) {
        const LineReader::Status got = reader.next(&line);
        if (got == LineReader::Line) {
            ok = console.runLine(line) && ok;
        } else if (got == LineReader::TooLong) {
            ok = console.error("line " + std::to_string(reader.lineNumber()) +
                               " of standard input is longer than 1 MiB; it is skipped");
        } else {
            // End of input and a read failure both end the loop; only the failure is reported,
            // with the system's reason.
            if (got == LineReader::Failed)
                ok = console.error(std::string("cannot read standard input: ") + std::strerror(reader.errorNumber()));
            break;
        }
    }
    return ok;
}

// The window opens first and runs the scripts and -c lines, so that its
// console window shows them; without one nothing runs.
bool runInWindow(Host& host, Overlay& overlay, const Options& options, const std::string& historyPath, bool* ok,
                 std::string* error)
{
#ifdef OSTREVIN_HAVE_WINDOW
    return runWindow(overlay, host, options.scripts, options.lines, historyPath, ok, error);
#else
    (void)host, (void)overlay, (void)options, (void)historyPath, (void)ok;
    *error = "this build of the host has no window (--window)";
    return false;
#endif
}

} // namespace

bool runLines(Host& host, Overlay& overlay, const Options& options, const std::string& historyPath,
              RunOutcome* outcome, std::string* error)
{
    Console& console = host.console;
    if (options.window) return runInWindow(host, overlay, options, historyPath, &outcome->ok, error);
    outcome->ok = console.runScriptsAndLines(options.scripts, options.lines);
    // Once scripts or -c lines are given, standard input is not read, so `ostrevin-host -c LINE`
    // ends after LINE without waiting for input.
    if (console.stopping() || !options.scripts.empty() || !options.lines.empty()) return true;
    if (interactiveTerminal()) {
        // prompted lets saveSettings tell a person at the prompt where the settings went.
        outcome->prompted = true;
        outcome->ok = runPrompt(console, historyPath) && outcome->ok;
    } else {
        outcome->ok = runStandardInput(console) && outcome->ok;
    }
    return true;
}

} // namespace ostrevin_host
