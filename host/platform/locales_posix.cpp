#include "locales.h"

#include <cstdlib>
#include <filesystem>
#ifdef __GLIBC__
#include <gnu/libc-version.h>
#endif

namespace ostrevin_host {

const std::vector<const char*>& decimalCommaLocaleNames()
{
    static const std::vector<const char*> names = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8",
                                                   "fr_FR.utf8",  "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8",
                                                   "ru_RU.UTF-8", "pt_BR.UTF-8"};
    return names;
}

std::string compiledLocaleVersion()
{
#ifdef __GLIBC__
    return gnu_get_libc_version();
#else
    // Another C library's compiled locales (if it has any) are its own
    // business; "unknown" still keeps them apart from glibc's.
    return "unknown";
#endif
}

bool localeMakerCommand(const std::string& into, ChildOptions* command)
{
    // The child-process seam runs a program by its path; env finds
    // localedef on PATH, as a shell would.
    command->program = "/usr/bin/env";
    const std::string out = (std::filesystem::path(into) / decimalCommaLocaleNames().front()).string();
    command->args = {"localedef", "-i", "de_DE", "-f", "UTF-8", out};
    return true;
}

void addLocaleFolder(const std::string& folder)
{
    const char* now = std::getenv("LOCPATH");
    const std::string path = now && *now ? folder + ":" + now : folder;
    setenv("LOCPATH", path.c_str(), 1);
}

void nameUserLocale(const std::string& name)
{
    setenv("LC_ALL", name.c_str(), 1);
    setenv("LANG", name.c_str(), 1);
}

} // namespace ostrevin_host
