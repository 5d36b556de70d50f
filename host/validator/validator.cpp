#include "validator.h"

#include "checks/check.h"
#include "junit.h"
#include "language.h"
#include "validate_options.h"
#include "paths.h"
#include "process.h"
#include "runner.h"
#include "signals.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <random>

namespace ostrevin_host {

using namespace validator;

int validateMain(const std::vector<std::string>& args, bool trace, const std::string& pluginFolder,
                 const std::function<void(const std::string&)>& print)
{
    auto bad = [&](const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n%s\n", message.c_str(), kUsage);
        return 2;
    };
    ValidateArguments arguments;
    arguments.pluginFolder = pluginFolder;
    std::string error;
    if (!readValidateArguments(args, &arguments, &error)) return bad(error);
    if (arguments.help) {
        print(kHelp);
        return 0;
    }
    if (arguments.list) {
        printCheckList(print);
        return 0;
    }
    ValidatorOptions& options = arguments.options;
    options.trace = trace;
    if (!arguments.childCheck.empty()) runCheckAsChild(arguments.childCheck, arguments.path, options);

    // Where the report goes is made sure of first: a path that cannot take
    // it is a bad argument, not minutes of checks and then an error.
    ReportFile junit;
    if (arguments.junitGiven && !junit.open(arguments.junit, &error)) return bad(error);
    // Never the module itself (by any name or link): a report written there
    // would destroy what it reports on.
    std::error_code same;
    if (arguments.junitGiven && std::filesystem::equivalent(arguments.junit, arguments.path, same))
        return bad("the JUnit report " + quoteText(arguments.junit) + " is the module " + quoteText(arguments.path) +
                   " itself");
    if (!arguments.seedGiven)
        options.seed = std::random_device()() ^
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string self = executablePath();
    if (self.empty()) return bad("cannot find this program's own file to run the checks in");
    // A stop signal ends the check that runs, and the report ends there.
    installStopSignals();
    const std::vector<Verdict> verdicts = runChecks(arguments, self, print);
    if (arguments.junitGiven) {
        if (!junit.write(junitReport(arguments.path, options, verdicts), &error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "error: %s\n", error.c_str());
            // A stop (a reader that went, and took the report's pipe along)
            // ends the run with its own status all the same.
            return stopRequested() ? stopStatus() : 1;
        }
    }
    const bool failed = std::any_of(verdicts.begin(), verdicts.end(),
                                    [](const Verdict& v) { return v.result.outcome == CheckResult::Failed; });
    if (stopRequested()) return stopStatus();
    return failed ? 1 : 0;
}

} // namespace ostrevin_host
