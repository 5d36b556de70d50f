/*
 * Turns the command line into Options. readOptions builds a table of ArgumentOption entries whose
 * take callbacks write straight into the Options, plus an operand callback that collects SCRIPTs
 * or switches to the validator, and hands both to readArguments. After reading, an empty plugin
 * search gets the default folders, and the arguments after `validate` are kept for the validator.
 * usage builds the --help text from what this build has, and dataFile places a file in the --data
 * folder.
 */
#include "options.h"

#include "arguments.h"
#include "numbers.h"
#include "paths.h"
#include "plugin_folders.h"
#include "prompt.h"
#include "signals.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ostrevin_host {

// What this build has: the prompt's line editing (libedit), the window and
// screenshots (OpenGL) are not in every build, and its --help says so.
std::string usage()
{
    // Each part of the text depends on the build, so --help offers only what works: the --window
    // line and the window sentence depend on OSTREVIN_HAVE_WINDOW, and the prompt sentence depends
    // on whether the prompt edits lines.
    const bool lineEditing = Prompt::editsLines();
#ifdef OSTREVIN_HAVE_WINDOW
    const bool window = true;
#else
    const bool window = false;
#endif
    std::string text =
        "usage: ostrevin-host [--plugins DIR] [--plugin NAME|PATH]... [--trace] [--data DIR] [--echo]\n";
    text += window ? "                     [--size WxH] [--window] [--plugin-timeout SECONDS]\n"
                   : "                     [--size WxH] [--plugin-timeout SECONDS]\n";
    text += "                     [SCRIPT]... [-c LINE]...\n";
    text += "       ostrevin-host [--trace] validate PATH [VALIDATE OPTIONS]\n"
            "\n"
            "Loads the --plugin modules, runs the console lines of each SCRIPT, then each\n";
    text += window ? "-c LINE; then, with --window, shows the overlay in a window; with none of\n"
                     "these, reads lines from standard input "
                   : "-c LINE; with none of these, reads lines from standard input ";
    text += lineEditing ? "(at a terminal: a prompt with line\n"
                          "editing, history and Tab completion; 'quit' or Ctrl-D leaves it).\n"
                        : "(at a terminal: a\n"
                          "plain prompt, without line editing or Tab completion; 'quit' or the\n"
                          "end of input leaves it).\n";
    text += "'validate PATH' runs the conformance checks on a plugin module instead\n"
            "('ostrevin-host validate --help' lists its options).\n"
            "\n"
            "  --plugins DIR   where plugin NAMEs are found, instead of the user's folder and\n"
            "                  then the host's ('help plugin' names them)\n"
            "  --plugin NAME   loads a plugin at start-up: a module path, or NAME in DIR\n"
            "  --trace         prints every SDK call of the plugins to standard error\n"
            "  --data DIR      keeps the saved console variables in DIR/config.cfg (and the\n"
            "                  prompt's history in DIR/history)\n"
            "  --echo          prints each line to standard error before it runs, after '+ '\n"
            "  --size WxH      the overlay's size in pixels (default: 1280x720)\n";
    if (window) text += "  --window        opens a window with the overlay and a console window\n";
    text += "  --plugin-timeout SECONDS\n"
            "                  notes a call into a plugin that runs longer than SECONDS\n"
            "  -c LINE         runs one console line\n"
            "  --help, -h      prints this text\n"
            "An option's value may also follow it after '=' (--plugins=DIR, -c=LINE); a\n"
            "value that starts with '-' must be given so.\n"
            "\n"
            "Exit status: 0 when every line succeeded, 1 when a line failed, 2 for bad\n"
            "arguments or a start-up plugin that did not load; ";
    // SIGPIPE and its status are listed only where the platform has that signal.
    if (hasBrokenPipeSignal())
        text += "129, 130, 141 or 143\n"
                "when SIGHUP, SIGINT, SIGPIPE (standard output closed) or SIGTERM ended it\n"
                "(the settings are saved first). Type 'help' at the console for its commands.\n";
    else
        text += "129, 130 or 143 when\n"
                "SIGHUP, SIGINT or SIGTERM ended it (the settings are saved first). Type\n"
                "'help' at the console for its commands.\n";
    return text;
}

