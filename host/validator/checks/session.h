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

    // A plugin with its own variables as they were after its first load;
    // with no plugin loaded, the game clock starts again from 0 for it.
    LoadedPlugin* load(const std::string& path, std::string* error);

    // Runs what the plugin registered: every hooked event on a match of
    // five records, every command without arguments, the queue; then the
    // game clock for five seconds, for the timers that they set.
    void use(LoadedPlugin& p, const Progress& step, const std::string& where);

    // What the host's guard put back since this was last asked (the
    // global or the thread's locale, the working folder or the signal
    // actions that a plugin's call changed): the note on the latest
    // change, "Stranger's command "stranger" changed the working folder to
    // "/"; the host put it back"; "" when there was none. Each check asks
    // after each step, which fails when the answer is not "".
    std::string processChanged();

    // Made before the host and gone after it: its unloading still logs.
    std::vector<std::string> logs, errors, out;

private:
    Host host_;
    std::vector<std::size_t> putBackSeen_;  // each record's count when last asked

public:
    PluginManager& plugins = host_.plugins;
    Console& console = host_.console;
};

// What the host keeps of a plugin's own registrations, counted: its
// commands, hooks, queued callables, timers and change callbacks. After an
// unload every count is 0.
struct Registrations {
    std::size_t commands = 0, hooks = 0, queued = 0, timers = 0, changeCallbacks = 0;
    bool any() const { return commands || hooks || queued || timers || changeCallbacks; }
    // "1 commands, 0 hooks, 0 queued callables, 2 timers and 0 change callbacks"
    std::string text() const;
};
Registrations registrationsOf(OwnerId owner);

// The scale and mass of every record's car.
std::string snapshotCars();

// The variables of the plugins of this session (which started with none).
std::map<std::string, std::string> variables();

} // namespace validator
} // namespace ostrevin_host
