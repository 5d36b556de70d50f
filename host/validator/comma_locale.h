// A locale that writes numbers with a decimal comma, for the locale check
// and for every check's child: one the machine has, or else one made at the
// first use into the user's cache, where later runs find it.
#pragma once

#include <functional>
#include <filesystem>
#include <string>

namespace ostrevin_host {
namespace validator {

struct CommaLocale {
    /// Its name, as setlocale() takes it; "" when there is none.
    std::string name;
    /// The folder it was found or made in, now searched by setlocale()
    /// (addLocaleFolder); "" when it is the system's.
    std::string folder;
    /// When there is none: why, and what to install.
    std::string why;
};

/// The comma locale, looked for once a process (later calls give the
/// first answer): one of decimalCommaLocaleNames() that setlocale() takes
/// now; else the one in the cache's folder for this C library,
/// XDG_CACHE_HOME/ostrevin/locale/VERSION (or HOME/.cache/...), made there
/// with localedef when it is not there yet. It is made in a folder of its
/// own beside it and then renamed into place, so that a validator running
/// at the same time finds it whole or not at all. When the cache gives it,
/// its folder is added to the locale search (LOCPATH) of this process and
/// of what it starts. `step` hears of the making, which takes seconds.
/// Leaves the process's locale as it found it. The host's thread only.
const CommaLocale& commaLocale(const std::function<void(const std::string&)>& step);

/// The user's cache, by the XDG base directory rules (a relative
/// XDG_CACHE_HOME is ignored): "" when there is none.
std::filesystem::path cacheHome();

} // namespace validator
} // namespace ostrevin_host
