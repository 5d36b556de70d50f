// The file of typed lines that the prompt and the window's console keep
// between runs: one line a line, oldest first, written whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevin_host {

/// The most lines a history keeps.
constexpr std::size_t kHistorySize = 1000;

/// Adds `line` to `history`, unless it is blank or the same as the last one,
/// and drops the oldest past kHistorySize. True when it was added.
bool rememberLine(std::vector<std::string>* history, const std::string& line);

/// The lines of the history file at `path`, oldest first, as rememberLine
/// keeps them (a line over the console's length limit is skipped). A
/// missing or unreadable file gives none: a history is a convenience.
std::vector<std::string> readHistory(const std::string& path);

/// Why the file at `path` cannot hold a history, without waiting on it:
/// "it is a FIFO, not a file" for a FIFO, a socket, a device or a folder;
/// "" when it can (none yet, a regular file, an empty path) and for the
/// null device, which keeps no history and is no fault.
std::string historyRefusal(const std::string& path);

/// Writes `history` to `path` whole (writeFileAtomically), making its
/// folder first; false, with the reason, when that failed (the old file is
/// kept then, and a file that historyRefusal refuses is neither written
/// into nor replaced). An empty path keeps nothing and succeeds, and so
/// does the null device.
bool writeHistory(const std::string& path, const std::vector<std::string>& history, std::string* error);

/// Where the history is kept by default: $XDG_STATE_HOME/ostrevin-host/history,
/// or ~/.local/state/ostrevin-host/history; "" when neither can be told.
std::string defaultHistoryPath();

} // namespace ostrevin_host
