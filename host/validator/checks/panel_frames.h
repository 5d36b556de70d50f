// Dear ImGui for the checks that draw a plugin's settings window.
#pragma once

#include "imgui_context.h"
#include "panel.h"
#include "plugin_manager.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

// A headless Dear ImGui of the validator's own, the overlay's size, in
// which a panel is drawn inside the host's settings window (overlay/panel.h),
// held in the place and size where the overlay first shows it.
class PanelFrames {
public:
    ImGuiContext* context() const { return ui_.get(); }
    /// Where the window's top-left corner stands, in every frame.
    static ImVec2 windowPos();
    /// The window's size, in every frame.
    static ImVec2 windowSize();

    // One frame of the panel; the mouse at `mouse` with the button `down`.
    // Returns the stack sizes that the panel changed ("" when none), after
    // repairing them so that the frame can end. `text`, when given, gets
    // what the window drew (its tooltip included), one line per row.
    std::string frame(const LoadedPlugin& plugin, ImVec2 mouse, bool down, std::vector<std::string>* text);

    // Binds the plugin's Dear ImGui to this context.
    void bind(const LoadedPlugin& plugin);
    /// The display that the frames are drawn on: the overlay's by default,
    /// which the host's overlay that replays a frame is made with.
    static ImVec2 displaySize() { return defaultDisplaySize(); }

private:
    HeadlessContext ui_{displaySize()};
};

} // namespace validator
} // namespace ostrevin_host
