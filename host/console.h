// The host's console language.
//
// One command per line, or several separated by ';'. Words split at white
// space; double quotes keep spaces (and \" and \\ inside them stand for " and
// \). Blank lines and lines starting with // are skipped. After each command
// that the console runs on its own (not one that a plugin executes), the
// Execute queue runs.
#pragma once

#include "plugin_manager.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrevin {

/// Splits one line into commands and their words. False, with a reason,
/// when a quote is left open.
bool splitLine(const std::string& line, std::vector<std::vector<std::string>>* commands, std::string* error);

class Console {
public:
    Console(PluginManager& plugins, std::string pluginFolder);
    ~Console();

    /// Runs one line; false when any command of it failed.
    bool runLine(const std::string& line);
    /// Runs every line of a file; false when it cannot be read or a line failed.
    bool runFile(const std::string& path);

    /// Output lines (standard output by default).
    std::function<void(const std::string&)> out;
    /// Error messages, without the "error: " that the default sink puts first
    /// (standard error by default).
    std::function<void(const std::string&)> err;
    /// Notes that are no failure (standard error by default, after "note: ").
    std::function<void(const std::string&)> note;

    /// A built-in command: gets its words (its name first), returns false
    /// when it failed (after reporting through err).
    typedef std::function<bool(const std::vector<std::string>&)> Handler;
    void addCommand(const std::string& name, const std::string& usage, const std::string& help, Handler handler);

    PluginManager& plugins() { return plugins_; }
    const std::string& pluginFolder() const { return pluginFolder_; }

    /// Runs the Execute queue now (the host's game side).
    void runQueue();

private:
    bool runCommand(const std::vector<std::string>& words);
    bool fail(const std::string& message);
    void addBuiltins();

    struct Builtin {
        std::string usage;
        std::string help;
        Handler handler;
    };
    PluginManager& plugins_;
    std::string pluginFolder_;
    std::map<std::string, Builtin> builtins_;
    std::vector<std::string> order_;  // help lists the commands as added
    int nested_ = 0;     // lines run from plugin code or from the queue
    int execDepth_ = 0;  // exec inside exec
};

} // namespace ostrevin
