// The simulated game's commands: a match (`match`), its player records and
// their cars (`player`, `car`, `cars`), its events (`countdown`,
// `event`), and its clock (`wait`).
#pragma once

#include <string>
#include <vector>

namespace ostrevin_host {

class Console;

/// An event that the simulated game fires by itself: its exact name, and
/// when the game fires it.
struct GameEvent {
    const char* name;
    const char* when;
};

/// The events the simulated game fires by itself, in the order they are
/// listed to the user. Any other name is fired only by `event NAME`: the
/// real game has many more, which the stand-in does not simulate.
const std::vector<GameEvent>& gameEvents();

/// Whether the simulated game fires NAME by itself (exact name).
bool isGameEvent(const std::string& name);

/// The name of the game event nearest to NAME (the fewest single-character
/// edits, case counted as no difference), for a "did you mean" hint; empty
/// when NAME is one of them or none is near enough to be a likely typo.
std::string nearestGameEvent(const std::string& name);

/// Prints the game's events, one line each with when it fires: for
/// `event list` and `help events`.
void listGameEvents(Console& console);

/// What the host says of a hook on NAME that the game never fires by
/// itself (with the nearest event's name when one is near); empty for a
/// game event.
std::string hookOnUnknownEvent(const std::string& name);

/// Adds the game's commands to the console, in the order `help` lists them.
void addGameCommands(Console& console);

} // namespace ostrevin_host
