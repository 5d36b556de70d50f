// Where the running program is (the platform seam for it).
#pragma once

#include <string>

namespace ostrevin_host {

/// The running program's own file, for starting it again; "" when it
/// cannot be told.
std::string executablePath();

/// The folder of the running executable, or "" when it cannot be told.
std::string executableDir();

} // namespace ostrevin_host
