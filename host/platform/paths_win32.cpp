/*
 * Finds the running program through GetModuleFileNameW, converts it to UTF-8, takes its folder
 * from that, and reads the home folder from USERPROFILE.
 */
#include "paths.h"
#include "utf16.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ostrevin_host {

std::string executablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        // A result equal to the buffer's size means the path was cut short, so the buffer doubles
        // (260, 520, ...) and the call is repeated.
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableDir()
{
    const std::string self = executablePath();
    // u8path reads the string as UTF-8, as narrow gave it, not in the ANSI code page.
    return self.empty() ? self : std::filesystem::u8path(self).parent_path().u8string();
}

std::string homeFolder()
{
    const char* home = std::getenv("USERPROFILE");
    return home ? std::string(home) : std::string();
}

} // namespace ostrevin_host
