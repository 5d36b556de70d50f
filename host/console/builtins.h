// The host's own commands: help, quit and exit, echo, exec, plugin, cvar.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevin_host {

class Console;

/// Adds the host's own commands to the console, in the order `help` lists
/// them.
void addBuiltins(Console& console);

/// The words from `from` on, joined by single spaces: what `echo` prints,
/// the event that `event` fires.
std::string joinWords(const std::vector<std::string>& words, std::size_t from);

} // namespace ostrevin_host
