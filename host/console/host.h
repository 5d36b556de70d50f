// One running host: the SDK state that plugins reach, the plugin manager,
// and the console on them, with the sinks that their output goes to.
//
// The program makes one; so do the validator's child processes, the window,
// the tests and the benchmarks. Only one lives at a time, since the SDK
// state it drives is the one of the process.
#pragma once

#include "console.h"
#include "plugin_manager.h"

#include <functional>
#include <string>

namespace ostrevin_host {

class Host {
public:
    /// Starts from an empty SDK state. The console writes its output to
    /// standard output and its errors and notes to standard error; a
    /// plugin's log lines go to standard output, its errors to standard
    /// error as "FILE:LINE: error: PLUGIN: MESSAGE" (the place of the script
    /// line running, when there is one), escaped as every error is.
    explicit Host(std::string pluginFolder);
    /// Unloads every plugin, the last loaded first, then empties the SDK
    /// state again.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    PluginManager plugins;
    Console console;

    /// Loads the plugin NAME or PATH, found as `plugin load` finds it;
    /// nullptr, with the reason, when it is not there or did not load.
    LoadedPlugin* load(const std::string& nameOrPath, std::string* error);

    /// With `on`, every SDK call of the plugins is written to standard
    /// error as "trace: [PLUGIN] CALL".
    void trace(bool on);

    /// Where everything the host and its plugins say goes.
    struct Sinks {
        std::function<void(const std::string&)> out;   ///< command output
        std::function<void(const std::string&)> err;   ///< errors, without "error: "
        std::function<void(const std::string&)> note;  ///< notes, without "note: "
        std::function<void(OwnerId, const std::string&)> log;          ///< a plugin's log lines
        std::function<void(OwnerId, const std::string&)> pluginError;  ///< the host's errors about a plugin
    };
    Sinks sinks() const;
    void setSinks(const Sinks& sinks);
    /// Sinks that drop everything, for a host that runs unseen (a fuzzer).
    static Sinks silent();

    /// Replaces the sinks for as long as it lives, then puts back the ones
    /// there were.
    class SinkScope {
    public:
        SinkScope(Host& host, const Sinks& sinks) : host_(host), saved_(host.sinks()) { host.setSinks(sinks); }
        ~SinkScope() { host_.setSinks(saved_); }
        SinkScope(const SinkScope&) = delete;
        SinkScope& operator=(const SinkScope&) = delete;

    private:
        Host& host_;
        Sinks saved_;
    };

private:
    // The host's errors about a plugin go here after they are counted as
    // the console's errors.
    std::function<void(OwnerId, const std::string&)> pluginError_;
};

} // namespace ostrevin_host
