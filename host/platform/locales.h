// The names this system gives its locales (the platform seam for them):
// POSIX names a locale language_TERRITORY.codeset, Windows by its own
// names and by BCP 47 tags.
#pragma once

#include <vector>

namespace ostrevin_host {

/// Names of locales that write numbers with a decimal comma, most common
/// first, as setlocale() takes them here. Whether the machine has each is
/// for setlocale() to say: the list names candidates, not what is installed.
const std::vector<const char*>& decimalCommaLocaleNames();

} // namespace ostrevin_host
