/*
 * Turns the words after `validate` into a ValidateArguments and builds the words a child process
 * gets for one check. validateOptions makes a table of ArgumentOption entries whose callbacks
 * write straight into the ValidateArguments they capture by reference. readArguments walks the
 * words with that table and an operand callback that takes the module path. Only after the reading
 * succeeds are the module located (findModule) and the check names tested (choosesChecks), and a
 * --list run skips both. childArguments goes the other way, writing options back as words so that
 * a child repeats the parent's strictness, seed and counts.
 */
#include "validate_options.h"

#include "arguments.h"
#include "checks/check.h"
#include "numbers.h"
#include "plugin_manager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

namespace ostrevin_host {
namespace validator {

// The usage is a macro so that kUsage and kHelp share one text through string-literal
// concatenation; it is undefined once both constants are built.
#define OSTREVIN_VALIDATE_USAGE                                                                               \
    "usage: ostrevin-host validate PATH|NAME [--strictness 1..10] [--seed N] [--only NAME...] [--skip NAME...]\n" \
    "                              [--junit FILE] [--timeout SECONDS] [--cycles N] [--frames N] [--steps N]\n"    \
    "                              [--plugins DIR] [--jobs N]\n"                                                   \
    "       ostrevin-host validate --list"

const char* const kUsage = OSTREVIN_VALIDATE_USAGE;

const char* const kHelp = OSTREVIN_VALIDATE_USAGE "\n"
    "\n"
    "Runs the conformance checks on the plugin module at PATH, or on the plugin\n"
    "NAME in the plugins folder (found as --plugin NAME finds it), each check in\n"
    "a process of its own under a watchdog; prints one line per check and the\n"
    "closing count.\n"
    "\n"
    "  --list              prints the checks, by name, with what each makes sure of\n"
    "  --only NAME...      runs only these checks (names after it, or with commas)\n"
    "  --skip NAME...      runs all checks but these\n"
    "  --strictness N      1 to 10 (default 5): scales the cycles, frames and\n"
    "                      fuzzing steps; each step up doubles the fuzzing steps\n"
    "  --seed N            the seed of every random choice (default: a new one,\n"
    "                      printed on the first line); the same seed repeats a run\n"
    "  --junit FILE        also writes the report as JUnit XML to FILE\n"
    "  --timeout SECONDS   a check that makes no progress for this long is killed\n"
    "                      and fails as hung (default 30; fractions allowed: 1.5)\n"
    "  --cycles N          load, use and unload cycles (default: from --strictness)\n"
    "  --frames N          frames of the settings window (default: from --strictness)\n"
    "  --steps N           steps of the fuzzer (default: from --strictness)\n"
    "  --plugins DIR       where a plugin NAME is found, instead of the host's folders\n"
    "  --jobs N            checks run side by side, each in its own process (default:\n"
    "                      the machine's cores); the report is the same whatever N\n"
    "  --help              prints this text\n"
    "An option's value may also follow it after '=' (--seed=42).\n"
    "\n"
    "Exit status: 0 when every check passed (warnings fail none), 1 when one\n"
    "failed, 2 for bad arguments; 130 or 143 when SIGINT or SIGTERM stopped it\n"
    "(the report ends with the checks done).";

#undef OSTREVIN_VALIDATE_USAGE

namespace {

// Stores into `out` only when the whole text is a base-ten number within [lo, hi]; on any failure
// `out` is left untouched.
bool readNumber(const std::string& text, long long lo, long long hi, long long* out)
{
    char* end = nullptr;
    // strtoll skips leading whitespace and accepts a sign, so " 7" and "+7" pass. On overflow it
    // returns LLONG_MAX or LLONG_MIN, which the range test then refuses for any smaller `hi` or
    // larger `lo`.
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The empty test is needed because strtoll of "" returns 0 with `end` on the terminator, which
    // would pass as 0. Trailing text such as "12x" leaves `end` on 'x' and fails.
    if (text.empty() || *end || n < lo || n > hi) return false;
    *out = n;
    return true;
}

// An option whose value is a whole number from `lo` to `hi`.
ArgumentOption number(const char* name, long long lo, long long hi, std::function<void(long long)> set,
                      const std::string& needs)
{
    // The callback never writes its error argument, and `set` runs only for a value readNumber
    // accepted, so a refused value leaves the target as it was.
    return {{name}, ArgumentOption::Value,
            [lo, hi, set](const std::string& value, std::string*) {
                long long n = 0;
                if (!readNumber(value, lo, hi, &n)) return false;
                set(n);
                return true;
            },
            needs};
}

// --cycles, --frames, --steps: how many, at least one.
ArgumentOption count(const char* name, int* to)
{
    // The upper bound of ten million keeps the cast to int exact.
    return number(name, 1, 10000000, [to](long long n) { *to = static_cast<int>(n); },
                  std::string(name) + " needs a number above 0");
}

// An option whose value is any text.
ArgumentOption text(const char* name, std::string* to, const char* needs)
{
    // Any word is taken, the empty one included.
    return {{name}, ArgumentOption::Value, [to](const std::string& value, std::string*) {
                *to = value;
                return true;
            },
            needs};
}

// An option without a value that sets `to`; `more` says whether the reading
// goes on after it.
ArgumentOption flag(std::vector<std::string> names, bool* to, bool more)
{
    // The callback returns `more`, so in validateOptions --help, with `more` false, is the one
    // flag whose callback returns false; `to` is set either way.
    return {std::move(names), ArgumentOption::Flag, [to, more](const std::string&, std::string*) {
                *to = true;
                return more;
            },
            ""};
}

// --only, --skip: the names of checks in a word, split at commas. A word
// that names no check ends the names when no path came before them: it is
// the path.
ArgumentOption checkNames(const char* name, ValidateArguments& a, std::vector<std::string>* to)
{
    // Each word given to the callback may hold several names split at commas, and empty pieces
    // such as the middle of "a,,b" are dropped.
    return {{name}, ArgumentOption::Values,
            [&a, to](const std::string& word, std::string* error) {
                std::vector<std::string> found;
                std::string unknown;
                std::stringstream words(word);
                for (std::string check; std::getline(words, check, ',');) {
                    if (check.empty()) continue;
                    found.push_back(check);
                    // Only the first unknown name of the word is kept, for the message.
                    if (unknown.empty() && !findCheck(check)) unknown = check;
                }
                // A word of commas alone is accepted when this option already holds names, and
                // refused when it holds none yet.
                if (found.empty()) return !to->empty();  // commas alone, after names
                // An unknown name is refused here only while no path has been read and the option
                // already holds names. In the other cases the whole word is kept, and the unknown
                // name is left to choosesChecks after the reading.
                if (!unknown.empty() && a.path.empty() && !to->empty()) {
                    *error = "no check named '" + unknown + "' (see --list)";
                    return false;
                }
                to->insert(to->end(), found.begin(), found.end());
                return true;
            },
            std::string(name) + " needs the names of checks (see --list)"};
}

// validate's options, each writing into `a`.
std::vector<ArgumentOption> validateOptions(ValidateArguments& a)
{
    // The callbacks keep references to `a` and `o`, so the returned table may be used only while
    // `a` lives; readValidateArguments uses it within that lifetime.
    ValidatorOptions& o = a.options;
    return {
        flag({"--list"}, &a.list, true),
        // The usage is all that --help asks for: the reading ends there.
        flag({"--help", "-h"}, &a.help, false),
        number("--strictness", 1, 10, [&o](long long n) { o.strictness = static_cast<int>(n); },
               "--strictness needs a number from 1 to 10"),
        number("--seed", 0, 4294967295LL,
               [&a](long long n) {
                   // The range up to 4294967295 fits a 32-bit unsigned. seedGiven tells
                   // validateMain not to draw a fresh seed.
                   a.options.seed = static_cast<unsigned>(n);
                   a.seedGiven = true;
               },
               "--seed needs a number from 0 to 4294967295"),
        count("--cycles", &o.cycles),
        count("--frames", &o.frames),
        count("--steps", &o.fuzzSteps),
        number("--jobs", 1, 1024, [&a](long long n) { a.jobs = static_cast<std::size_t>(n); },
               "--jobs needs a number from 1 to 1024"),
        {{"--timeout"}, ArgumentOption::Value,
         [&a](const std::string& value, std::string*) {
             // !(*seconds > 0) also refuses NaN, which fails every comparison. The top of 86400
             // seconds is one day, and "1.5" passes as 1.5 seconds.
             const std::optional<float> seconds = parseFloat(value);
             if (!seconds || !(*seconds > 0) || *seconds > 86400) return false;
             a.timeout = static_cast<double>(*seconds);
             return true;
         },
         "--timeout needs a number of seconds above 0"},
        text("--plugins", &a.pluginFolder, "--plugins needs a folder"),
        {{"--junit"}, ArgumentOption::Value,
         [&a](const std::string& value, std::string*) {
             a.junit = value;
             // junitGiven is set even for an empty value, so an empty FILE is not mistaken for no
             // report at all.
             a.junitGiven = true;
             return true;
         },
         "--junit needs a file"},
        text("--replay", &o.replayFile, "--replay needs a file"),
        text("--run-check", &a.childCheck, "--run-check needs a check's name"),
        checkNames("--only", a, &a.only),
        checkNames("--skip", a, &a.skip),
    };
}

// The module file: a PATH, or the plugin NAME in the plugins folder, as
// the host's --plugin finds it.
bool findModule(ValidateArguments& a, std::string* error)
{
    // An empty path means no operand was read.
    if (a.path.empty()) {
        *error = "validate needs the path of a plugin module";
        return false;
    }
    std::error_code ec;
    // A word that is no file here and has no slash or backslash, such as "myplugin", is looked up
    // by name through PluginManager::resolve. A word with a separator is only ever taken as a
    // path.
    if (!std::filesystem::is_regular_file(a.path, ec) && a.path.find_first_of("/\\") == std::string::npos) {
        const std::string found = PluginManager::resolve(a.pluginFolder, a.path, error);
        // An empty result fails, with `error` as resolve left it.
        if (found.empty()) return false;
        a.path = found;
    }
    // Checked again because a resolved name or a given path may still not be a regular file; a
    // folder is refused here too.
    if (!std::filesystem::is_regular_file(a.path, ec)) {
        *error = "there is no module file at " + a.path;
        return false;
    }
    // A bare file name gains "./", so "p.so" becomes "./p.so". Every successful return therefore
    // has a folder part, which also reaches the children through childArguments.
    if (a.path.find('/') == std::string::npos && a.path.find('\\') == std::string::npos) a.path = "./" + a.path;
    return true;
}

// Every check named is there, and --only and --skip leave one to run: a run
// that checks nothing would pass every plugin.
bool choosesChecks(const ValidateArguments& a, std::string* error)
{
    // Every name given to --only and --skip must be a known check, so a misspelt name is reported
    // rather than matching nothing.
    for (const std::vector<std::string>* names : {&a.only, &a.skip}) {
        for (const std::string& name : *names) {
            if (findCheck(name)) continue;
            *error = "no check named '" + name + "' (see --list)";
            return false;
        }
    }
    auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // At least one check must survive both filters. With --only A --skip A none does, and the run
    // is refused.
    for (const Check& c : checks())
        if ((a.only.empty() || has(a.only, c.info.name)) && !has(a.skip, c.info.name)) return true;
    *error = "--only and --skip leave no check to run";
    return false;
}

} // namespace

// The options write into `out` as they are read, so after a failure it may hold part of the words.
bool readValidateArguments(const std::vector<std::string>& args, ValidateArguments* out, std::string* error)
{
    ValidateArguments& a = *out;
    // The module's path, once; a lone "-" is no module.
    auto operand = [&a](const std::string& word, std::string* why) {
        // A second operand, or a lone "-", is refused as "unexpected".
        if (word == "-" || !a.path.empty()) {
            *why = "unexpected " + word;
            return Operand::Refused;
        }
        a.path = word;
        return Operand::Taken;
    };
    if (!readArguments(args, validateOptions(a), operand, error)) {
        // --help stops the reading with a false result. A failed reading that had already seen
        // --help therefore counts as success.
        if (a.help) return true;
        // An option that validate does not have is unexpected there, as an
        // operand after the path is.
        const std::string unknown = "unknown option ";
        // For example, "unknown option --foo" becomes "unexpected --foo", the same wording as a
        // stray operand.
        if (error->compare(0, unknown.size(), unknown) == 0) *error = "unexpected " + error->substr(unknown.size());
        return false;
    }
    // --list needs neither a module nor checks. Otherwise the module is located first, and the
    // check names are tested only once it is found.
    return a.list || (findModule(a, error) && choosesChecks(a, error));
}

std::vector<std::string> childArguments(const std::string& name, const std::string& path,
                                        const ValidatorOptions& options)
{
    // The child gets the resolved path, the check's name, and the parent's strictness and seed, so
    // its random choices repeat the parent's. A --trace word is put before "validate" because it
    // is the program's option.
    std::vector<std::string> args{"validate", path, "--run-check", name,
                                  "--strictness", std::to_string(options.strictness),
                                  "--seed", std::to_string(options.seed)};
    // A traced run traces its checks too.
    if (options.trace) args.insert(args.begin(), "--trace");
    // A zero count is left out, so the child also derives it from the strictness; the replay file
    // is never passed on.
    if (options.cycles) args.insert(args.end(), {"--cycles", std::to_string(options.cycles)});
    if (options.frames) args.insert(args.end(), {"--frames", std::to_string(options.frames)});
    if (options.fuzzSteps) args.insert(args.end(), {"--steps", std::to_string(options.fuzzSteps)});
    return args;
}

} // namespace validator
} // namespace ostrevin_host
