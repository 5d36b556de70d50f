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

/// What the player does in one frame: the mouse, its button, Ctrl, a key
/// held down (pressed in this frame, let go in the next that holds none)
/// and the characters typed.
struct FrameInput {
    ImVec2 mouse;
    bool down = false;
    bool ctrl = false;
    int key = -1;  ///< an ImGuiKey, or -1 for none
    std::string typed;
};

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
    /// The same, with the keyboard too.
    std::string frame(const LoadedPlugin& plugin, const FrameInput& input, std::vector<std::string>* text);

    /// The settings window, from its first frame on (nullptr before).
    ImGuiWindow* window() const;
    /// Scrolls the settings window to `y` pixels from its top, as its
    /// scrollbar would (Dear ImGui keeps it within what the panel drew), in
    /// the next frame: as the host's overlay scrolls it (`ui scroll`).
    void scrollTo(float y);

    // Binds the plugin's Dear ImGui to this context.
    void bind(const LoadedPlugin& plugin);
    /// The display that the frames are drawn on: the overlay's by default,
    /// which the host's overlay that replays a frame is made with.
    static ImVec2 displaySize() { return defaultDisplaySize(); }

private:
    HeadlessContext ui_{displaySize()};
    int key_ = -1;  // the key held down in the last frame
};

} // namespace validator
} // namespace ostrevin_host
