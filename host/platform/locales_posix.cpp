#include "locales.h"

namespace ostrevin_host {

const std::vector<const char*>& decimalCommaLocaleNames()
{
    static const std::vector<const char*> names = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8",
                                                   "fr_FR.utf8",  "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8",
                                                   "ru_RU.UTF-8", "pt_BR.UTF-8"};
    return names;
}

} // namespace ostrevin_host
