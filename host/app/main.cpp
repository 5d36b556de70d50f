// ostrevin-host: the stand-in host. Loads plugin modules, runs console
// lines against a simulated match, and shows what the plugins do.
#include "config_file.h"
#include "console.h"
#include "host.h"
#include "language.h"
#include "line_reader.h"
#include "prompt.h"
#include "signals.h"
#include "plugin_manager.h"
#include "paths.h"
#include "terminal.h"
#include "validator.h"
#include "overlay.h"
#include "ui_commands.h"
#ifdef OSTREVIN_HAVE_OPENGL
#include "gl_renderer.h"
#endif
#ifdef OSTREVIN_HAVE_WINDOW
#include "sdl_window.h"
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

using namespace ostrevin;

namespace {

const char* const kUsage =
    "usage: ostrevin-host [--plugins DIR] [--plugin NAME|PATH]... [--trace] [--data DIR] [--echo]\n"
    "                     [--size WxH] [--window] [SCRIPT]... [-c LINE]...\n"
    "       ostrevin-host [--trace] validate PATH [VALIDATE OPTIONS]\n"
    "\n"
    "Loads the --plugin modules, runs the console lines of each SCRIPT, then each\n"
    "-c LINE; then, with --window, shows the overlay in a window; with none of\n"
    "these, reads lines from standard input (at a terminal: a prompt with line\n"
    "editing, history and Tab completion; 'quit' or Ctrl-D leaves it).\n"
    "'validate PATH' runs the conformance checks on a plugin module instead\n"
    "('ostrevin-host validate --help' lists its options).\n"
    "\n"
    "  --plugins DIR   where plugin NAMEs are found (default: plugins/ beside bin/)\n"
    "  --plugin NAME   loads a plugin at start-up: a module path, or NAME in DIR\n"
    "  --trace         prints every SDK call of the plugins to standard error\n"
    "  --data DIR      keeps the saved console variables in DIR/config.cfg (and the\n"
    "                  prompt's history in DIR/history)\n"
    "  --echo          prints each line to standard error before it runs, after '+ '\n"
    "  --size WxH      the overlay's size in pixels (default: 1280x720)\n"
    "  --window        opens a window with the overlay and a console window\n"
    "  -c LINE         runs one console line\n"
    "  --help          prints this text\n"
    "An option's value may also follow it after '=' (--plugins=DIR); a value that\n"
    "starts with '-' must be given so.\n"
    "\n"
    "Exit status: 0 when every line succeeded, 1 when a line failed, 2 for bad\n"
    "arguments or a start-up plugin that did not load; 129, 130 or 143 when\n"
    "SIGHUP, SIGINT or SIGTERM ended it (the settings are saved first). Type\n"
    "'help' at the console for its commands.\n";

struct Options {
    std::string pluginFolder;
    std::string dataFolder;
    std::vector<std::string> plugins;
    std::vector<std::string> scripts;
    std::vector<std::string> lines;
    bool trace = false;
    bool echo = false;
    bool window = false;
    int width = 1280, height = 720;
};

bool parseSize(const std::string& text, int* width, int* height)
{
    int w = 0, h = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
        return false;
    *width = w;
    *height = h;
    return true;
}

int badArguments(const std::string& message)
{
    std::fprintf(stderr, "error: %s\nrun 'ostrevin-host --help' for the options\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --name=VALUE gives a value that may start with '-'.
        std::string inlineValue;
        bool hasInline = false;
        const std::size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
            hasInline = true;
        }
        // A value never is the next option: "--plugins -c LINE" lacks a folder.
        auto value = [&](std::string* to) {
            if (hasInline) {
                *to = inlineValue;
                return true;
            }
            if (i + 1 >= argc || (argv[i + 1][0] == '-' && argv[i + 1][1] != 0)) return false;
            *to = argv[++i];
            return true;
        };
        auto flag = [&] { return !hasInline || badArguments(arg + " takes no value") == 0; };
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
            if (!flag()) return 2;
            opt.trace = true;
        } else if (arg == "--echo") {
            if (!flag()) return 2;
            opt.echo = true;
        } else if (arg == "--window") {
            if (!flag()) return 2;
            opt.window = true;
        } else if (arg == "--size") {
            if (!value(&v) || !parseSize(v, &opt.width, &opt.height))
                return badArguments("--size needs WIDTHxHEIGHT in pixels, e.g. 1280x720");
        } else if (arg == "-c") {
            if (!value(&v)) return badArguments("-c needs a console line");
            opt.lines.push_back(v);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badArguments("unknown option " + arg);
        } else if (arg == "validate" && opt.scripts.empty()) {
            // The validator, after the one option it shares (--trace).
            if (!opt.plugins.empty() || !opt.lines.empty() || !opt.pluginFolder.empty() || !opt.dataFolder.empty() ||
                opt.echo || opt.window)
                return badArguments("validate takes only --trace before it; its own options follow it");
            const std::vector<std::string> rest(argv + i + 1, argv + argc);
            return validateMain(rest, opt.trace, [](const std::string& line) {
                std::fwrite(line.data(), 1, line.size(), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            });
        } else {
            opt.scripts.push_back(arg);
        }
    }
    if (opt.pluginFolder.empty()) {
        std::string bin = executableDir();
        opt.pluginFolder = bin.empty() ? "plugins" : (std::filesystem::path(bin).parent_path() / "plugins").string();
    }

