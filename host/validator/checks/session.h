// The host around one check, and what the checks read of its state.
#pragma once

#include "checks/check.h"
#include "console.h"
#include "plugin_manager.h"

#include <map>
#include <string>
#include <vector>

namespace ostrevin {
namespace validator {

// The host around one check: the plugin manager, the console, a Dear ImGui
// context, and what the plugins logged and what went wrong in their code.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A plugin with its own variables as they were after its first load.
    LoadedPlugin* load(const std::string& path, std::string* error);

    // Runs what the plugin registered: every hooked event on a match of
    // five records, every command without arguments, the queue.
    void use(LoadedPlugin& p, const StepFn& step, const std::string& where);

private:
    // Every check starts from an empty host, so that its variables are the
    // plugin's alone; before the console, which installs itself there.
    struct Fresh {
        // A trace (--trace) goes on through it.
        Fresh();
    } fresh_;

public:
    PluginManager plugins;
    Console console;
    std::vector<std::string> logs, errors, out;
};

// The scale and mass of every record's car.
std::string snapshotCars();

// The variables of the plugins of this session (which started with none).
std::map<std::string, std::string> variables();

} // namespace validator
} // namespace ostrevin
