#include "comma_locale.h"

#include "locales.h"
#include "process.h"

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace ostrevin_host {
namespace validator {

namespace fs = std::filesystem;

namespace {

// What to do where no comma locale can be had.
const char* const kRemedy =
    "; install Debian's package locales (what localedef reads to make one: /usr/share/i18n), or point LOCPATH at "
    "a folder that holds one, or leave the check out with --skip locale";

// Whether setlocale() takes `name` and then writes 2.5 as "2,5". The
// process's locale is as it was after.
bool writesDecimalComma(const std::string& name)
{
    const char* was = std::setlocale(LC_ALL, nullptr);
    const std::string previous = was ? was : "C";
    bool comma = false;
    if (std::setlocale(LC_ALL, name.c_str())) {
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        comma = std::strcmp(probe, "2,5") == 0;
    }
    std::setlocale(LC_ALL, previous.c_str());
    return comma;
}

// A new folder in `parent` for this run alone, named so that no other run
// picks the same. Those that a run which was ended left behind (older than
// ten minutes: no localedef takes that long) are removed first.
bool makeOwnFolder(const fs::path& parent, fs::path* folder, std::error_code& ec)
{
    const auto stale = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const fs::directory_entry& e : fs::directory_iterator(parent, ec)) {
        std::error_code ignored;
        if (e.path().filename().string().rfind(".making-", 0) == 0 && e.last_write_time(ignored) < stale && !ignored)
            fs::remove_all(e.path(), ignored);
    }
    ec.clear();
    std::random_device seed;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 random(seed() ^ now);
    for (int attempt = 0; attempt < 16; ++attempt) {
        *folder = parent / (".making-" + std::to_string(random()));
        if (fs::create_directory(*folder, ec)) return true;
        if (ec) return false;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return false;
}

// Runs `command`, which makes `made`; "" when it is there after, else why.
std::string runMaker(const ChildOptions& command, const fs::path& made)
{
    std::vector<std::string> said;
    const ChildEnd end = runChild(command.program, command.args, 120, [](const std::string&) { return false; },
                                  [&said](const std::string& line) { said.push_back(line); });
    // localedef warns about some locales and still writes them: what counts
    // is whether the locale is there.
    std::error_code ec;
    if (fs::exists(made / "LC_NUMERIC", ec)) return std::string();
    std::string why = end.how == ChildEnd::Exited ? "exit status " + std::to_string(end.code)
                      : end.how == ChildEnd::NotStarted ? end.error
                                                        : end.describe();
    if (!said.empty()) why += ": " + said.back();
    return why;
}

// Makes the locale into `cache` unless it is there: "" when it is there
// after, else why not.
std::string makeIntoCache(const fs::path& cache, const std::string& name, const ChildOptions& command,
                          const fs::path& own, const std::function<void(const std::string&)>& step)
{
    step("making the locale " + name + " with localedef into " + cache.string());
    const std::string failed = runMaker(command, own / name);
    if (!failed.empty()) return "localedef could not make " + name + " (" + failed + ")";
    std::error_code ec;
    fs::rename(own / name, cache / name, ec);
    // Another run that made it first has renamed its own into place.
    std::error_code there;
    if (ec && !fs::exists(cache / name / "LC_NUMERIC", there))
        return "cannot move it into " + cache.string() + ": " + ec.message();
    return std::string();
}

CommaLocale findCommaLocale(const std::function<void(const std::string&)>& step)
{
    CommaLocale found;
    std::string tried;
    for (const char* name : decimalCommaLocaleNames()) {
        tried += std::string(tried.empty() ? "" : ", ") + name;
        if (!writesDecimalComma(name)) continue;
        found.name = name;
        return found;
    }
    const std::string none = "no locale with a decimal comma on this machine (tried " + tried + ")";
    const std::string version = compiledLocaleVersion();
    if (version.empty()) {
        found.why = none;
        return found;
    }
    const fs::path home = cacheHome();
    if (home.empty()) {
        found.why = none + ", and no cache folder to make one in (neither XDG_CACHE_HOME nor HOME is set)" + kRemedy;
        return found;
    }
    const fs::path cache = home / "ostrevin" / "locale" / version;
    const std::string name = decimalCommaLocaleNames().front();
    std::error_code ec;
    if (!fs::exists(cache / name / "LC_NUMERIC", ec)) {
        fs::path own;
        fs::create_directories(cache, ec);
        if (ec || !makeOwnFolder(cache, &own, ec)) {
            found.why = none + ", and the cache folder " + cache.string() + " cannot be written: " + ec.message() +
                        kRemedy;
            return found;
        }
        ChildOptions command;
        const std::string failed = localeMakerCommand(own.string(), &command)
                                       ? makeIntoCache(cache, name, command, own, step)
                                       : "none can be made here";
        fs::remove_all(own, ec);
        if (!failed.empty()) {
            found.why = none + ", and " + failed + kRemedy;
            return found;
        }
    }
    addLocaleFolder(cache.string());
    if (!writesDecimalComma(name)) {
        found.why = none + ", and the one in " + cache.string() + " does not load" + kRemedy;
        return found;
    }
    found.name = name;
    found.folder = cache.string();
    return found;
}

} // namespace

std::filesystem::path cacheHome()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg);
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) / ".cache" : fs::path();
}

const CommaLocale& commaLocale(const std::function<void(const std::string&)>& step)
{
    static const CommaLocale found = findCommaLocale(step);
    return found;
}

} // namespace validator
} // namespace ostrevin_host
