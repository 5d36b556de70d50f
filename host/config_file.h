// The host's config.cfg: the values of the saved console variables, kept
// from one run to the next in the host's data folder.
//
// One variable a line, in the console language: NAME "VALUE". Lines that
// are blank or start with // are skipped.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ostrevin {

/// Reads the values in `path`. A missing file gives no values and no
/// problem; a line that cannot be read is reported ("config.cfg:3: ...")
/// and skipped.
std::map<std::string, std::string> readConfig(const std::string& path, std::vector<std::string>* problems);

/// Replaces `path` with `values`: written to a temporary file beside it,
/// flushed, then renamed over it, so that a crash while saving leaves the
/// file as it was. False, with the reason, when it could not be written.
bool writeConfig(const std::string& path, const std::map<std::string, std::string>& values, std::string* error);

} // namespace ostrevin
