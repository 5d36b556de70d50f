// The validator's options: those of the checks (ValidatorOptions), and the
// words of `ostrevin-host validate` that choose the module, the checks and
// the reports.
#pragma once

#include <string>
#include <vector>

namespace ostrevin_host {

struct ValidatorOptions {
    int strictness = 5;     ///< 1 to 10: scales cycles, frames and fuzz steps
    unsigned seed = 1;      ///< of every random choice; the same seed repeats a run
    int cycles = 0;         ///< load, use and unload cycles (0: from the strictness)
    int frames = 0;         ///< settings window frames (0: from the strictness)
    int fuzzSteps = 0;      ///< steps of the fuzzer (0: from the strictness)
    /// The fuzzer runs the console lines of this file (one a line) instead of
    /// random ones: how the program tries again the steps that crashed it.
    std::string replayFile;
    /// Every SDK call of the plugin written to standard error (the
    /// program's --trace), in every child process of the run too.
    bool trace = false;

    int cycleCount() const { return cycles > 0 ? cycles : 2 + strictness; }
    int frameCount() const { return frames > 0 ? frames : 40 * strictness; }
    /// Doubles with each step of strictness: 1600 at 5, 51200 at 10.
    int fuzzStepCount() const { return fuzzSteps > 0 ? fuzzSteps : 100 << (strictness - 1); }
};

namespace validator {

/// What the words after "validate" ask for.
struct ValidateArguments {
    ValidatorOptions options;
    bool seedGiven = false;
    bool help = false;               ///< --help: the usage, nothing else
    bool list = false;               ///< --list: the checks, nothing else
    std::string path;                ///< the module (found by name in pluginFolder)
    std::string pluginFolder;        ///< --plugins: where a module's NAME is found
    std::vector<std::string> only;   ///< --only: these checks alone
    std::vector<std::string> skip;   ///< --skip: not these
    std::string junit;               ///< --junit: the JUnit report's file
    bool junitGiven = false;         ///< --junit came, even with an empty FILE (which is refused)
    double timeout = 30;             ///< --timeout: seconds a check may go without progress (fractions too)
    std::size_t jobs = 0;            ///< --jobs: checks run side by side (0: the machine's cores)
    std::string childCheck;          ///< --run-check: this process is the child of that check
};

/// validate's usage, after an error.
extern const char* const kUsage;
/// The usage and every option, each with what it does (--help).
extern const char* const kHelp;

/// Reads the words after "validate" (with `out->pluginFolder` the folder
/// where a module's NAME is found unless --plugins sets another); false,
/// with the error for the user, when one is wrong, or when the module or a
/// named check is not there.
bool readValidateArguments(const std::vector<std::string>& args, ValidateArguments* out, std::string* error);

/// The program's words that run the check `name` on the module at `path`
/// in a child process, with `options` (but for the replay file).
std::vector<std::string> childArguments(const std::string& name, const std::string& path,
                                        const ValidatorOptions& options);

} // namespace validator
} // namespace ostrevin_host
