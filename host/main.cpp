// ostrevin-host: the stand-in host. Loads plugin modules, runs console
// lines against a simulated match, and shows what the plugins do.
#include "config_file.h"
#include "console.h"
#include "plugin_manager.h"
#include "self_path.h"
#include "validator.h"
#include "overlay/overlay.h"
#include "overlay/ui_commands.h"
#ifdef OSTREVIN_HAVE_OPENGL
#include "overlay/gl_renderer.h"
#endif
#ifdef OSTREVIN_HAVE_WINDOW
#include "overlay/sdl_window.h"
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace ostrevin;

namespace {

// Printed by --help. The statuses it lists are those main returns: 2 from badArguments or a
// start-up plugin that failed, 1 when a line or the config write failed.
const char* const kUsage =
    "usage: ostrevin-host [--plugins DIR] [--plugin NAME|PATH]... [--trace] [--size WxH] [--window]\n"
    "                     [SCRIPT]... [-c LINE]...\n"
    "\n"
    "Loads the --plugin modules, runs the console lines of each SCRIPT, then each\n"
    "-c LINE; then, with --window, shows the overlay in a window; with none of\n"
    "these, reads lines from standard input.\n"
    "\n"
    "  --plugins DIR   where plugin NAMEs are found (default: plugins/ beside bin/)\n"
    "  --plugin NAME   loads a plugin at start-up: a module path, or NAME in DIR\n"
    "  --trace         prints every SDK call of the plugins to standard error\n"
    "  --data DIR      keeps the saved console variables in DIR/config.cfg\n"
    "  --size WxH      the overlay's size in pixels (default: 1280x720)\n"
    "  --window        opens a window with the overlay and a console window\n"
    "  -c LINE         runs one console line\n"
    "  --help          prints this text\n"
    "\n"
    "Exit status: 0 when every line succeeded, 1 when a line failed, 2 for bad\n"
    "arguments or a start-up plugin that did not load. Type 'help' at the console\n"
    "for its commands.\n";

// The command line as main reads it. Scripts and lines keep their order, and width and height hold
// the --size default until parseSize replaces them.
struct Options {
    std::string pluginFolder;
    std::string dataFolder;
    std::vector<std::string> plugins;
    std::vector<std::string> scripts;
    std::vector<std::string> lines;
    bool trace = false;
    bool window = false;
    int width = 1280, height = 720;
};

bool parseSize(const std::string& text, int* width, int* height)
{
    int w = 0, h = 0;
    char rest = 0;
    // The trailing %c catches anything after the height: "1280x720" converts 2 values and passes,
    // "1280x720p" converts 3 and fails. Each side must lie between 64 and 8192.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
        return false;
    *width = w;
    *height = h;
    return true;
}

int badArguments(const std::string& message)
{
    std::fprintf(stderr, "error: %s\nrun 'ostrevin-host --help' for the options\n", message.c_str());
    // 2 is the exit status kUsage gives for bad arguments.
    return 2;
}

} // namespace

