// Completion at the prompt: the candidates for the word before the cursor.
#include "console.h"
#include "plugin_folders.h"

#include "language.h"

#include <algorithm>
#include <filesystem>

namespace ostrevin_host {

namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    // An empty prefix matches every text. A prefix longer than the text does not match.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::vector<std::string> Console::completions(const std::string& line) const
{
    const WordsAtCursor at = wordsAtCursor(line);
    const std::vector<std::string>& before = at.before;
    const std::string& partial = at.partial;
    std::vector<std::string> words;
    const SdkState& s = sdk();
    // With no complete word yet, the candidates are host commands, plugin commands and variables.
    if (before.empty()) {
        for (const auto& b : builtins_) words.push_back(b.first);
        for (const ConsoleCommand* c : s.commands.all()) words.push_back(c->name);
        for (const ConsoleVariable* v : s.cvars.all()) words.push_back(v->name);
    } else {
        auto builtin = builtins_.find(before[0]);
        // Only host commands have completers; later words of a plugin command or variable get no
        // candidates.
        if (builtin != builtins_.end() && builtin->second.completer) words = builtin->second.completer(before, partial);
    }
    std::vector<std::string> out;
    for (const std::string& w : words)
        if (startsWith(w, partial)) out.push_back(asWord(w));
    std::sort(out.begin(), out.end());
    // Sorting first lets unique drop names that come from two sources.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> Console::pathCompletions(const std::string& partial)
{
    namespace fs = std::filesystem;
    // The text is split at the last slash: "sub/ab" gives folder "sub/" and name "ab".
    const std::size_t slash = partial.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : partial.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? partial : partial.substr(slash + 1);
    std::vector<std::string> found;
    std::error_code ec;
    // A listing error ends the loop, returning whatever was found so far.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Hidden entries are offered only when the typed name starts with '.'.
        if (!startsWith(file, name) || (file[0] == '.' && (name.empty() || name[0] != '.'))) continue;
        std::error_code typeError;
        // If the type cannot be read, the entry is treated as a file, with no trailing '/'.
        found.push_back(folder + file + (it->is_directory(typeError) ? "/" : ""));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> Console::availablePlugins() const
{
    return availablePluginModules(pluginFolder_);
}

} // namespace ostrevin_host