namespace {

bool parseSize(const std::string& text, int* width, int* height)
{
    int w = 0, h = 0;
    char rest = 0;
    // The trailing %c catches anything after the height. "1280x720" fills two fields and passes.
    // "1280x720p" fills three and is refused. "32x720" is refused by the lower bound of 64.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
        return false;
    *width = w;
    *height = h;
    return true;
}

// Seconds above 0, at most a day (a typo such as 1e9 is no timeout).
bool parseSeconds(const std::string& text, double* seconds)
{
    const std::optional<float> value = parseFloat(text);
    // The negated comparison also refuses a NaN, for which > 0 is false. "0" and "-1" fail it too.
    if (!value || !(*value > 0) || *value > 86400) return false;
    *seconds = decimalValue(*value);
    return true;
}

// The user's folder, then the host's package's (plugin_folders.h).
std::string defaultPluginSearch()
{
    // XDG_DATA_HOME may be unset, and then getenv passes a null pointer on to
    // defaultPluginFolders.
    return joinPluginFolders(defaultPluginFolders(executableDir(), std::getenv("XDG_DATA_HOME"), homeFolder()));
}

ArgumentOption flag(const char* name, bool* to)
{
    // The assignment yields true, so a flag is never refused; giving it twice just sets it again.
    return {{name}, ArgumentOption::Flag, [to](const std::string&, std::string*) { return *to = true; }, ""};
}

// A folder: an empty one names none, and would keep nothing.
ArgumentOption folder(const char* name, std::string* to, const char* needs)
{
    return {{name}, ArgumentOption::Value,
            [to](const std::string& v, std::string*) {
                *to = v;
                // An empty value returns false with no reason, so readArguments reports the
                // `needs` text: --data= gives "--data needs a folder".
                return !v.empty();
            },
            needs};
}

// An option that may come again: each value is added.
ArgumentOption repeated(const char* name, std::vector<std::string>* to, const char* needs)
{
    return {{name}, ArgumentOption::Value,
            [to](const std::string& v, std::string*) {
                // Never refused, so each value is kept, in command-line order, even an empty one.
                to->push_back(v);
                return true;
            },
            needs};
}

} // namespace

bool readOptions(const std::vector<std::string>& args, Options* options, std::string* error)
{
    Options& o = *options;
    const std::vector<ArgumentOption> table = {
        // --help refuses to be read past: nothing after it is looked at, as
        // the usage is all that is printed.
        {{"--help", "-h"}, ArgumentOption::Flag,
         [&o](const std::string&, std::string*) {
             o.help = true;
             // Returning false stops readArguments here, with the error set to this entry's empty
             // `needs` text. readOptions sees help set and turns that refusal into success.
             return false;
         },
         ""},
        folder("--plugins", &o.pluginFolder, "--plugins needs a folder"),
        repeated("--plugin", &o.plugins, "--plugin needs a name or path"),
        folder("--data", &o.dataFolder, "--data needs a folder"),
        flag("--trace", &o.trace),
        flag("--echo", &o.echo),
        flag("--window", &o.window),
        {{"--size"}, ArgumentOption::Value,
         [&o](const std::string& v, std::string*) { return parseSize(v, &o.width, &o.height); },
         "--size needs WIDTHxHEIGHT in pixels, e.g. 1280x720"},
        {{"--plugin-timeout"}, ArgumentOption::Value,
         [&o](const std::string& v, std::string*) { return parseSeconds(v, &o.pluginTimeout); },
         "--plugin-timeout needs a number of seconds above 0 and at most 86400, e.g. 2.5"},
        repeated("-c", &o.lines, "-c needs a console line"),
    };
    // Only the first operand can be `validate`. Once a SCRIPT is taken, a later "validate" is one
    // more script name, so `ostrevin-host a.cfg validate` runs two scripts.
    auto operand = [&o](const std::string& arg, std::string* why) {
        if (arg != "validate" || !o.scripts.empty()) {
            o.scripts.push_back(arg);
            return Operand::Taken;
        }
        // The validator, after the one option it shares (--trace).
        if (!o.plugins.empty() || !o.lines.empty() || !o.pluginFolder.empty() || !o.dataFolder.empty() || o.echo ||
            o.window || o.pluginTimeout > 0) {
            *why = "validate takes only --trace before it; its own options follow it";
            return Operand::Refused;
        }
        // Stop makes readArguments store the index after `validate` in stoppedAt and read no
        // further, so the validator's own options are never checked against this table.
        o.validate = true;
        return Operand::Stop;
    };
    std::size_t stoppedAt = 0;
    if (!readArguments(args, table, operand, error, &stoppedAt)) {
        // Any refusal other than --help is returned as it is. An argument that failed before
        // --help came leaves help false, so the run still fails.
        if (!o.help) return false;
        error->clear();
        return true;
    }
    // validate finds a plugin NAME in the same folders (its --plugins sets
    // another).
    if (o.pluginFolder.empty()) o.pluginFolder = defaultPluginSearch();
    if (o.validate) {
        // stoppedAt is the index just after `validate`. For `--trace validate x.so --y` it is 2,
        // so the validator gets x.so and --y.
        o.validateArguments.assign(args.begin() + std::ptrdiff_t(stoppedAt), args.end());
        return true;
    }
    return true;
}

std::string dataFile(const Options& options, const char* name)
{
    // Without --data, the empty result tells callers such as readSettings to keep nothing.
    // Otherwise the name is joined under the folder, as in DIR/config.cfg.
    return options.dataFolder.empty() ? std::string() : (std::filesystem::path(options.dataFolder) / name).string();
}

} // namespace ostrevin_host
