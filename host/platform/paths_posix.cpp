#include "paths.h"

#include <climits>
#include <filesystem>

namespace ostrevin {

std::string executableDir()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

} // namespace ostrevin
