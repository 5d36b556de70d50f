// Where the running program and the user's home are (the platform seam
// for them).
#pragma once

#include <string>

namespace ostrevin_host {

/// The running program's own file, for starting it again; "" when it
/// cannot be told.
std::string executablePath();

/// The folder of the running executable, or "" when it cannot be told.
std::string executableDir();

/// The user's home folder ($HOME; %USERPROFILE% on Windows), or "" when it
/// is not set.
std::string homeFolder();

} // namespace ostrevin_host
