// Dear ImGui for the checks that draw a plugin's settings window.
#pragma once

#include "imgui_context.h"
#include "plugin_manager.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

// A headless Dear ImGui of the validator's own, in which a panel is drawn
// inside a window, as the host's overlay does.
class PanelFrames {
public:
    ImGuiContext* context() const { return ui_.get(); }
    /// Where the window's top-left corner stands, in every frame.
    static ImVec2 windowPos() { return ImVec2(40, 40); }

    // One frame of the panel; the mouse at `mouse` with the button `down`.
    // Returns the stack sizes that the panel changed ("" when none), after
    // repairing them so that the frame can end. `text`, when given, gets
    // what the window drew (its tooltip included), one line per row.
    std::string frame(const LoadedPlugin& plugin, ImVec2 mouse, bool down, std::vector<std::string>* text);

    // Binds the plugin's Dear ImGui to this context.
    void bind(const LoadedPlugin& plugin);

private:
    HeadlessContext ui_{ImVec2(1280, 720)};
};

} // namespace validator
} // namespace ostrevin_host
