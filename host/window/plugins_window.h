// The window's plugin manager: every module of the plugins folder and every
// loaded plugin, one row each, with buttons to load or unload it and to open
// its settings window.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrevin_host {

class Console;
class Overlay;

class PluginsWindow {
public:
    PluginsWindow(Console& console, Overlay& overlay) : console_(console), overlay_(overlay) {}

    /// Draws the window, inside a frame. Load and Unload hand their console
    /// line to `run`, which runs it after the frame ("plugin load NAME",
    /// "plugin unload NAME"); Settings opens the plugin's settings window.
    void draw(float displayWidth, float displayHeight);
    std::function<void(const std::string&)> run;

    /// Where a button was drawn in the last frame, in pixels: "NAME/Load",
    /// "NAME/Unload" (one place, the button shows one of the two) or
    /// "NAME/Settings", NAME being the row's module. False when the window
    /// has no such button.
    bool where(const std::string& label, ImRect* rect) const;

    struct Row {
        std::string name;     ///< the module's file name without its suffix, or the plugin's class name
        std::string path;     ///< the module's file, when it is in the plugins folder
        bool loaded = false;
        std::string className, version, title;
        bool hasSettings = false;
    };
    /// The rows as the window shows them: the modules of the plugins
    /// folder in name order (loaded or not), then the plugins loaded from
    /// elsewhere, in load order.
    std::vector<Row> rows();

private:
    void scanFolder();

    Console& console_;
    Overlay& overlay_;
    std::vector<std::pair<std::string, std::string>> folder_;  // name, canonical path
    long scannedAt_ = -1000;
    long frames_ = 0;
    std::map<std::string, ImRect> buttons_;
};

} // namespace ostrevin_host
