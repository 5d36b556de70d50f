// The names this system gives its locales, and where its compiled locales
// come from (the platform seam for them): POSIX names a locale
// language_TERRITORY.codeset and finds it compiled in the system's folder
// or in those LOCPATH names, where localedef makes more; Windows names it
// by its own names and by BCP 47 tags, and its C runtime has them built in.
#pragma once

#include "process.h"

#include <string>
#include <vector>

namespace ostrevin_host {

/// Names of locales that write numbers with a decimal comma, most common
/// first, as setlocale() takes them here. Whether the machine has each is
/// for setlocale() to say: the list names candidates, not what is installed.
const std::vector<const char*>& decimalCommaLocaleNames();

/// The version of the C library that a compiled locale is made for
/// ("2.36"): one compiled for another version may not load. "" where
/// locales are not compiled files that a program can make (Windows).
std::string compiledLocaleVersion();

/// The command that compiles the first of decimalCommaLocaleNames() into
/// the folder `into`, as `into`/NAME, where a search that
/// addLocaleFolder(`into`) widened finds it: POSIX localedef, found on
/// PATH, reading the locale's sources from the system (Debian's package
/// `locales`). False where no locale can be made (Windows).
bool localeMakerCommand(const std::string& into, ChildOptions* command);

/// Puts `folder` first among the folders where setlocale() finds compiled
/// locales, for this process and for those it starts later (POSIX: LOCPATH,
/// which glibc reads at each call). Windows: does nothing.
void addLocaleFolder(const std::string& folder);

/// Makes `name` the locale that setlocale(LC_ALL, "") takes, in this
/// process and in those it starts later (POSIX: LC_ALL and LANG in the
/// environment), and leaves this process's locale as it is. Windows: does
/// nothing, since its C runtime takes the user's locale from the system,
/// not from the environment.
void nameUserLocale(const std::string& name);

} // namespace ostrevin_host
