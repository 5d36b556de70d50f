// Plugin lifetime: loading a module, checking its exports, creating its
// services, onLoad; and the reverse, down to the module really unloading.
#pragma once

#include "module_loader.h"

#include "sdk_state.h"

#include <ostrevin/plugin.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrevin_host {

struct LoadedPlugin {
    std::string path;
    Module module;
    Ostrevin::ExportsRecord exports{};
    std::string className;
    std::string title;
    std::string version;
    OwnerId owner = 0;
    /// The host's own share of the plugin object.
    std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin> object;
    /// The object's settings panel, when it has one.
    Ostrevin::Plugin::PluginSettingsWindow* panel = nullptr;
    std::weak_ptr<CVarManagerWrapper> cvars;
    std::weak_ptr<GameWrapper> game;
};

/// What an unload found that it should not have.
struct UnloadReport {
    bool moduleStayed = false;     ///< the module was still mapped after closing it
    std::size_t handlesLeft = 0;   ///< handles of the plugin still alive
    /// Each of them as reports name it (SdkState::describeHandle):
    /// "CVarWrapper#3 cvar "scale"".
    std::vector<std::string> handlesAlive;
    bool servicesLeft = false;     ///< its console or game service was still shared
    std::vector<std::string> problems() const;
};

class PluginManager {
public:
    ~PluginManager();

    /// Loads the module at `path` and the plugin in it. On failure the
    /// module is closed again, nothing of it stays registered, and `error`
    /// says why.
    LoadedPlugin* load(const std::string& path, std::string* error);

    /// How far unload goes: tests and the validator may skip deleteMe, to see
    /// the module's own teardown release the object.
    struct UnloadOptions {
        bool callDeleteMe = true;
    };
    /// Unloads a plugin by class name (case-insensitive).
    bool unload(const std::string& name, std::string* error, UnloadReport* report = nullptr);
    bool unload(const std::string& name, const UnloadOptions& options, std::string* error, UnloadReport* report);
    /// Unloads every plugin, the last loaded first.
    void unloadAll();

    LoadedPlugin* find(const std::string& name);
    /// The loaded plugin whose class name is NAME, or else whose module's
    /// file name without its suffix is NAME, in any case; nullptr if none.
    LoadedPlugin* findByClassOrModule(const std::string& name);
    const std::vector<std::unique_ptr<LoadedPlugin>>& plugins() const { return plugins_; }

    /// The module file for a NAME or a PATH, as --plugin and `plugin load`
    /// find it. A path (with a slash or a backslash) is taken as it is. A
    /// NAME is looked for in the folders of `search` (plugin_folders.h: one
    /// folder, or several in order), and the first folder that has it gives
    /// it: in each as NAME, then NAME + this platform's suffix, in that
    /// case, then in any case ("quorbel" finds Quorbel.so); a NAME that
    /// ends in either platform's suffix (".so" or ".dll", in any case) is
    /// also looked for without it, so "Quorbel.dll" finds Quorbel.so on
    /// Linux. "" when there is none, with `error` (if given) naming the
    /// folders that were searched.
    static std::string resolve(const std::string& search, const std::string& nameOrPath,
                               std::string* error = nullptr);

    /// Runs `listener` at the start of every unload, while the plugin is
    /// still whole (the overlay closes the plugin's window there). Returns
    /// the id that removes it again.
    int addUnloadListener(std::function<void(LoadedPlugin&)> listener);
    void removeUnloadListener(int id);

private:
    /// The last step of load: the plugin listed, then its onLoad().
    LoadedPlugin* runOnLoad(std::unique_ptr<LoadedPlugin> plugin, std::string* error);

    std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
    std::vector<std::pair<int, std::function<void(LoadedPlugin&)>>> unloadListeners_;
    int nextListener_ = 1;
};

} // namespace ostrevin_host
