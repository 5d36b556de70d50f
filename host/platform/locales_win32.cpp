#include "locales.h"

namespace ostrevin_host {

const std::vector<const char*>& decimalCommaLocaleNames()
{
    static const std::vector<const char*> names = {"German_Germany.1252", "de-DE", "French_France.1252", "fr-FR",
                                                   "German"};
    return names;
}

} // namespace ostrevin_host
