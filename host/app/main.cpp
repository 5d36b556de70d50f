// ostrevin-host: the stand-in host. Loads plugin modules, runs console
// lines against a simulated match, and shows what the plugins do.
#include "call_watch.h"
#include "config_file.h"
#include "console.h"
#include "crash_handler.h"
#include "history_file.h"
#include "host.h"
#include "language.h"
#include "options.h"
#include "overlay.h"
#include "plugin_folders.h"
#include "run_modes.h"
#include "running_call.h"
#include "settings_journal.h"
#include "signals.h"
#include "ui_commands.h"
#include "validator.h"
#ifdef OSTREVIN_HAVE_OPENGL
#include "gl_renderer.h"
#endif

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

using namespace ostrevin_host;

namespace {

int badArguments(const std::string& message)
{
    std::fprintf(stderr, "error: %s\nrun 'ostrevin-host --help' for the options\n", message.c_str());
    return 2;
}

int runValidator(const Options& options)
{
    return validateMain(options.validateArguments, options.trace, options.pluginFolder, [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
}

// The host takes the user's locale, as the game does; numbers in the
// console and the overlay are read and written with a decimal point
// whatever it says (Dear ImGui formats with the C library, so its numeric
// part stays "C").
void takeLocale()
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

// This run's settings on disk: config.cfg and the journal of each change.
SettingsJournal& settingsJournal()
{
    static SettingsJournal journal;
    return journal;
}

// The saved console variables of an earlier run, for the plugins to find,
// with what hosts that ended without saving left in their journals. A line
// that cannot be read is an error, and fails the run. From here on each
// change of a saved variable is on disk as soon as it is made.
void readSettings(Console& console, const std::string& configPath)
{
    if (configPath.empty()) return;
    std::vector<std::string> problems, notes;
    SettingsJournal& journal = settingsJournal();
    sdk().cvars.setSavedValues(journal.open(configPath, &problems, &notes));
    for (const std::string& n : notes) console.notice(n);
    for (const std::string& p : problems) console.error(p);
    journal.onError = [&console](const std::string& error) { console.error(error); };
    sdk().savedValueChanged = [&journal](const ConsoleVariable& var) { journal.changed(var.name, var.value); };
}

// Before the plugins are unloaded (a crash in an unload loses nothing): the
// console variables kept for the next run. False when they could not be
// written.
bool saveSettings(Console& console, const std::string& configPath, bool prompted)
{
    if (configPath.empty()) {
        if (prompted) std::fputs("note: the settings are not kept (--data DIR keeps them)\n", stderr);
        return true;
    }
    std::string error;
    if (!settingsJournal().save(sdk().cvars.valuesToSave(), false, &error)) {
        return console.error(error);
    }
    if (prompted) std::fprintf(stderr, "note: the settings are saved in %s\n", configPath.c_str());
    return true;
}

// After the plugins are unloaded: what their unloads changed, saved too,
// and the journal gone.
void finishSettings(Console& console, const std::string& configPath)
{
    if (configPath.empty()) return;
    sdk().savedValueChanged = nullptr;
    std::string error;
    if (!settingsJournal().finish(sdk().cvars.valuesToSave(), &error)) console.error(error);
    settingsJournal().onError = nullptr;
}

bool loadStartupPlugins(Host& host, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::string shadowed = shadowedPluginNote(host.console.pluginFolder(), name);
        if (!shadowed.empty()) host.console.notice(shadowed);
        std::string error;
        if (!host.load(name, &error)) {
            host.console.error(error);
            return false;
        }
    }
    return true;
}

// The host, from loading the start-up plugins to saving the settings.
// False, with *status 2, when it could not start: a start-up plugin did not
// load, or no window opened; else *status is 0 or, when any error was
// reported (a line failed, the settings could not be saved), 1.
bool runHost(const Options& options, int* status)
{
    Host host(options.pluginFolder);
    Console& console = host.console;
    host.trace(options.trace);
    console.echo = options.echo;

    const std::string configPath = dataFile(options, "config.cfg");
    console.setSettingsFile(configPath);
    readSettings(console, configPath);
    // A run that cannot start ends its journal too, before the console it
    // reports to goes: no later start takes it for a crashed host's.
    struct Finish {
        Console& console;
        const std::string& configPath;
        bool done = false;
        ~Finish()
        {
            if (!done) finishSettings(console, configPath);
        }
    } finish{console, configPath};

    Overlay overlay(host.plugins, options.width, options.height);
    addUiCommands(console, overlay);
#ifdef OSTREVIN_HAVE_OPENGL
    overlay.makeRenderer = [&options] { return makeOffscreenRenderer(options.width, options.height); };
#else
    console.removeCommand("screenshot");  // nothing draws the pictures in this build
#endif
    *status = 2;
    if (!loadStartupPlugins(host, options.plugins)) return false;
    console.runQueue();

    // The lines typed at the prompt or in the window, kept between runs.
    std::string historyPath = dataFile(options, "history");
    if (historyPath.empty()) historyPath = defaultHistoryPath();
    RunOutcome outcome;
    try {
        std::string error;
        if (!runLines(host, overlay, options, historyPath, &outcome, &error)) {
            console.error(error);
            return false;
        }
    } catch (const std::bad_alloc&) {
        console.error("out of memory; the host ends");
        outcome.ok = false;
    }
    saveSettings(console, configPath, outcome.prompted);
    host.plugins.unloadAll();
    finishSettings(console, configPath);
    finish.done = true;
    // Every error reported fails the run, wherever it came from: a line, a
    // plugin's exception, config.cfg, the save.
    *status = outcome.ok && console.errorCount() == 0 ? 0 : 1;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!readOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) return badArguments(error);
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (options.validate) return runValidator(options);

    // The data folder is the one given, whatever folder a plugin changes to.
    if (!options.dataFolder.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(options.dataFolder, ec);
        if (!ec) options.dataFolder = absolute.string();
    }
    takeLocale();
    // A crash names the plugin call it came in, and an ending signal while
    // a call hangs ends the host all the same (crash_handler.h, signals.h).
    installHostCrashHandler(describeRunningCall);
    watchPluginCalls({describeRunningCall, runningCallDepth, runningCallSerial});
    installStopSignals();
    const CallWatch watch(options.pluginTimeout);  // --plugin-timeout; none without it
    int status = 0;
    if (!runHost(options, &status)) return status;
    // An ending signal gives its own status, after the settings were saved.
    return stopRequested() ? stopStatus() : status;
}
