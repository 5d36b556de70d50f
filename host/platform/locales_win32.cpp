#include "locales.h"

namespace ostrevin_host {

const std::vector<const char*>& decimalCommaLocaleNames()
{
    static const std::vector<const char*> names = {"German_Germany.1252", "de-DE", "French_France.1252", "fr-FR",
                                                   "German"};
    return names;
}

// The C runtime's locales are built into it: none is made, none is found
// in a folder.
std::string compiledLocaleVersion()
{
    return std::string();
}

bool localeMakerCommand(const std::string&, ChildOptions*)
{
    return false;
}

void addLocaleFolder(const std::string&) {}

void nameUserLocale(const std::string&) {}

} // namespace ostrevin_host