// ostrevin-host validate ...: the validator reads its own options.
int validateCommand(int argc, char** argv)
{
    // argv + 2 drops the program name and the word validate. Each line the validator reports is
    // printed and flushed at once.
    return validateMain(std::vector<std::string>(argv + 2, argv + argc), [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
}

int main(int argc, char** argv)
{
    // validate is recognised only as the very first argument, before any option is read.
    if (argc >= 2 && std::string(argv[1]) == "validate") return validateCommand(argc, argv);
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so a value starting
        // with '-' is never read as an option. Returns false when the option is the last argument.
        auto value = [&](std::string* to) {
            if (i + 1 >= argc) return false;
            *to = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--plugins") {
            if (!value(&opt.pluginFolder)) return badArguments("--plugins needs a folder");
        } else if (arg == "--plugin") {
            if (!value(&v)) return badArguments("--plugin needs a name or path");
            opt.plugins.push_back(v);
        } else if (arg == "--data") {
            if (!value(&opt.dataFolder)) return badArguments("--data needs a folder");
        } else if (arg == "--trace") {
            opt.trace = true;
        } else if (arg == "--window") {
            opt.window = true;
        } else if (arg == "--size") {
            if (!value(&v) || !parseSize(v, &opt.width, &opt.height))
                return badArguments("--size needs WIDTHxHEIGHT in pixels, e.g. 1280x720");
        } else if (arg == "-c") {
            if (!value(&v)) return badArguments("-c needs a console line");
            opt.lines.push_back(v);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badArguments("unknown option " + arg);
        } else {
            opt.scripts.push_back(arg);
        }
    }
    // Without --plugins, the folder is plugins beside the bin folder, so a/bin gives a/plugins.
    // When the executable's folder is unknown, it is a plugins folder relative to the working
    // directory.
    if (opt.pluginFolder.empty()) {
        std::string bin = executableDir();
        opt.pluginFolder = bin.empty() ? "plugins" : (std::filesystem::path(bin).parent_path() / "plugins").string();
    }

    // The host takes the user's locale, as the game does; numbers in the
    // console and the overlay are read and written with a decimal point
    // whatever it says (Dear ImGui formats with the C library, so its
    // numeric part stays "C").
    std::setlocale(LC_ALL, "");
    // Must come after the LC_ALL call, which would otherwise set the numeric part from the user's
    // locale too.
    std::setlocale(LC_NUMERIC, "C");

    SdkState& s = sdk();
    // Flushing standard output first keeps an error after the output printed before it when both
    // streams go to one terminal.
    s.errorSink = [](OwnerId owner, const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s: %s\n", sdk().ownerName(owner).c_str(), message.c_str());
    };
    if (opt.trace) {
        // Installed only with --trace; the same flush keeps trace lines in order with the normal
        // output.
        s.journal.observer = [](const JournalEntry& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "trace: [%s] %s\n", sdk().ownerName(e.owner).c_str(), e.text().c_str());
        };
    }

    // Empty without --data, and then no config is read or written.
    const std::string configPath =
        opt.dataFolder.empty() ? std::string() : (std::filesystem::path(opt.dataFolder) / "config.cfg").string();
    if (!configPath.empty()) {
        std::vector<std::string> problems;
        // The saved values are read in before any plugin loads.
        s.cvars.setSavedValues(readConfig(configPath, &problems));
        for (const std::string& p : problems) std::fprintf(stderr, "error: %s\n", p.c_str());
    }

    int status = 0;
    {
        PluginManager plugins;
        Console console(plugins, opt.pluginFolder);
        Overlay overlay(plugins, opt.width, opt.height);
        addUiCommands(console, overlay);
#ifdef OSTREVIN_HAVE_OPENGL
        // The overlay gets a function that makes an off-screen renderer of the --size size, not a
        // renderer.
        overlay.makeRenderer = [&opt] { return makeOffscreenRenderer(opt.width, opt.height); };
#endif
        for (const std::string& name : opt.plugins) {
            std::string error;
            // resolve gives an empty path when no module matches the name.
            const std::string path = PluginManager::resolve(opt.pluginFolder, name);
            if (path.empty()) error = "no plugin module named '" + name + "' in the plugins folder (--plugins)";
            // A start-up plugin that does not load ends the host with status 2 before any script
            // runs.
            if (path.empty() || !plugins.load(path, &error)) {
                console.err(error);
                return 2;
            }
        }
        console.runQueue();

        bool ok = true;
        // The call comes before && ok, so every script and line runs even after one has failed.
        for (const std::string& script : opt.scripts) ok = console.runFile(script) && ok;
        for (const std::string& line : opt.lines) ok = console.runLine(line) && ok;
        // --window runs after the scripts and -c lines. Standard input is read only when there are
        // no scripts, no lines and no window.
        if (opt.window) {
#ifdef OSTREVIN_HAVE_WINDOW
            std::string error;
            if (!runWindow(overlay, console, &error)) {
                console.err(error);
                ok = false;
            }
#else
            console.err("this build of the host has no window (--window)");
            ok = false;
#endif
        } else if (opt.scripts.empty() && opt.lines.empty()) {
            const bool prompt = interactiveTerminal();
            std::string line;
            while (true) {
                if (prompt) {
                    std::fputs("ostrevin> ", stdout);
                    std::fflush(stdout);
                }
                if (!std::getline(std::cin, line)) break;
                // Drops the carriage return of a line that ended in CR LF.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ok = console.runLine(line) && ok;
            }
            // Ends the last prompt's line when the input runs out.
            if (prompt) std::fputc('\n', stdout);
        }
        status = ok ? 0 : 1;
        plugins.unloadAll();
    }
    if (!configPath.empty()) {
        std::string error;
        // The values are taken after the plugins are unloaded. A failed write makes the status 1
        // even when every line succeeded.
        if (!writeConfig(configPath, s.cvars.valuesToSave(), &error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            status = 1;
        }
    }
    // Tracing stops before main returns.
    s.journal.observer = nullptr;
    return status;
}
