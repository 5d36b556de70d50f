/*
 * Parses the arguments of the validate command into ValidateArguments: each option is matched in
 * turn, numbers are range-checked by readNumber, and the one bare word becomes the module's path.
 * After the loop, unless --list was given, the path must name a regular file and every --only and
 * --skip name must name a known check. Any error sets `error` and returns false. --help returns
 * true at once and skips these checks.
 */
#include "options.h"

#include "checks/check.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ostrevin {
namespace validator {

const char* const kUsage =
    "usage: ostrevin-host validate PATH [--strictness 1..10] [--seed N] [--only NAME...] [--skip NAME...]\n"
    "                              [--junit FILE] [--timeout SECONDS] [--cycles N] [--frames N] [--steps N]\n"
    "       ostrevin-host validate --list";

namespace {

bool readNumber(const std::string& text, long long lo, long long hi, long long* out)
{
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The bounds are inclusive, and any character after the digits fails, so "12x" is rejected.
    // strtoll skips leading whitespace, so " 7" reads as 7.
    if (text.empty() || *end || n < lo || n > hi) return false;
    *out = n;
    return true;
}

} // namespace

bool readValidateArguments(const std::vector<std::string>& args, ValidateArguments* out, std::string* error)
{
    ValidateArguments& a = *out;
    ValidatorOptions& options = a.options;
    auto bad = [&](const std::string& message) {
        *error = message;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i past it. It returns false when
        // the option is the last argument.
        auto value = [&](std::string* to) {
            if (i + 1 >= args.size()) return false;
            *to = args[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (arg == "--list") {
            a.list = true;
        } else if (arg == "--help" || arg == "-h") {
            a.help = true;
            return true;
        } else if (arg == "--strictness") {
            if (!value(&v) || !readNumber(v, 1, 10, &n)) return bad("--strictness needs a number from 1 to 10");
            options.strictness = static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!value(&v) || !readNumber(v, 0, 4294967295LL, &n)) return bad("--seed needs a number from 0 to 4294967295");
            options.seed = static_cast<unsigned>(n);
            a.seedGiven = true;
        } else if (arg == "--cycles" || arg == "--frames" || arg == "--steps") {
            if (!value(&v) || !readNumber(v, 1, 10000000, &n)) return bad(arg + " needs a number above 0");
            (arg == "--cycles" ? options.cycles : arg == "--frames" ? options.frames : options.fuzzSteps) =
                static_cast<int>(n);
        } else if (arg == "--timeout") {
            if (!value(&v) || !readNumber(v, 1, 86400, &n)) return bad("--timeout needs a number of seconds above 0");
            a.timeout = static_cast<double>(n);
        } else if (arg == "--junit") {
            if (!value(&a.junit)) return bad("--junit needs a file");
        } else if (arg == "--replay") {
            if (!value(&options.replayFile)) return bad("--replay needs a file");
        } else if (arg == "--run-check") {
            if (!value(&a.childCheck)) return bad("--run-check needs a check's name");
        } else if (arg == "--only" || arg == "--skip") {
            std::vector<std::string>& to = arg == "--only" ? a.only : a.skip;
            const std::size_t before = to.size();
            // The names that follow, up to the next option; a word that
            // names no check is the module's path, when none came before.
            while (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
                std::vector<std::string> names;
                std::stringstream words(args[i + 1]);
                bool known = true;
                for (std::string name; std::getline(words, name, ',');) {
                    if (name.empty()) continue;
                    names.push_back(name);
                    known = known && findCheck(name);
                }
                // A word holding an unknown name ends the list only while no path was seen and the
                // list already took a name, and the word is then read as the path. For example,
                // "--only exports mod.so" takes exports and leaves mod.so for the path. "--only
                // mod.so" alone keeps mod.so as a name, which fails at the name check after the
                // loop.
                if (!known && a.path.empty() && to.size() > before) break;
                to.insert(to.end(), names.begin(), names.end());
                ++i;
            }
            // An option followed by nothing, or by another option, took no names.
            if (to.size() == before) return bad(arg + " needs the names of checks (see --list)");
        } else if (arg.compare(0, 1, "-") == 0 || !a.path.empty()) {
            return bad("unexpected " + arg);
        } else {
            a.path = arg;
        }
    }
    // Listing needs no module, so neither the path nor the names are checked.
    if (a.list) return true;
    if (a.path.empty()) return bad("validate needs the path of a plugin module");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(a.path, ec)) return bad("there is no module file at " + a.path);
    // A bare file name gets a directory part: "mod.so" becomes "./mod.so".
    if (a.path.find('/') == std::string::npos && a.path.find('\\') == std::string::npos) a.path = "./" + a.path;
    // Names the list loop kept despite being unknown are still caught here. This happens when a
    // path came earlier or when the unknown name was the list's first word.
    for (const std::vector<std::string>* names : {&a.only, &a.skip})
        for (const std::string& name : *names)
            if (!findCheck(name)) return bad("no check named '" + name + "' (see --list)");
    return true;
}

} // namespace validator
} // namespace ostrevin
