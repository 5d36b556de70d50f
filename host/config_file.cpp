/*
 * Reads and writes config.cfg as NAME "VALUE" lines, using the console's own splitLine and
 * quoteText so that a saved file reads back as the same pairs. writeConfig writes the whole map to
 * a .tmp file beside the target and then renames it into place.
 */
#include "config_file.h"

#include "console.h"
#include "pluginsdk/numbers.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ostrevin {

std::map<std::string, std::string> readConfig(const std::string& path, std::vector<std::string>* problems)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path, std::ios::binary);
    if (!in) return values;
    const std::string name = std::filesystem::path(path).filename().string();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A trailing CR is dropped so that files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
        std::vector<std::vector<std::string>> commands;
        std::string error;
        if (!splitLine(line, &commands, &error) || commands.size() != 1 || commands[0].size() != 2) {
            problems->push_back(name + ":" + std::to_string(number) + ": not NAME \"VALUE\"; skipped");
            continue;
        }
        // A name that appears twice keeps its last value.
        values[commands[0][0]] = commands[0][1];
    }
    return values;
}

bool writeConfig(const std::string& path, const std::map<std::string, std::string>& values, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // A failure here is not reported on its own; it shows up when the temporary file cannot be
    // opened.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    const fs::path temporary = target.string() + ".tmp";
    {
        std::FILE* f = std::fopen(temporary.string().c_str(), "wb");
        if (!f) {
            *error = "cannot write " + temporary.string();
            return false;
        }
        std::string text = "// Saved console variables of ostrevin-host, one a line: NAME \"VALUE\"\n";
        for (const auto& kv : values) {
            // A name that would not read back as one word is not saved.
            if (kv.first.empty() || kv.first.find_first_of(" \t\r\n\";") != std::string::npos) continue;
            // A value with a line break would split the line on reading, so it is left out.
            if (kv.second.find_first_of("\r\n") != std::string::npos) continue;
            text += kv.first + " " + quoteText(kv.second) + "\n";
        }
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Each step runs even after an earlier one failed, so the file is always closed.
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            fs::remove(temporary, ec);
            *error = "cannot write " + temporary.string();
            return false;
        }
    }
    // rename replaces an existing config.cfg. On failure the temporary file is removed and the old
    // file stays.
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        *error = "cannot replace " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace ostrevin
