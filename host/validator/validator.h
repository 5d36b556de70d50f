// `ostrevin-host validate PATH`: a conformance suite for any plugin module.
//
// It checks the module as the host relies on it: a sound exports record, a
// stable getPlugin and an idempotent deleteMe, load, use and unload cycles
// that leave nothing of the plugin behind and really unload the module, a
// settings window that keeps Dear ImGui's stacks balanced frame after
// frame, the same behaviour after every reload as on the first load, the
// plugin's own variables, commands and hooked events under random use, and
// the same text under a decimal-comma locale.
//
// Every check is a function of its own with a name, in checks/ with the
// others of its group (what a check is made of: checks/check.h). The program runs each one in a child process of its
// own (the host program again, with a hidden option), under a watchdog
// (runner.h), and the child tells its parent of each step and of its verdict
// in messages (child_protocol.h): a check whose plugin crashes or hangs
// fails, and the run goes on with the next one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ostrevin_host {

/// The `validate` command: `args` are the words after "validate"; `trace`
/// (the program's --trace) writes every SDK call of the plugin to standard
/// error; a plugin given by NAME is found in `pluginFolder` (unless
/// --plugins names another). Prints the report through `print`, one line at a time; returns
/// the exit status (0 when every check passed, 1 when one failed, 2 for bad
/// arguments).
int validateMain(const std::vector<std::string>& args, bool trace, const std::string& pluginFolder,
                 const std::function<void(const std::string&)>& print);

} // namespace ostrevin_host
