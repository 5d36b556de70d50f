#include "plugin_manager.h"

#include "exports.h"
#include "plugin_folders.h"
#include "running_call.h"

#include <algorithm>
#include <filesystem>

namespace ostrevin_host {

namespace {

void hostNote(const char* op, const std::string& args)
{
    sdk().note(0, op, args);
}

} // namespace

std::vector<std::string> UnloadReport::problems() const
{
    std::vector<std::string> out;
    if (moduleStayed) out.push_back("the module stayed in memory after it was closed");
    if (handlesLeft) out.push_back(std::to_string(handlesLeft) + " of its handles are still alive");
    if (servicesLeft) out.push_back("its console or game service is still shared");
    return out;
}

PluginManager::~PluginManager()
{
    unloadAll();
}

std::string PluginManager::resolve(const std::string& search, const std::string& nameOrPath, std::string* error)
{
    if (nameOrPath.find_first_of("/\\") != std::string::npos) return nameOrPath;
    const std::vector<std::string> found = findPluginModules(search, nameOrPath);
    if (!found.empty()) return found.front();
    if (error) {
        // "A", "A or B", "A, B or C".
        const std::vector<std::string> folders = splitPluginFolders(search);
        std::string named;
        for (std::size_t i = 0; i < folders.size(); ++i)
            named += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
        *error = "no plugin module named '" + nameOrPath + "' in the plugins folder" +
                 (folders.size() > 1 ? "s " : " ") + named +
                 " (--plugins DIR sets another)";
    }
    return std::string();
}

namespace {

// The steps of a load, in the order plugin.h lists them. Each false leaves
// `error` saying why; what a step began it undoes itself, and the module
// closes when the caller drops the LoadedPlugin that holds it.

// 1. The module, opened by the platform's loader (which runs its start-up).
bool openModule(LoadedPlugin& plugin, std::string* error)
{
    std::string why;
    {
        // Its static constructors are its code too: a crash or a hang in
        // them is reported as one in any of its calls.
        const RunningCallMark mark(std::filesystem::path(plugin.path).filename().string(), "module start-up");
        if (plugin.module.open(plugin.path, &why)) return true;
    }
    *error = "cannot load " + plugin.path + ": " + why;
    return false;
}

// 2. The same file again gives the same module, and with it the same plugin
// object: refused. Closing this reference leaves the other one.
bool notLoadedAlready(const LoadedPlugin& plugin, const std::vector<std::unique_ptr<LoadedPlugin>>& loaded,
                      std::string* error)
{
    const void* exportsSymbol = plugin.module.symbol("exports");
    if (!exportsSymbol) return true;  // step 3 refuses it
    for (const auto& other : loaded) {
        if (other->module.contains(exportsSymbol)) {
            *error = "that module is loaded already, as " + other->className;
            return false;
        }
    }
    return true;
}

// 3. The exports record: present, built for this interface, sound.
bool readRecord(LoadedPlugin& plugin, std::string* error)
{
    const ExportsReading reading = readExports(plugin.module);
    const std::string& path = plugin.path;
    switch (reading.fault()) {
    case ExportsReading::NoRecord: *error = path + " is not a plugin: it has no 'exports' record"; return false;
    case ExportsReading::OtherInterface:
        *error = path + " is built for plugin interface " + std::to_string(reading.record.abiVersion) +
                 "; this host speaks " + std::to_string(Ostrevin::ABI_VERSION);
        return false;
    case ExportsReading::BrokenText:
        *error = path + " has a broken 'exports' record: a text is missing or lies outside the module";
        return false;
    case ExportsReading::EntryOutside:
        *error = path + " has a broken 'exports' record: getPlugin or deleteMe lies outside the module";
        return false;
    case ExportsReading::Sound: break;
    }
    plugin.exports = reading.record;
    plugin.className = reading.className;
    plugin.title = reading.title;
    plugin.version = reading.version;
    return true;
}

// 4. The object, reached through the shared handle at getPlugin's address,
// under an owner of its own. Without one, deleteMe, and the owner goes.
bool getObject(LoadedPlugin& plugin, std::string* error)
{
    SdkState& s = sdk();
    plugin.owner = s.addOwner(plugin.className);
    const Ostrevin::ExportsRecord& ex = plugin.exports;
    hostNote("host.load", plugin.className + ", " + plugin.path);
    std::uintptr_t address = 0;
    const bool ok = s.callPlugin(plugin.owner, "getPlugin", [&] { address = ex.getPluginFn(); });
    if (ok && address && plugin.module.contains(reinterpret_cast<const void*>(address)) &&
        address % alignof(std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin>) == 0)
        plugin.object = *reinterpret_cast<const std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin>*>(address);
    if (plugin.object) return true;
    *error = plugin.path + ": getPlugin handed out no plugin object";
    s.callPlugin(plugin.owner, "deleteMe", [&] { ex.deleteMeFn(); });
    s.removeOwner(plugin.owner);
    return false;
}

// 5. Its own services, so that exactly its registrations can be dropped.
// When the game service goes, the note says how many shares of the console
// service are left: the order of releases shows in the journal.
void giveServices(LoadedPlugin& plugin)
{
    SdkState& s = sdk();
    auto cvarsWatch = std::make_shared<std::weak_ptr<CVarManagerWrapper>>();
    std::shared_ptr<CVarManagerWrapper> cvars = s.makeConsoleService(plugin.owner, [](HandleKind) {
        hostNote("host.serviceReleased", "CVarManagerWrapper");
    });
    std::shared_ptr<GameWrapper> game = s.makeGameService(plugin.owner, [cvarsWatch](HandleKind) {
        hostNote("host.serviceReleased", "GameWrapper, console shares left: " + std::to_string(cvarsWatch->use_count()));
    });
    *cvarsWatch = cvars;
    plugin.cvars = cvars;
    plugin.game = game;
    plugin.object->cvars = std::move(cvars);
    plugin.object->game = std::move(game);
    plugin.panel = dynamic_cast<Ostrevin::Plugin::PluginSettingsWindow*>(plugin.object.get());
}

} // namespace

LoadedPlugin* PluginManager::load(const std::string& path, std::string* error)
{
    auto plugin = std::make_unique<LoadedPlugin>();
    plugin->path = path;
    if (!openModule(*plugin, error) || !notLoadedAlready(*plugin, plugins_, error) || !readRecord(*plugin, error))
        return nullptr;
    if (find(plugin->className)) {
        *error = "a plugin named " + plugin->className + " is loaded already";
        return nullptr;
    }
    if (!getObject(*plugin, error)) return nullptr;
    giveServices(*plugin);
    return runOnLoad(std::move(plugin), error);
}

// 6. Listed, then onLoad; a throw unloads it again, as `unload` does.
LoadedPlugin* PluginManager::runOnLoad(std::unique_ptr<LoadedPlugin> plugin, std::string* error)
{
    LoadedPlugin* raw = plugin.get();
    plugins_.push_back(std::move(plugin));
    hostNote("host.onLoad", raw->className);
    if (sdk().callPlugin(raw->owner, "onLoad", [raw] { raw->object->onLoad(); })) return raw;
    *error = raw->className + ": onLoad failed; the plugin is unloaded again";
    std::string ignored;
    unload(raw->className, &ignored);
    return nullptr;
}

bool PluginManager::unload(const std::string& name, std::string* error, UnloadReport* report)
{
    return unload(name, UnloadOptions(), error, report);
}

bool PluginManager::unload(const std::string& name, const UnloadOptions& options, std::string* error,
                           UnloadReport* report)
{
    auto it = std::find_if(plugins_.begin(), plugins_.end(),
                           [&](const std::unique_ptr<LoadedPlugin>& p) { return samePluginName(p->className, name); });
    if (it == plugins_.end()) {
        *error = "no plugin named " + name + " is loaded";
        return false;
    }
    LoadedPlugin& p = **it;
    SdkState& s = sdk();
    if (s.callDepth(p.owner) > 0) {
        *error = "cannot unload " + p.className + " from inside its own code";
        return false;
    }

    for (auto& listener : std::vector<std::pair<int, std::function<void(LoadedPlugin&)>>>(unloadListeners_))
        listener.second(p);
    hostNote("host.onUnload", p.className);
    s.callPlugin(p.owner, "onUnload", [&] { p.object->onUnload(); });
    // Its commands, hooks, queued callables, timers and change callbacks hold its address without a
    // share: they go before the object can.
    s.dropOwner(p.owner);
    if (options.callDeleteMe) {
        hostNote("host.deleteMe", p.className);
        s.callPlugin(p.owner, "deleteMe", [&] { p.exports.deleteMeFn(); });
    }
    p.panel = nullptr;
    hostNote("host.releaseShare", p.className);
    s.callPlugin(p.owner, "destructor", [&] { p.object.reset(); });
    // Its destructor (in deleteMe or the share's release) may hand over
    // more; their code goes with the module, so they go before it.
    s.dropOwner(p.owner);
    hostNote("host.closeModule", p.className);
    {
        const RunningCallMark mark(p.className, "module end");  // its static destructors
        p.module.close();
    }

    UnloadReport found;
    found.moduleStayed = Module::isLoaded(p.path);
    for (HandleId h : s.handles.liveHandles(p.owner)) found.handlesAlive.push_back(s.describeHandle(h));
    found.handlesLeft = found.handlesAlive.size();
    found.servicesLeft = !p.cvars.expired() || !p.game.expired();
    if (report) *report = found;
    s.removeOwner(p.owner);
    plugins_.erase(it);
    return true;
}

void PluginManager::unloadAll()
{
    while (!plugins_.empty()) {
        std::string ignored;
        if (!unload(plugins_.back()->className, &ignored, nullptr)) break;
    }
}

int PluginManager::addUnloadListener(std::function<void(LoadedPlugin&)> listener)
{
    unloadListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void PluginManager::removeUnloadListener(int id)
{
    unloadListeners_.erase(std::remove_if(unloadListeners_.begin(), unloadListeners_.end(),
                                          [id](const auto& l) { return l.first == id; }),
                           unloadListeners_.end());
}

LoadedPlugin* PluginManager::find(const std::string& name)
{
    for (auto& p : plugins_)
        if (samePluginName(p->className, name)) return p.get();
    return nullptr;
}

LoadedPlugin* PluginManager::findByClassOrModule(const std::string& name)
{
    if (LoadedPlugin* p = find(name)) return p;
    for (auto& p : plugins_)
        if (samePluginName(std::filesystem::path(p->path).stem().string(), name)) return p.get();
    return nullptr;
}

} // namespace ostrevin_host
