/*
 * Defines the host console's own commands (help, quit and exit, echo, exec, and the form-based
 * plugin and cvar commands) as table rows, and registers them through addBuiltins. Each run
 * function gets the console and the line's words, name first, and returns false after reporting
 * through console.error. Each completer returns whole words, which Console::completions then
 * filters by the typed prefix. help reads the console's registered commands and, through sdk(),
 * the plugins' commands and variables at the moment it runs, so it shows what is loaded now. The
 * order of registration in addBuiltins is the order help lists the commands.
 */
#include "builtins.h"

#include "console.h"
#include "game_commands.h"
#include "language.h"
#include "numbers.h"
#include "plugin_folders.h"

namespace ostrevin_host {

namespace {

typedef std::vector<std::string> Words;

// `help TOPIC`: a host command's usage, help and details; a plugin's
// command and whose it is; a variable, its value, default and range.
bool helpTopic(Console& console, const std::string& topic)
{
    // Host commands are looked up first, so one of them hides a plugin command or variable of the
    // same name here.
    if (const Console::Builtin* builtin = console.builtin(topic)) {
        console.out("usage: " + builtin->usage);
        console.out("  " + builtin->help);
        for (const std::string& line : builtin->details) console.out("  " + line);
        return true;
    }
    if (topic == "events") {
        listGameEvents(console);
        return true;
    }
    SdkState& s = sdk();
    if (const ConsoleCommand* c = s.commands.find(topic)) {
        console.out(c->name + " -- a command of " + s.ownerName(c->owner) +
                    (c->description.empty() ? std::string() : ": " + c->description));
        return true;
    }
    if (const ConsoleVariable* v = s.cvars.find(topic)) {
        std::string range;
        // Either side may be open: a minimum of 0 with no maximum prints "; a number from 0 to
        // any".
        if (v->bounded())
            range = "; a number from " + (v->hasMin ? formatShortest(v->min) : std::string("any")) + " to " +
                    (v->hasMax ? formatShortest(v->max) : std::string("any"));
        console.out(v->name + " = \"" + escapeText(v->value) + "\" (default \"" + escapeText(v->defaultText) + "\"" +
                    range + ")" + (v->description.empty() ? std::string() : "  -- " + v->description));
        return true;
    }
    // error counts the failure, so an unknown topic fails the line that asked.
    return console.error("no command or variable named '" + topic + "'; 'help' lists them");
}

bool runHelp(Console& console, const Words& w)
{
    if (w.size() > 2) return console.error("usage: help [TOPIC]");
    if (w.size() == 2) return helpTopic(console, w[1]);
    console.out("Host commands:");
    // addCommand and removeCommand change order_ and builtins_ together, so each listed name has a
    // Builtin to print.
    for (const std::string& name : console.commandNames()) {
        const Console::Builtin* builtin = console.builtin(name);
        console.out("  " + builtin->usage + "  -- " + builtin->help);
    }
    SdkState& s = sdk();
    if (!s.commands.all().empty()) {
        console.out("Plugin commands:");
        for (const ConsoleCommand* c : s.commands.all())
            console.out("  " + c->name + " (" + s.ownerName(c->owner) + ")" +
                        (c->description.empty() ? "" : "  -- " + c->description));
    }
    // The header is printed only before the first searchable variable. A variable that is not
    // searchable is left out of this list but is still found by help TOPIC.
    bool header = false;
    for (const ConsoleVariable* v : s.cvars.all()) {
        if (!v->searchable) continue;
        if (!header) console.out("Variables:");
        header = true;
        console.out("  " + v->name + " = \"" + escapeText(v->value) + "\"" +
                    (v->description.empty() ? "" : "  -- " + v->description));
    }
    console.out("'help TOPIC' tells more of a command or variable ('help events': the game's events). Leave with 'quit' or 'exit' (or Ctrl-D at "
                "the prompt); then " + console.settingsFate() + ".");
    return true;
}

Words completeHelp(Console& console, const Words& before, const std::string&)
{
    Words topics;
    // Only the word right after help is completed. Prefix filtering, sorting and removal of
    // duplicates (a name that is both a command and a variable) happen in Console::completions.
    if (before.size() != 1) return topics;
    topics = console.commandNames();
    topics.push_back("events");
    for (const ConsoleCommand* c : sdk().commands.all()) topics.push_back(c->name);
    for (const ConsoleVariable* v : sdk().cvars.all()) topics.push_back(v->name);
    return topics;
}

bool runQuit(Console& console, const Words& w)
{
    // The usage names w[0], so quit and exit each report their own name.
    if (w.size() != 1) return console.error("usage: " + w[0]);
    // This only sets a flag; stopping() ends the running line and script loops between commands.
    console.requestQuit();
    return true;
}

bool runEcho(Console& console, const Words& w)
{
    // Words are joined with single spaces, so runs of blanks collapse. A bare echo prints an empty
    // line.
    console.out(escapeText(joinWords(w, 1)));
    return true;
}

bool runExec(Console& console, const Words& w)
{
    if (w.size() != 2) return console.error("usage: exec FILE");
    // runFile reads a relative path from the start folder, and refuses exec loops and nesting
    // deeper than 16.
    return console.runFile(w[1]);
}

Words completeExec(Console&, const Words& before, const std::string& partial)
{
    return before.size() == 1 ? Console::pathCompletions(partial) : Words();
}

bool runPluginLoad(Console& console, const Words& w)
{
    std::string why;
    // The form handler runs this only when exactly one word follows load, so w[2] exists.
    const std::string path = console.resolvePlugin(w[2], &why);
    if (path.empty()) return console.error(why);
    // The shadowing message is a notice, not an error, so it does not fail the line.
    const std::string shadowed = shadowedPluginNote(console.pluginFolder(), w[2]);
    if (!shadowed.empty()) console.notice(shadowed);
    if (!console.plugins().load(path, &why)) return console.error(why);
    return true;
}

Words completePluginLoad(Console& console, const std::string& partial)
{
    // A slash means a path, so files are offered; otherwise, the module names found in the plugin
    // folders.
    if (partial.find('/') != std::string::npos) return Console::pathCompletions(partial);
    return availablePluginModules(console.pluginFolder());
}

bool runPluginUnload(Console& console, const Words& w)
{
    std::string why;
    UnloadReport report;
    if (!console.plugins().unload(w[2], &why, &report)) return console.error(why);
    // A handle still alive is a fault of the plugin's (what it names may be
    // gone, and the plugin's code with it): each is named, and the line fails.
    std::string leaked;
    // Builds ": a, b", the list of names appended to the error below.
    for (const std::string& h : report.handlesAlive) leaked += (leaked.empty() ? ": " : ", ") + h;
    for (const std::string& p : report.problems()) {
        // When handles remain, any problem mentioning handles is skipped, because the error below
        // already reports them.
        if (report.handlesLeft && p.find("handles") != std::string::npos) continue;
        console.notice(w[2] + ": " + p);
    }
    // The unload itself succeeded, but leftover handles still fail the line.
    if (report.handlesLeft)
        return console.error(w[2] + ": " + std::to_string(report.handlesLeft) + " of its handles are still alive" +
                             leaked);
    return true;
}

Words loadedPlugins(Console& console, const std::string&)
{
    Words words;
    for (const auto& p : console.plugins().plugins()) words.push_back(p->className);
    return words;
}

bool runPluginList(Console& console, const Words&)
{
    for (const auto& p : console.plugins().plugins())
        console.out(p->className + " " + p->version + " \"" + p->title + "\"");
    return true;
}

// None of the forms has help text, so formsDetails yields nothing; addBuiltins supplies the plugin
// details instead.
const Console::FormTable<Console> kPlugin = {"plugin", "loads, unloads and lists plugins", {
    {"load", "NAME|PATH", nullptr, runPluginLoad, completePluginLoad},
    {"unload", "NAME", nullptr, runPluginUnload, loadedPlugins},
    {"list", "", nullptr, runPluginList, nullptr},
}};

bool runCvarList(Console& console, const Words&)
{
    for (const ConsoleVariable* v : sdk().cvars.all()) console.out(v->name + " = \"" + escapeText(v->value) + "\"");
    return true;
}

bool runCvarRemove(Console& console, const Words& w)
{
    // remove returns false when no such variable exists.
    if (!sdk().cvars.remove(w[2])) return console.error("no variable named '" + w[2] + "'");
    return true;
}

Words variableNames(Console&, const std::string&)
{
    Words words;
    for (const ConsoleVariable* v : sdk().cvars.all()) words.push_back(v->name);
    return words;
}

const Console::FormTable<Console> kCvar = {"cvar", "lists the variables / removes one (to see a plugin without it)", {
    {"list", "", nullptr, runCvarList, nullptr},
    {"remove", "NAME", nullptr, runCvarRemove, variableNames},
}};

// Console::setSettingsFile puts what this run does with the settings in.
const char* const kQuitHelp = "ends the host";

// Rows are registered in this order, which is also the order help lists them.
const Console::CommandRow kBuiltins[] = {
    {"help", "help [TOPIC]", "lists the commands, the plugins' commands and the variables; tells more of one", runHelp,
     completeHelp},
    {"quit", "quit", kQuitHelp, runQuit, nullptr},
    {"exit", "exit", kQuitHelp, runQuit, nullptr},
    {"echo", "echo TEXT", "prints TEXT", runEcho, nullptr},
    {"exec", "exec FILE", "runs the lines of a file", runExec, completeExec},
};

} // namespace

// When from is at or past the end, the result is an empty string.
std::string joinWords(const std::vector<std::string>& words, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) text += ' ';
        text += words[i];
    }
    return text;
}

void addBuiltins(Console& console)
{
    console.addCommands(kBuiltins);
    // The plugin command must exist before addDetails, which ignores a name it cannot find.
    console.addForms(kPlugin, console);
    // The folders of this run, in the order a NAME is looked for in them.
    std::vector<std::string> folders = {"A NAME is looked for in these folders, in this order; the first that has it "
                                        "gives it (--plugins DIR searches DIR instead):"};
    // The folder list is read once, at registration; help plugin shows these lines afterwards.
    for (const std::string& folder : splitPluginFolders(console.pluginFolder())) folders.push_back("  " + folder);
    console.addDetails("plugin", folders);
    console.addForms(kCvar, console);
}

} // namespace ostrevin_host
