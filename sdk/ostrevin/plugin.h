// The plugin side of the host boundary: the base classes every plugin
// derives from, the record the host finds in a module, and the macro that
// defines a module's three exports.
//
// How the host loads a module, step by step. A step that fails ends the
// load with the error given here, and the host closes the module again
// (its teardown runs, except after step 2, where closing drops only the
// second reference to a module that stays loaded), having undone what the
// step says:
//  1. it opens the module (the platform's loader runs the module's start-up
//     code): "cannot load PATH: WHY";
//  2. it refuses a module that is loaded already (the same file by any name
//     is the same module, with the same object): "that module is loaded
//     already, as CLASS"; the loaded plugin stays as it was;
//  3. it reads and checks the `exports` record (ExportsRecord), then the
//     class name: "PATH is not a plugin: it has no 'exports' record",
//     "PATH is built for plugin interface N; this host speaks M", "PATH has
//     a broken 'exports' record: ..." (a text, getPluginFn or deleteMeFn
//     outside the module), "a plugin named CLASS is loaded already";
//  4. it gets the object: calls getPluginFn and takes a share of its own of
//     the std::shared_ptr<OstrevinPlugin> at the returned address. When
//     getPluginFn throws or hands out no object (a null, misaligned or
//     foreign address, an empty pointer): "PATH: getPlugin handed out no
//     plugin object", after it has called deleteMeFn;
//  5. it gives the object its services: `cvars` and `game`, of that
//     plugin's own (this step does not fail);
//  6. it calls onLoad(), once. When onLoad throws: "CLASS: onLoad failed;
//     the plugin is unloaded again", and the whole unload below runs,
//     onUnload() included.
// While the plugin is loaded the host calls its PluginSettingsWindow
// operations, if the object has that base, and the callables it registered
// or handed over.
//
// How the host unloads it (`plugin unload`, the host's end, a failed
// onLoad): the overlay closes the plugin's settings window; onUnload(); the
// host drops the plugin's commands, hooks, queued callables, timers and
// change callbacks; deleteMeFn; the host releases its own share; it drops
// again what the plugin's destructor handed over; it closes the module,
// whose teardown releases what the module still holds. Its
// console variables stay, with their values. A plugin whose code is
// running (a command, hook, callable, timer or change callback of its own
// that runs `plugin unload` on it) is not unloaded: "cannot unload CLASS
// from inside its own code".
//
// What every call of the host into plugin code promises (the operations
// below, the commands, hooks and callables it registered or handed over):
//  - thread: it comes on the host's one thread, the one that loaded the
//    plugin, and never beside another; a call runs inside another only
//    when plugin code runs a console line (executeCommand) that reaches it,
//    or writes a variable whose change callbacks then run (setValue);
//  - re-entry: plugin code may call every SDK class from there. Of those,
//    only executeCommand (the line's commands, a plugin that the line
//    loads, an event that it fires) and CVarWrapper::setValue (the change
//    callbacks of a write that changes the variable) run plugin code
//    before they return;
//  - a throw: whatever the plugin throws (a std::exception or anything
//    else) is caught where its code returns to the host and reported as an
//    error of the plugin ("CLASS: onLoad threw: MESSAGE", "CLASS: hook on
//    "EVENT" threw an exception"), which fails the console line it ran in;
//    what else follows is said at each call. The plugin's destructors and
//    its module's teardown run outside that: a throw from them ends the
//    process;
//  - the locale: a numeric locale (LC_NUMERIC) that the call left changed
//    is put back as the host had it, with a note the first time.
#pragma once

#include "export.h"
#include "cvar.h"
#include "game.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrevin {

/// The interface number of this SDK; the host refuses a module built for
/// another one.
enum { ABI_VERSION = 95 };

/// Plugin kinds the host interprets.
enum PluginKind { PLUGINKIND_DEFAULT = 1 };

/// The record a module exports as data under the name `exports`: 64 bytes,
/// every address absolute, every text NUL-terminated and in the module.
struct ExportsRecord {
    std::int32_t abiVersion;   ///<  0: ABI_VERSION the module is built for
    std::int32_t padding0;     ///<  4: zero
    const char* sourcePath;    ///<  8: source file that defines the record
    const char* className;     ///< 16: the plugin class's name
    const char* pluginTitle;   ///< 24: one sentence on what the plugin does
    const char* versionText;   ///< 32: "major.minor.patch.build"
    std::int32_t pluginKind;   ///< 40: a PluginKind
    std::int32_t padding1;     ///< 44: zero
    std::uintptr_t (*getPluginFn)();  ///< 48: address of getPlugin
    void (*deleteMeFn)();             ///< 56: address of deleteMe
};

static_assert(sizeof(void*) != 8 || sizeof(ExportsRecord) == 64,
              "the exports record is 64 bytes on 64-bit platforms");

