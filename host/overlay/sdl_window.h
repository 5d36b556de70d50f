// `ostrevin-host --window`: the overlay in a real window (SDL2 with
// OpenGL), with a console window of its own: the log lines and an input
// line for the console language. Built natively only.
#pragma once

#include <string>

namespace ostrevin {

class Console;
class Overlay;

/// Shows the overlay until the window is closed (or the program is told to
/// stop). False, with a reason, when no window can be opened.
bool runWindow(Overlay& overlay, Console& console, std::string* error);

} // namespace ostrevin
