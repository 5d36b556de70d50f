// `ostrevin-host validate PATH`: a conformance suite for any plugin module.
//
// It checks the module as the host relies on it: a sound exports record, a
// stable getPlugin and an idempotent deleteMe, load, use and unload cycles
// that leave nothing of the plugin behind and really unload the module, a
// settings window that keeps Dear ImGui's stacks balanced frame after
// frame, and the same behaviour after every reload as on the first load.
#pragma once

#include <functional>
#include <string>

namespace ostrevin {

struct ValidatorOptions {
    int cycles = 8;         ///< load, use and unload cycles
    int frames = 240;       ///< settings window frames in each cycle
    unsigned seed = 1;      ///< of the mouse's wanderings over the panel
};

/// Runs every check on the module at `path`; prints one line per check and
/// a closing "N passed, N failed". Returns 0 when every check passed.
int validatePlugin(const std::string& path, const ValidatorOptions& options,
                   const std::function<void(const std::string&)>& print);

} // namespace ostrevin
