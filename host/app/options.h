// The program's options, as its command line gives them.
#pragma once

#include <string>
#include <vector>

namespace ostrevin_host {

/// What --help prints: the options of this build.
std::string usage();

struct Options {
    /// The plugin search (plugin_folders.h): --plugins, which replaces the
    /// default that readOptions fills in (the user's folder, then the
    /// host's package's).
    std::string pluginFolder;
    std::string dataFolder;    ///< --data; "" keeps nothing
    std::vector<std::string> plugins;  ///< --plugin, in order
    std::vector<std::string> scripts;  ///< SCRIPT operands, in order
    std::vector<std::string> lines;    ///< -c, in order
    bool trace = false;
    bool echo = false;
    bool window = false;
    int width = 1280, height = 720;  ///< --size
    /// --plugin-timeout: a call into a plugin that runs longer than this
    /// many seconds is noted (call_watch.h); 0, the default: none is.
    double pluginTimeout = 0;

    /// --help or -h came: the usage is all there is to do.
    bool help = false;
    /// `validate` came: the validator runs, with the arguments after it.
    bool validate = false;
    std::vector<std::string> validateArguments;
};

/// Reads the program's arguments (its name not among them) in order, up to
/// --help or `validate`. False, with the error for the user, when one is
/// refused.
bool readOptions(const std::vector<std::string>& args, Options* options, std::string* error);

/// Where a file of the data folder is kept; "" without --data.
std::string dataFile(const Options& options, const char* name);

} // namespace ostrevin_host