    // The host takes the user's locale, as the game does; numbers in the
    // console and the overlay are read and written with a decimal point
    // whatever it says (Dear ImGui formats with the C library, so its
    // numeric part stays "C").
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    installStopSignals();

    int status = 0;
    bool prompted = false;
    {
        Host host(opt.pluginFolder);
        Console& console = host.console;
        PluginManager& plugins = host.plugins;
        host.trace(opt.trace);
        console.echo = opt.echo;

        const std::string configPath =
            opt.dataFolder.empty() ? std::string() : (std::filesystem::path(opt.dataFolder) / "config.cfg").string();
        if (!configPath.empty()) {
            std::vector<std::string> problems;
            sdk().cvars.setSavedValues(readConfig(configPath, &problems));
            for (const std::string& p : problems) std::fprintf(stderr, "error: %s\n", escapeText(p).c_str());
        }

        Overlay overlay(plugins, opt.width, opt.height);
        addUiCommands(console, overlay);
#ifdef OSTREVIN_HAVE_OPENGL
        overlay.makeRenderer = [&opt] { return makeOffscreenRenderer(opt.width, opt.height); };
#endif
        for (const std::string& name : opt.plugins) {
            std::string error;
            if (!host.load(name, &error)) {
                console.err(error);
                return 2;
            }
        }
        console.runQueue();

        bool ok = true;
        // The lines typed at the prompt or in the window, kept between runs.
        const std::string historyPath = opt.dataFolder.empty()
                                            ? defaultHistoryPath()
                                            : (std::filesystem::path(opt.dataFolder) / "history").string();
        try {
            if (opt.window) {
                // The window opens first and runs the scripts and -c lines, so
                // that its console window shows them; without one nothing runs.
#ifdef OSTREVIN_HAVE_WINDOW
                std::string error;
                if (!runWindow(overlay, console, opt.scripts, opt.lines, historyPath, &ok, &error)) {
                    console.err(error);
                    return 2;
                }
#else
                console.err("this build of the host has no window (--window)");
                return 2;
#endif
            } else {
                for (const std::string& script : opt.scripts) {
                    if (console.stopping()) break;
                    ok = console.runFile(script) && ok;
                }
                for (const std::string& line : opt.lines) {
                    if (console.stopping()) break;
                    ok = console.runLine(line) && ok;
                }
            }
            if (!opt.window && !console.stopping() && opt.scripts.empty() && opt.lines.empty()) {
                if (interactiveTerminal()) {
                    prompted = true;
                    Prompt prompt([&console](const std::string& before) { return console.completions(before); },
                                  [&console](const std::string& message) { console.error(message); }, historyPath);
                    std::string line;
                    while (!console.stopping() && prompt.read(&line) == Prompt::Line)
                        ok = console.runLine(line) && ok;
                    std::string error;
                    if (!prompt.saveHistory(&error)) {
                        console.err("the history is not kept: " + error);
                        ok = false;
                    }
                } else {
                    // Piped lines: read plainly, with the same bound on a line.
                    LineReader reader(0);
                    std::string line;
                    while (!console.stopping()) {
                        const LineReader::Status got = reader.next(&line);
                        if (got == LineReader::Line) {
                            ok = console.runLine(line) && ok;
                        } else if (got == LineReader::TooLong) {
                            ok = console.error("line " + std::to_string(reader.lineNumber()) +
                                               " of standard input is longer than 1 MiB; it is skipped");
                        } else {
                            if (got == LineReader::Failed) {
                                ok = console.error(std::string("cannot read standard input: ") +
                                                   std::strerror(reader.errorNumber()));
                            }
                            break;
                        }
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            console.err("out of memory; the host ends");
            ok = false;
        }
        status = ok ? 0 : 1;
        plugins.unloadAll();
        if (!configPath.empty()) {
            std::string error;
            if (!writeConfig(configPath, sdk().cvars.valuesToSave(), &error)) {
                std::fprintf(stderr, "error: %s\n", error.c_str());
                status = 1;
            } else if (prompted) {
                std::fprintf(stderr, "note: the settings are saved in %s\n", configPath.c_str());
            }
        } else if (prompted) {
            std::fputs("note: the settings are not kept (--data DIR keeps them)\n", stderr);
        }
    }
    if (stopRequested()) return stopStatus();
    return status;
}
