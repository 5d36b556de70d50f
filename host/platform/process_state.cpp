/*
 * Saves and restores the global locale by name, the part of ProcessState that both platforms
 * share.
 */
#include "process_state.h"

#include <clocale>

namespace ostrevin_host {

void readGlobalLocale(std::string* name)
{
    const char* now = std::setlocale(LC_ALL, nullptr);
    name->assign(now ? now : "");
}

void putBackGlobalLocale(const std::string& saved, ProcessChanges* changes)
{
    const char* now = std::setlocale(LC_ALL, nullptr);
    // A null current locale, or the same one, leaves `changes` as it was.
    if (!now || saved == now) return;
    changes->globalLocale = true;
    changes->locale = now;
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace ostrevin_host
