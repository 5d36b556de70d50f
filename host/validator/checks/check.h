// What every check is made of, and the list of them: a check is a function
// of the module's path and the options that reports each step before it
// takes it, and says whether the module passed. Each group of checks has a
// file of its own in this folder; check_list.cpp puts them in their order.
// The program runs each one in a child process (runner.h); a test may run
// one in its own process (runCheck).
#pragma once

#include "validate_options.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrevin_host {
namespace validator {

/// A check's verdict.
struct CheckResult {
    enum Outcome { Passed, Failed, Skipped } outcome = Passed;
    std::string why;                    ///< one line: what failed, or why it was skipped
    std::vector<std::string> details;   ///< more lines (the console lines that reproduce a failure)
    /// What is likely a fault but fails no run (a hook on an event that the
    /// host never fires: the real game may): one line each.
    std::vector<std::string> warnings;
};

/// What a check is called, and what it makes sure of.
struct CheckInfo {
    const char* name;  ///< one word, as --only and --skip name it
    /// One line: what it makes sure of.
    const char* purpose;
};

typedef std::function<void(const std::string&)> StepFn;

/// What a check tells while it runs, each thing before it does it: the
/// step it takes (the watchdog reports the last one when the check dies),
/// and the console line that the fuzzer runs (which the parent runs again
/// when one of them crashed the child).
class Progress {
public:
    explicit Progress(StepFn step = StepFn(), StepFn consoleLine = StepFn())
        : step_(std::move(step)), consoleLine_(std::move(consoleLine))
    {
    }
    void operator()(const std::string& step) const
    {
        if (step_) step_(step);
    }
    void consoleLine(const std::string& line) const
    {
        if (consoleLine_) consoleLine_(line);
    }

private:
    StepFn step_, consoleLine_;
};

typedef CheckResult (*CheckFn)(const std::string& path, const ValidatorOptions& options, const Progress& step);

/// A check: what it is called, and the function that runs it.
struct Check {
    CheckInfo info;
    CheckFn run;
};

/// Every check, in the order they run.
const std::vector<Check>& checks();
/// The check of that name; nullptr when there is none.
const Check* findCheck(const std::string& name);

/// Runs the check `name` on the module at `path` in this process (a check
/// of no such name fails). `step` hears of every step it takes before it
/// takes it. The host's SDK state is left as it was found only when the
/// plugin behaves; the program runs each check in a process of its own.
CheckResult runCheck(const std::string& name, const std::string& path, const ValidatorOptions& options,
                     const StepFn& step);

// "cycle 3": where a step of a cycle is.
inline std::string cycleText(int cycle)
{
    return "cycle " + std::to_string(cycle);
}

inline CheckResult pass()
{
    return CheckResult();
}

inline CheckResult fail(const std::string& why, std::vector<std::string> details = {})
{
    CheckResult r;
    r.outcome = CheckResult::Failed;
    r.why = why;
    r.details = std::move(details);
    return r;
}

// module_checks.cpp: the module as it is, opened by itself.
/// Why the file at `path` is no plugin module at all (it does not load as a
/// module, or holds no exports record); "" when it is one, sound or not.
std::string notAPlugin(const std::string& path);
CheckResult checkExports(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkGetPlugin(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkDeleteMe(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkModuleUnloads(const std::string& path, const ValidatorOptions& options, const Progress& step);

// cycle_checks.cpp: load, use and unload cycles through the host.
CheckResult checkLoad(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkHandles(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkRegistrations(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkReallyUnloads(const std::string& path, const ValidatorOptions& options, const Progress& step);

// panel_checks.cpp: the settings window, and the behaviour after reloads.
CheckResult checkPanelStacks(const std::string& path, const ValidatorOptions& options, const Progress& step);
CheckResult checkReload(const std::string& path, const ValidatorOptions& options, const Progress& step);

// fuzz_check.cpp: the plugin's surface used at random.
/// A console line of one command with one argument fewer, each argument in
/// turn left out (none for a line without arguments): how a failing step
/// is reduced.
std::vector<std::string> fewerArguments(const std::string& line);
/// What a failing step may become, simplest first: fewerArguments, then the
/// line with one argument shortened (to its first character, or to its
/// first half), each argument in turn.
std::vector<std::string> simplerLines(const std::string& line);
/// A console line of several commands (joined by ';') as one line for each
/// command; any other line (one command, a comment, one that does not
/// read) as it is.
std::vector<std::string> separateCommands(const std::string& line);
CheckResult checkFuzz(const std::string& path, const ValidatorOptions& options, const Progress& step);

// locale_check.cpp: the same text under a decimal-comma locale.
CheckResult checkLocale(const std::string& path, const ValidatorOptions& options, const Progress& step);

} // namespace validator
} // namespace ostrevin_host
