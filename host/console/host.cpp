#include "host.h"

#include "game_commands.h"
#include "language.h"

#include <cstdio>

namespace ostrevin_host {

namespace {

// The SDK state is emptied before the plugin manager and the console are
// made on it.
PluginManager& afterReset(PluginManager& plugins)
{
    sdk().reset();
    return plugins;
}

} // namespace

Host::Host(std::string pluginFolder) : console(afterReset(plugins), std::move(pluginFolder))
{
    // The simulated game's commands follow the console's own in `help`.
    addGameCommands(console);
    pluginError_ = [this](OwnerId owner, const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "%serror: %s: %s\n", escapeText(console.where()).c_str(),
                     escapeText(sdk().ownerName(owner)).c_str(), escapeText(message).c_str());
        std::fflush(stderr);
    };
    // Whatever sink shows it, an error about a plugin (its exception, a
    // call refused) fails the line, as the console's own errors do.
    sdk().errorSink = [this](OwnerId owner, const std::string& message) {
        console.countError();
        if (pluginError_) pluginError_(owner, message);
    };
    sdk().noteSink = [this](const std::string& message) { console.notice(message); };
    // A hook on an event the game never fires by itself is no failure (the
    // real game has many more), but is most often a typo.
    sdk().hookObserver = [this](OwnerId owner, const std::string& eventName) {
        const std::string message = hookOnUnknownEvent(eventName);
        if (!message.empty()) console.notice(sdk().ownerName(owner) + ": " + message);
    };
}

Host::~Host()
{
    plugins.unloadAll();
    trace(false);
    sdk().errorSink = nullptr;
    sdk().hookObserver = nullptr;
    sdk().reset();
}

LoadedPlugin* Host::load(const std::string& nameOrPath, std::string* error)
{
    const std::string path = console.resolvePlugin(nameOrPath, error);
    return path.empty() ? nullptr : plugins.load(path, error);
}

void Host::trace(bool on)
{
    if (!on) {
        sdk().journal.observer = nullptr;
        return;
    }
    sdk().journal.observer = [](const JournalEntry& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "trace: [%s] %s\n", sdk().ownerName(e.owner).c_str(), e.text().c_str());
    };
}

Host::Sinks Host::sinks() const
{
    return Sinks{console.out, console.err, console.note, sdk().logSink, pluginError_};
}

Host::Sinks Host::silent()
{
    Sinks s;
    s.out = s.err = s.note = [](const std::string&) {};
    s.log = s.pluginError = [](OwnerId, const std::string&) {};
    return s;
}

void Host::setSinks(const Sinks& s)
{
    console.out = s.out;
    console.err = s.err;
    console.note = s.note;
    sdk().logSink = s.log;
    pluginError_ = s.pluginError;
}

} // namespace ostrevin_host
