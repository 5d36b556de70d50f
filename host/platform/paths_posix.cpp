/*
 * Finds the running program by reading the /proc/self/exe link, takes its folder from that path,
 * and reads the home folder from HOME, each giving "" when it cannot.
 */
#include "paths.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace ostrevin_host {

std::string executablePath()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read gives "", never a partial path.
    return ec ? std::string() : self.string();
}

std::string executableDir()
{
    const std::string self = executablePath();
    return self.empty() ? self : std::filesystem::path(self).parent_path().string();
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

} // namespace ostrevin_host
