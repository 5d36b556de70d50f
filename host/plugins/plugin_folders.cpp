/*
 * Finds plugin module files along an ordered folder search, matching names in any case of ASCII
 * letters. The search text is split into folders, and each folder is probed for NAME and then NAME
 * plus the platform suffix, exact spelling first and then by scanning its entries. Results keep
 * the search's order, so the first found loads and later ones are reported as shadowed. The file
 * also builds the default search from environment values the caller passes in, and lists available
 * module names.
 */
#include "plugin_folders.h"

#include "module_loader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ostrevin_host {

namespace fs = std::filesystem;

bool samePluginName(const std::string& a, const std::string& b)
{
    // Sizes are compared first, because std::equal with three iterators reads only a.size()
    // characters of b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

namespace {

// NAME or NAME + suffix in `folder`, in that case or, failing that, in any.
std::string findInFolder(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    const std::string withSuffix = name + Module::suffix();
    // Exact spellings are probed first; the folder is scanned only when neither is a regular file.
    // When several entries match in different cases, the first that the listing yields wins.
    for (const std::string& candidate : {name, withSuffix}) {
        fs::path p = fs::path(folder) / candidate;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    // Players type names in any case: "quorbel" finds Quorbel.so.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file(ec) && (samePluginName(file, name) || samePluginName(file, withSuffix)))
            return entry.path().string();
    }
    return std::string();
}

// NAME without either platform's suffix that it ends in, in any case
// (".so" of "Quorbel.so", ".Dll" of "Quorbel.Dll"); "" when it ends in none.
std::string withoutModuleSuffix(const std::string& name)
{
    for (const char* suffix : {".dll", ".so"}) {
        const std::size_t n = std::strlen(suffix);
        // A name that is only the suffix (".so") is not stripped, so an empty remainder never
        // results.
        if (name.size() <= n) continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) == suffix[i];
        if (same) return name.substr(0, name.size() - n);
    }
    return std::string();
}

bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

} // namespace

std::vector<std::string> splitPluginFolders(const std::string& search)
{
    std::vector<std::string> folders;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = search.find(kPluginFolderSeparator, start);
        // Empty parts are kept: on POSIX, "a::b" gives "a", "", "b", and "a:" gives "a", "".
        folders.push_back(search.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return folders;
        start = end + 1;
    }
}

std::string joinPluginFolders(const std::vector<std::string>& folders)
{
    std::string search;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i) search += kPluginFolderSeparator;
        search += folders[i];
    }
    return search;
}

std::vector<std::string> defaultPluginFolders(const std::string& binFolder, const char* xdgDataHome,
                                              const std::string& home)
{
    std::vector<std::string> folders;
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory
    // rules say: it would name another folder from every working folder.
    if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute())
        folders.push_back((fs::path(xdgDataHome) / "ostrevin" / "plugins").string());
    else if (!home.empty())
        folders.push_back((fs::path(home) / ".local" / "share" / "ostrevin" / "plugins").string());
    if (binFolder.empty()) {
        folders.push_back("plugins");
        return folders;
    }
    // A binFolder of "/opt/o/bin" gives the prefix "/opt/o".
    const fs::path prefix = fs::path(binFolder).parent_path();
    const fs::path package = prefix / "lib" / "ostrevin" / "plugins";
    const fs::path beside = prefix / "plugins";
    // A layout without lib/ostrevin/plugins falls back to PREFIX/plugins; when neither exists, the
    // package path is still used.
    folders.push_back((!isFolder(package) && isFolder(beside) ? beside : package).string());
    return folders;
}

std::vector<std::string> findPluginModules(const std::string& search, const std::string& name)
{
    std::vector<std::string> found;
    const std::string bare = withoutModuleSuffix(name);
    for (const std::string& folder : splitPluginFolders(search)) {
        std::string path = findInFolder(folder, name);
        // The suffix-less form is tried per folder only when the name as typed is not found: on
        // Linux, "Quorbel.dll" misses, then "Quorbel" finds Quorbel.so.
        if (path.empty() && !bare.empty()) path = findInFolder(folder, bare);
        if (!path.empty()) found.push_back(path);
    }
    return found;
}

std::vector<std::string> availablePluginModules(const std::string& search)
{
    std::vector<std::string> names;
    const std::string suffix = Module::suffix();
    for (const std::string& folder : splitPluginFolders(search)) {
        // A name that an earlier folder has, in any case, loads that
        // folder's module: it is listed once.
        const std::size_t earlier = names.size();
        std::error_code ec;
        // An error ends this folder's listing quietly, so a missing folder contributes nothing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string file = it->path().filename().string();
            std::error_code typeError;
            if (file.size() <= suffix.size() || !it->is_regular_file(typeError)) continue;
            // This suffix match is case-sensitive, unlike lookups by name.
            if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
            file.resize(file.size() - suffix.size());
            // Only names from earlier folders are checked, so one folder holding both Quorbel.so
            // and quorbel.so lists both, but a later folder's copy is dropped.
            if (std::none_of(names.begin(), names.begin() + std::ptrdiff_t(earlier),
                             [&](const std::string& n) { return samePluginName(n, file); }))
                names.push_back(file);
        }
    }
    return names;
}

std::string shadowedPluginNote(const std::string& search, const std::string& nameOrPath)
{
    // Any slash or backslash marks a path, which loads as given and cannot be shadowed.
    if (nameOrPath.find_first_of("/\\") != std::string::npos) return std::string();
    const std::vector<std::string> found = findPluginModules(search, nameOrPath);
    if (found.size() < 2) return std::string();
    std::string note = nameOrPath + ": loading " + found[0] + ", the first in the plugins folders; it shadows ";
    // For found files a, b and c, the note ends "it shadows b, c".
    for (std::size_t i = 1; i < found.size(); ++i) note += (i > 1 ? ", " : "") + found[i];
    return note;
}

} // namespace ostrevin_host
