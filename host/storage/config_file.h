// The host's config.cfg: the values of the saved console variables, kept
// from one run to the next in the host's data folder.
//
// One variable a line, in the console language: NAME "VALUE". A name that
// is empty, or holds white space, a double quote, a semicolon or a
// backslash, or starts with //, is written in double quotes too; inside
// quotes \" \\ \r and \n stand for a double quote, a backslash, a
// carriage return and a line feed. Lines that are blank or start with //
// are comments.
#pragma once

#include "atomic_file.h"

#include <map>
#include <string>
#include <vector>

namespace ostrevin_host {

/// The largest config.cfg that is read.
constexpr unsigned long long kConfigLimit = 256ull << 20;  // 256 MiB

/// Reads the values in `path`. A missing file gives no values and no
/// problem. The file is opened without waiting on it: a FIFO, a device or a
/// file larger than kConfigLimit is refused with the reason. A UTF-8
/// byte-order mark at its start is skipped, and kept at the save. A line that cannot be read is reported ("PATH:3: ...") and
/// skipped here, but kept for the save. A file that exists but cannot be
/// read (permissions, a folder, an I/O error) is reported with the reason;
/// it is then never saved over in this run. With `checkFolder`, when the
/// folder cannot take files (the save would fail), that is reported too
/// (unwritableFolder).
std::map<std::string, std::string> readConfig(const std::string& path, std::vector<std::string>* problems,
                                              bool checkFolder = true);

/// Whether the last readConfig of `path` could read it (a missing file
/// counts as read): when not, writeConfig refuses to save over it.
bool configReadable(const std::string& path);

/// The problem of a data folder `folder` that cannot take files, for the
/// `reason` the system gave.
std::string unwritableFolder(const std::string& folder, const std::string& reason);

/// Replaces `path` with `values`, keeping what readConfig found in it: the
/// comments and the lines that it could not read stay as they were, in
/// their place, and each value goes where its variable's line was; new
/// variables follow at the end. The file is written whole or not at all
/// (atomic_file.h), its mode kept, a symbolic link written through, and
/// under a lock on its folder, so that hosts sharing the folder never mix
/// their saves: the last save wins (`locking` as writeFileAtomically takes
/// it). False, with the file's path and the reason, when it could not be
/// written or was not readable at start.
bool writeConfig(const std::string& path, const std::map<std::string, std::string>& values, std::string* error,
                 FolderLocking locking = FolderLocking::Take);

/// Reads `text` as config.cfg's lines, for a file in the same language (the
/// settings journal): the values of its settings, the later of a name
/// winning; each line that is not NAME "VALUE" gives a problem
/// "PATH:LINE: ..." ending in `skipped`.
std::map<std::string, std::string> readSettingLines(const std::string& text, const std::string& path,
                                                    const std::string& skipped, std::vector<std::string>* problems);

/// A name or value as config.cfg writes it: a value always in quotes, a
/// name bare when it reads back so, each quoted with escapes.
std::string configWord(const std::string& text, bool isName);

} // namespace ostrevin_host