namespace Plugin {

/// The base class of every plugin. The host sets `cvars` and `game` before
/// it calls onLoad(), and reaches the object only through this part and the
/// PluginSettingsWindow part. The module that defines a plugin also builds
/// and exports this class (compile ostrevin/OstrevinPlugin.cpp into it).
class OSTREVIN_PLUGIN_API OstrevinPlugin {
public:
    /// Called once, after `cvars` and `game` are filled: the host's first
    /// call of the object. What it registers works at once: a line that it
    /// executes may run its own commands. A throw fails the load, and the
    /// host unloads the plugin again (onUnload() still runs).
    virtual void onLoad();
    /// Called once, whether onLoad() returned or threw, after the plugin's
    /// settings window is closed and before the host drops the plugin's
    /// commands, hooks, queued callables, timers and change callbacks
    /// itself: they still work inside
    /// it. A throw is reported and the unload goes on.
    virtual void onUnload();

    /// Both handles empty.
    OstrevinPlugin();
    OstrevinPlugin(const OstrevinPlugin& other);
    OstrevinPlugin(OstrevinPlugin&& other) noexcept;
    OstrevinPlugin& operator=(const OstrevinPlugin& other);
    OstrevinPlugin& operator=(OstrevinPlugin&& other) noexcept;
    /// Not virtual: the module's shared owner destroys the object as its full
    /// class. Releases `game` first, then `cvars`.
    ~OstrevinPlugin();

    /// This plugin's console service.
    std::shared_ptr<CVarManagerWrapper> cvars;
    /// This plugin's game service.
    std::shared_ptr<GameWrapper> game;
};

/// A plugin's settings panel in the host's overlay. Each frame of the
/// settings window, while it is open (between onLoad() and onUnload()), the
/// host begins the window, calls bindUiContext() with its Dear ImGui context
/// and then drawSettings(), and ends the window; the panel begins and ends
/// no window of its own. The Execute callables that the panel handed over
/// run after the frame.
///
/// Like OstrevinPlugin, the module carries this class itself: its
/// destructor, virtual table and type information come with
/// ostrevin/OstrevinPlugin.cpp, so that the module imports nothing of the
/// interface from pluginsdk, only the wrapper classes. They stay inside the
/// module; the host has a copy of its own and finds the panel by the type's
/// name.
class PluginSettingsWindow {
public:
    virtual ~PluginSettingsWindow();
    /// Draws one frame of the panel into the host's current window. A panel
    /// that throws, or leaves Dear ImGui otherwise than it found it (a stack
    /// pushed or popped too many, a window begun or ended, another context
    /// current), is repaired after: the host puts Dear ImGui back, closes
    /// the settings window and reports it as an error once, naming the
    /// plugin: "CLASS's panel threw: MESSAGE; its settings window is
    /// closed". Its window is not drawn again until it is opened again.
    virtual void drawSettings() = 0;
    /// The caption under which the host lists the panel and names its
    /// window; asked for each time the host lists or opens it. A panel whose
    /// caption is empty, or whose settingsTitle() throws (reported as any
    /// throw), is left out of the lists, and opening it is refused:
    /// "CLASS's settingsTitle() is empty, so its settings window has no
    /// caption" ("threw" for a throw).
    virtual std::string settingsTitle() = 0;
    /// Makes `context` (an ImGuiContext*) current for the plugin's own
    /// Dear ImGui, which must be the host's release and configuration.
    /// Called before every drawSettings(), as the plugin may have made
    /// another context current in between. A throw is reported, and
    /// drawSettings() is called all the same.
    virtual void bindUiContext(std::uintptr_t context) = 0;
};

} // namespace Plugin
} // namespace Ostrevin

/// Defines a module's exports for the plugin class `classType`:
///  - `pluginInstance`, the module's shared owner of the one plugin object,
///    made from the full class so that the last release destroys it as such;
///  - `getPlugin`: makes the object if there is none, and returns the address
///    of `pluginInstance` on every call;
///  - `deleteMe`: empties `pluginInstance`, then releases its share; does
///    nothing when it is empty;
///  - the `exports` record.
/// Use it once, at namespace scope, in the file that defines the plugin.
#define OSTREVIN_PLUGIN(classType, title, version, kind)                        \
    static std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin> pluginInstance;    \
    OSTREVIN_EXTERN_C OSTREVIN_DLL_EXPORT std::uintptr_t getPlugin()            \
    {                                                                           \
        if (!pluginInstance) {                                                  \
            classType* object = new classType();                                \
            pluginInstance = std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin>(object); \
        }                                                                       \
        return reinterpret_cast<std::uintptr_t>(&pluginInstance);               \
    }                                                                           \
    OSTREVIN_EXTERN_C OSTREVIN_DLL_EXPORT void deleteMe()                       \
    {                                                                           \
        if (!pluginInstance) return;                                            \
        std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin> share;                \
        share.swap(pluginInstance);                                             \
    }                                                                           \
    OSTREVIN_EXTERN_C OSTREVIN_DLL_EXPORT const Ostrevin::ExportsRecord exports = { \
        Ostrevin::ABI_VERSION, 0, __FILE__, #classType, title, version, kind, 0, \
        &getPlugin, &deleteMe}
