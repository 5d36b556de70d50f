// A plugin's settings panel as the host meets it: its caption and the Dear
// ImGui context it draws in. The overlay, the console's `ui` commands and
// the validator's checks all ask through these, so that a plugin's title
// is read, and refused, the same way everywhere.
#pragma once

#include "plugin_manager.h"

#include <string>

struct ImGuiContext;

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

} // namespace ostrevin_host
