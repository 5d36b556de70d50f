// The simulated game's commands: a match (`match`), its player records and
// their cars (`player`, `car`, `cars`), and its events (`countdown`,
// `event`).
#pragma once

namespace ostrevin {

class Console;

/// Adds the game's commands to the console, in the order `help` lists them.
void addGameCommands(Console& console);

} // namespace ostrevin
