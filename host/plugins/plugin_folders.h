// Where plugin modules are found by NAME: the plugin search, an ordered list
// of folders, the first that has a module of the name giving it.
//
// The host keeps the search as one text, the folders in order separated by
// kPluginFolderSeparator (':', or ';' on Windows, whose paths hold a drive's
// colon), as PATH is written; a text without one is a single folder. Every
// user of the search (`plugin load NAME`, its completion, --plugin at
// start-up, `validate NAME`, the Plugins window) goes through the calls
// here and PluginManager::resolve, so that they all find the same file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostrevin_host {

/// True when two names are the same in any case (of ASCII letters), as
/// players type plugin and module names.
bool samePluginName(const std::string& a, const std::string& b);

/// What separates the folders of a search, as PATH has it.
constexpr char kPluginFolderSeparator = std::filesystem::path::preferred_separator == '\\' ? ';' : ':';

/// The folders of a search, in order. Every part is kept, an empty one too
/// (it names the current folder, as a bare file name does): "" is one folder.
std::vector<std::string> splitPluginFolders(const std::string& search);
/// The search of `folders`, in their order.
std::string joinPluginFolders(const std::vector<std::string>& folders);

/// The host's own search, when --plugins does not give one:
///  1. the user's folder: XDG_DATA_HOME/ostrevin/plugins, or
///     HOME/.local/share/ostrevin/plugins when XDG_DATA_HOME is null, empty
///     or not an absolute path (none when HOME is empty too);
///  2. the folder of the host's package, found from the program's own
///     folder `binFolder` (PREFIX/bin): PREFIX/lib/ostrevin/plugins, or
///     PREFIX/plugins when that is a folder and the first is none (a build
///     tree, and the Windows SDK, laid out as the game's host is).
///     "plugins" (beside the current folder) when `binFolder` is "".
/// Pure: the caller reads the environment.
std::vector<std::string> defaultPluginFolders(const std::string& binFolder, const char* xdgDataHome,
                                              const std::string& home);

/// Every module file of NAME in the folders of `search`, in the search's
/// order, at most one a folder (as PluginManager::resolve finds one in a
/// folder: NAME, NAME + this platform's suffix, then in any case; a NAME
/// ending in either platform's suffix also without it). The first is the
/// one that loads; the others are shadowed by it. Empty for none.
std::vector<std::string> findPluginModules(const std::string& search, const std::string& name);

/// The names (file names less this platform's suffix) of the modules in
/// the folders of `search`, each name once, in the order found: the
/// completion of `plugin load` and the Plugins window's rows.
std::vector<std::string> availablePluginModules(const std::string& search);

/// What to tell when NAME is in more than one folder of `search`: which
/// file loads and which it shadows. "" when only one folder has it, or when
/// `nameOrPath` is a path (it is taken as it is).
std::string shadowedPluginNote(const std::string& search, const std::string& nameOrPath);

} // namespace ostrevin_host
