#include "panel.h"

#include "sdk_state.h"

#include <cstdint>

namespace ostrevin_host {

bool panelTitle(const LoadedPlugin& plugin, std::string* title, std::string* error)
{
    title->clear();
    if (!plugin.panel) {
        *error = "the plugin " + plugin.className + " has no settings window";
        return false;
    }
    std::string caption;
    if (!sdk().callPlugin(plugin.owner, "settingsTitle", [&] { caption = plugin.panel->settingsTitle(); })) {
        *error = plugin.className + "'s settingsTitle() threw, so its settings window has no caption";
        return false;
    }
    if (caption.empty()) {
        *error = plugin.className + "'s settingsTitle() is empty, so its settings window has no caption";
        return false;
    }
    *title = caption;
    return true;
}

void bindPanel(const LoadedPlugin& plugin, ImGuiContext* context)
{
    if (!plugin.panel) return;
    sdk().callPlugin(plugin.owner, "bindUiContext",
                     [&] { plugin.panel->bindUiContext(reinterpret_cast<std::uintptr_t>(context)); });
}

} // namespace ostrevin_host
