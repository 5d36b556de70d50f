// A plugin's settings panel as the host meets it: its caption, the Dear
// ImGui context it draws in, one frame of it in its settings window, and
// the widgets that the window's text shows. The overlay, the console's `ui`
// commands and the validator's checks all go through these, so that a
// plugin's title is read, and refused, and its panel drawn and read, the
// same way everywhere.
#pragma once

#include "imgui_context.h"
#include "plugin_manager.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace ostrevin_host {

/// Asks `plugin`'s panel for the caption of its settings window, as a call
/// into the plugin. False, with `error` naming the plugin, when it has no
/// panel, when settingsTitle() throws (the throw is reported through the
/// SDK's errorSink as any plugin call's is) or when the caption is empty:
/// Dear ImGui cannot name a window by an empty string.
bool panelTitle(const LoadedPlugin& plugin, std::string* title, std::string* error);

/// Hands `context` to `plugin`'s panel (bindUiContext), as a call into the
/// plugin; done before each frame, since a plugin may have set its own
/// context in between. Nothing when it has no panel.
void bindPanel(const LoadedPlugin& plugin, ImGuiContext* context);

/// The display the overlay has unless `--size` gives another (1280x720),
/// and the one that the validator draws panels on.
ImVec2 defaultDisplaySize();

/// Where the host's settings window first stands (its top-left corner) on
/// a display of `display` pixels, and its size: wide enough for a panel's
/// sentence on one line, narrower on a small display; 7/24 of the display
/// high (210 pixels on 720), the match view below it. The overlay and the
/// validator's frames both take it from here, so that a frame of the one
/// is a frame of the other.
ImVec2 settingsWindowPos();
ImVec2 settingsWindowSize(ImVec2 display);

/// How a panel's settings window is drawn in a frame.
struct PanelWindow {
    std::string title;                          ///< its caption (Dear ImGui knows it by this)
    ImVec2 display;                             ///< the display's size, for settingsWindowSize
    ImGuiCond placing = ImGuiCond_FirstUseEver;  ///< when the place and size above apply
    bool* keepOpen = nullptr;                   ///< given: a close button, cleared when it is pressed
    bool bind = true;                           ///< bindPanel before the panel draws
    bool capture = true;                        ///< log what the window draws, as rows
};

/// What one frame of a panel drew and did.
struct PanelFrame {
    DrawOutcome outcome;            ///< what the panel left, as drawAndRepair found it
    std::vector<std::string> rows;  ///< the window's text, one line per row, blank lines left out
    bool tooltip = false;           ///< a tooltip inside the window ended its text early
};

/// Draws `plugin`'s panel in its settings window, in the current frame of
/// `ui` (between NewFrame and Render, which the caller runs): the window
/// begun in the settings window's place and size, its text logged (to
/// depth 0, opening no tree node of its own accord, so that the text is
/// what the player sees), drawPanel run inside drawAndRepair, the window
/// ended (unless the panel ended it), and the log split into rows. When
/// Dear ImGui skips the window's items (it is out of sight), the panel is
/// not drawn. The plugin must have a panel.
PanelFrame drawPanelFrame(HeadlessContext& ui, const LoadedPlugin& plugin, const PanelWindow& window);

/// A widget as the settings window's text shows it: "[x] LABEL" or
/// "[ ] LABEL" (a switch), "{ VALUE } LABEL" (a slider or a field, which
/// takes a typed value), "[ LABEL ]" (a button). Dear ImGui before 1.80
/// logs a widget's parts on rows of their own and undecorated ("[x]",
/// "LABEL"; "VALUE", "LABEL"; "LABEL"): there every row but a check mark, a
/// number or a separator may be a label, one that takes a value when a
/// number stands on the row before it.
struct ShownWidget {
    std::string label;
    bool takesValue = false;
    /// False where the text cannot tell: a row of its own after no number
    /// and no check mark (before 1.80 a button's, or an empty text field's).
    bool known = true;
};
/// The widgets of `rows`, in their order.
std::vector<ShownWidget> shownWidgets(const std::vector<std::string>& rows);

} // namespace ostrevin_host
