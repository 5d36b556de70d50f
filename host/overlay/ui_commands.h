// The console's commands for the overlay: `ui ...` drives the open settings
// window as a player would, `screenshot FILE` writes the overlay as a PNG.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace ostrevin_host {

class Console;
class Overlay;

/// Adds `ui` and `screenshot` to the console, and makes the overlay run the
/// console's Execute queue after each of its frames.
void addUiCommands(Console& console, Overlay& overlay);

/// Why `what` ("ui frame", "screenshot") is refused when a plugin's
/// drawSettings runs it (executeCommand): it would start a frame inside the
/// one being drawn. The console's error, and the validator's reason.
std::string refusalInFrame(const std::string& what);

/// Where a widget is, as `ui where` and `window where` print it: "LABEL: X Y
/// (WxH)", its centre and size in whole pixels.
std::string describePlace(const std::string& label, const ImRect& rect);

} // namespace ostrevin_host
