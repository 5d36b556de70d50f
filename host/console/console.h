// The host's console: its commands, the lines and scripts it runs in the
// console language (language.h), and completion.
//
// console.cpp runs lines and scripts; the commands come from tables, the
// console's own in builtins.cpp, and the simulated game's in
// game_commands.cpp, which the Host adds (host.h), as the overlay adds
// `ui`; completion.cpp completes the words at the prompt.
//
// Blank lines and lines starting with // are skipped. After each command
// that the console runs on its own (not one that a plugin executes), the
// Execute queue runs.
#pragma once

#include "plugin_manager.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrevin_host {

class Console {
public:
    Console(PluginManager& plugins, std::string pluginFolder);
    ~Console();

    /// Runs one line; false when any command of it failed.
    bool runLine(const std::string& line);
    /// Runs every line of a file; false when it cannot be read or a line
    /// failed. Only a regular file of text is run (a NUL byte in its first
    /// block means it is none), never one that is running already (exec in
    /// exec); a leading UTF-8 byte-order mark is skipped, a line longer than
    /// 1 MiB is an error. While it runs, errors start with "FILE:LINE: ".
    /// A relative path is taken from the folder the host started in.
    bool runFile(const std::string& path);

    /// "FILE:LINE: " of the script line running now, or "".
    std::string where() const;
    /// Reports an error through err (the default sink writes where() first)
    /// and returns false, for a command to return: every error of the
    /// console and its commands is reported through here.
    bool error(const std::string& message);
    /// Counts an error that was reported through another sink (the host's
    /// errors about a plugin): the line running fails, as after error().
    void countError() { ++errors_; }
    /// How many errors were reported so far. Any error fails the run: the
    /// program's status is not 0 once this is.
    std::size_t errorCount() const { return errors_; }
    /// Reports, through the sink note, something that is no failure and
    /// changes no outcome (a value clamped into its range, what an unload
    /// left behind). Only such notes go here; an error goes to error().
    void notice(const std::string& message);

    /// With echo on, each line is written to standard error before it runs,
    /// after "+ " ("++ " inside exec), as `sh -x` does.
    bool echo = false;
    /// Where this run saves the settings when it ends ("" when it keeps
    /// none, without --data); `help`, `quit` and `exit` say so.
    void setSettingsFile(const std::string& path);
    const std::string& settingsFile() const { return settingsFile_; }
    /// What happens to the settings at the end of this run, in words.
    std::string settingsFate() const;

    /// True after `quit` or `exit`: the host stops running lines and ends.
    bool quitRequested() const { return quit_; }
    /// What `quit` and `exit` do.
    void requestQuit() { quit_ = true; }
    /// True when the host should run no more lines (quit, or an ending signal).
    bool stopping() const;

    /// Called with each line of a script (exec or a SCRIPT argument) as it
    /// starts, trimmed, with how deep in scripts it runs (1 for a script's
    /// own line, 2 inside an exec of it): for a log that shows what runs.
    /// Blank lines and comments are not passed. Empty by default.
    std::function<void(const std::string&, std::size_t)> scriptLine;

    /// Output lines (standard output by default, escaped as errors are).
    std::function<void(const std::string&)> out;
    /// Error messages, without the "error: " that the default sink puts first
    /// (standard error by default).
    std::function<void(const std::string&)> err;
    /// Notes that are no failure (standard error by default, after "note: ").
    std::function<void(const std::string&)> note;

    /// A built-in command: gets its words (its name first), returns false
    /// when it failed (after reporting it through error()).
    typedef std::function<bool(const std::vector<std::string>&)> Handler;
    /// What a command's next word may be: gets the words typed before it
    /// (its name first) and the start of the word being typed, returns whole
    /// words (unquoted); those that do not start with that text are dropped.
    typedef std::function<std::vector<std::string>(const std::vector<std::string>& before,
                                                   const std::string& partial)>
        Completer;
    void addCommand(const std::string& name, const std::string& usage, const std::string& help, Handler handler,
                    Completer completer = nullptr);

    /// A row of a table of commands (the host's own in builtins.cpp, the
    /// simulated game's in game_commands.cpp): its name, usage and help as
    /// `help` lists them, and plain functions of the console that run it
    /// and complete its words (`complete` may be null).
    struct CommandRow {
        const char* name;
        const char* usage;
        const char* help;
        bool (*run)(Console& console, const std::vector<std::string>& words);
        std::vector<std::string> (*complete)(Console& console, const std::vector<std::string>& before,
                                             const std::string& partial);
    };
    /// Adds the commands of a table, in its order.
    void addCommands(const CommandRow* rows, std::size_t count);
    template <std::size_t N> void addCommands(const CommandRow (&rows)[N]) { addCommands(rows, N); }

    /// A host command as the console keeps it.
    struct Builtin {
        std::string usage;
        std::string help;
        Handler handler;
        Completer completer;
        std::vector<std::string> details;  ///< what `help NAME` adds
    };
    /// The host command NAME, or nullptr when there is none.
    const Builtin* builtin(const std::string& name) const;

    /// Completion at the prompt: given the text before the cursor, the
    /// candidates for the word it ends with, sorted, each a whole word as
    /// the console reads it (in double quotes when it holds white space, ';',
    /// a quote or a backslash). completeWord (language.h) puts
    /// one into the line. The first word
    /// of a command completes to commands and variables; later words to what
    /// the command takes: its forms, plugin names, player names, variables,
    /// file paths (a folder ends with '/'), the labels of the open settings
    /// window.
    std::vector<std::string> completions(const std::string& line) const;
    /// The files and folders whose path starts with `partial` (a folder ends
    /// with '/'); the completion of a FILE.
    static std::vector<std::string> pathCompletions(const std::string& partial);
    /// The names of the modules in the plugins folder, without their suffix.
    std::vector<std::string> availablePlugins() const;
    /// The module file for a NAME or PATH, "" with `error` saying which folder
    /// was searched. A name may end with either platform's suffix (.so or
    /// .dll): "Quorbel.dll" finds Quorbel.so on Linux.
    std::string resolvePlugin(const std::string& nameOrPath, std::string* error) const;

    /// Takes a host command away (one this build cannot run), from `help`
    /// and completion too.
    void removeCommand(const std::string& name);
    /// Lines that `help TOPIC` adds to a command's usage and help.
    void addDetails(const std::string& name, std::vector<std::string> lines);
    /// The names of the host commands, in the order `help` lists them.
    std::vector<std::string> commandNames() const { return order_; }

    PluginManager& plugins() { return plugins_; }
    const std::string& pluginFolder() const { return pluginFolder_; }

    /// Runs the Execute queue now (the host's game side).
    void runQueue();

private:
    bool runCommand(const std::vector<std::string>& words);

    struct Place {
        std::string path;
        std::string id;  // the file's device and inode, to find exec loops
        long line = 0;
    };
    std::vector<Place> places_;  // the scripts running now, innermost last
    bool quit_ = false;
    PluginManager& plugins_;
    std::string pluginFolder_;
    std::map<std::string, Builtin> builtins_;
    std::vector<std::string> order_;  // help lists the commands as added
    int nested_ = 0;     // lines run from plugin code or from the queue
    int lineDepth_ = 0;  // lines running inside one another through exec
    std::size_t errors_ = 0;
    std::string settingsFile_;
    std::string startFolder_;  // the working folder when the console was made
};

} // namespace ostrevin_host
