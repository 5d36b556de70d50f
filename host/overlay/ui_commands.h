// The console's commands for the overlay: `ui ...` drives the open settings
// window as a player would, `screenshot FILE` writes the overlay as a PNG.
#pragma once

namespace ostrevin_host {

class Console;
class Overlay;

/// Adds `ui` and `screenshot` to the console, and makes the overlay run the
/// console's Execute queue after each of its frames.
void addUiCommands(Console& console, Overlay& overlay);

} // namespace ostrevin_host
