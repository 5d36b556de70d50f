// The host around one check, and what the checks read of its state.
#pragma once

#include "checks/check.h"
#include "host.h"

#include <map>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

// The host around one check: a Host of its own, started from an empty SDK
// state so that its variables are the plugin's alone, and what the plugins
// logged, what went wrong in their code and what the console wrote.
class Session {
public:
    /// With options.trace, every SDK call of the plugin is traced.
    explicit Session(const ValidatorOptions& options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A plugin with its own variables as they were after its first load.
    LoadedPlugin* load(const std::string& path, std::string* error);

    // Runs what the plugin registered: every hooked event on a match of
    // five records, every command without arguments, the queue.
    void use(LoadedPlugin& p, const Progress& step, const std::string& where);

    // Made before the host and gone after it: its unloading still logs.
    std::vector<std::string> logs, errors, out;

private:
    Host host_;

public:
    PluginManager& plugins = host_.plugins;
    Console& console = host_.console;
};

// The scale and mass of every record's car.
std::string snapshotCars();

// The variables of the plugins of this session (which started with none).
std::map<std::string, std::string> variables();

} // namespace validator
} // namespace ostrevin_host
