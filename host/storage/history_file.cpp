/*
 * Keeps the typed lines in memory as a vector capped at kHistorySize and moves them to and from a
 * file of one line each. readHistory passes every line it reads through rememberLine, so loading
 * keeps the same rules of blank lines, repeats and the cap. writeHistory first asks historyRefusal
 * whether the path may be written, then creates the folder and writes all lines atomically.
 */
#include "history_file.h"

#include "atomic_file.h"
#include "line_reader.h"
#include "open_file.h"
#include "paths.h"

#include <cstdlib>
#include <filesystem>

namespace ostrevin_host {

bool rememberLine(std::vector<std::string>* history, const std::string& line)
{
    if (line.find_first_not_of(" \t") == std::string::npos) return false;
    // Only a repeat of the last line is dropped: "a", "b", "a" keeps all three.
    if (!history->empty() && history->back() == line) return false;
    history->push_back(line);
    // At most one line is over, so one erase restores the cap: the 1001st line drops the oldest
    // and the size stays 1000.
    if (history->size() > kHistorySize) history->erase(history->begin());
    return true;
}

std::vector<std::string> readHistory(const std::string& path)
{
    std::vector<std::string> history;
    if (path.empty()) return history;
    // None yet, or no file of lines (a FIFO is not waited on).
    const OpenedFile file = openRegularFile(path);
    if (file.kind != OpenedFile::Regular) return history;
    {
        LineReader reader(file.fd);
        std::string line;
        LineReader::Status got;
        // Reading goes on past over-long lines and stops at End, Failed or Stopped, keeping the
        // lines read until then.
        while ((got = reader.next(&line)) == LineReader::Line || got == LineReader::TooLong)
            if (got == LineReader::Line) rememberLine(&history, line);
    }
    closeFile(file.fd);
    return history;
}

std::string historyRefusal(const std::string& path)
{
    if (path.empty()) return std::string();
    const OpenedFile file = openRegularFile(path);
    if (file.kind == OpenedFile::Regular) closeFile(file.fd);
    if (file.kind == OpenedFile::Folder) return "it is a folder, not a file";
    if (file.kind != OpenedFile::Other) return std::string();
    // A link to the null device is how one keeps no history.
    const OpenedFile null = openRegularFile("/dev/null");
    // Any path that opens the same device and inode as /dev/null, such as a link to it, counts as
    // the null device.
    if (null.kind == OpenedFile::Other && file.device == null.device && file.inode == null.inode)
        return std::string();
    return "it is " + file.what + ", not a file";
}

bool writeHistory(const std::string& path, const std::vector<std::string>& history, std::string* error)
{
    namespace fs = std::filesystem;
    if (path.empty()) return true;
    const std::string refused = historyRefusal(path);
    if (!refused.empty()) {
        *error = "cannot write " + path + ": " + refused;
        return false;
    }
    // The null device is written into as any device is: nothing is kept.
    // The history's folder ($XDG_STATE_HOME/ostrevin-host) may not exist yet.
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) {
        *error = "cannot make the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    std::string text;
    // Every line ends in "\n", the last one too; an empty history writes an empty file.
    for (const std::string& line : history) text += line + "\n";
    return writeFileAtomically(path, text, error);
}

std::string defaultHistoryPath()
{
    namespace fs = std::filesystem;
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty XDG_STATE_HOME is taken as unset.
    if (state && *state) return (fs::path(state) / "ostrevin-host" / "history").string();
    const std::string home = homeFolder();
    if (!home.empty()) return (fs::path(home) / ".local" / "state" / "ostrevin-host" / "history").string();
    return std::string();
}

} // namespace ostrevin_host
