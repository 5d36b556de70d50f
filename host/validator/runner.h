// Running the checks: each one in a child process of its own (the host
// program again, told to run that check alone), under a watchdog, so that a
// check whose plugin crashes or hangs fails and the run goes on; the
// verdicts, and the report of them, one line a check.
#pragma once

#include "checks/check.h"
#include "validate_options.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

/// A check's verdict in a run.
struct Verdict {
    const Check* check;
    CheckResult result;
    double seconds = 0;
    /// True for the check that a stop (a signal, a closed standard
    /// output) cut short: its result is Failed, its `why` says where it
    /// was. The checks after it are Skipped, their `why` saying why.
    bool unfinished = false;
};

typedef std::function<void(const std::string&)> PrintFn;

/// Prints every check's name and purpose, one a line (--list).
void printCheckList(const PrintFn& print);

/// The parent: runs the checks that `arguments` choose, each in a child
/// process of the program `self`, and prints the report through `print`,
/// one line a check and the closing count. Returns a verdict for every
/// check chosen, also when a stop ended the run early.
std::vector<Verdict> runChecks(const ValidateArguments& arguments, const std::string& self, const PrintFn& print);

/// The child: runs one check on the module at `path` and writes its steps
/// and verdict for the parent; ends the process.
[[noreturn]] void runCheckAsChild(const std::string& name, const std::string& path, const ValidatorOptions& options);

} // namespace validator
} // namespace ostrevin_host
