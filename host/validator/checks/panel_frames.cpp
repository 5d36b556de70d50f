#include "checks/panel_frames.h"

#include "overlay.h"
#include "panel.h"


namespace ostrevin_host {
namespace validator {

std::string PanelFrames::frame(const LoadedPlugin& plugin, ImVec2 mouse, bool down, std::vector<std::string>* text)
{
    if (!plugin.panel) return std::string();
    ContextScope scope(context());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    // The host's settings window, held in its place (bound once, by bind()).
    PanelWindow window;
    window.title = "validator: settings";
    window.display = displaySize();
    window.placing = ImGuiCond_Always;
    window.bind = false;
    window.capture = text != nullptr;
    const PanelFrame drawn = drawPanelFrame(ui_, plugin, window);
    ImGui::Render();
    if (text) *text = drawn.rows;
    const DrawOutcome& outcome = drawn.outcome;
    if (outcome.ok()) return std::string();
    // The stacks as Dear ImGui counts them, then the rest of what it did.
    std::string found = outcome.changed;
    if (!outcome.thrown.empty()) found += (found.empty() ? "" : "; ") + std::string("a throw: ") + outcome.thrown;
    if (outcome.contextChanged) found += (found.empty() ? "" : "; ") + std::string("the current context changed");
    return found;
}

ImVec2 PanelFrames::windowPos()
{
    return settingsWindowPos();
}

ImVec2 PanelFrames::windowSize()
{
    return settingsWindowSize(displaySize());
}

void PanelFrames::bind(const LoadedPlugin& plugin)
{
    bindPanel(plugin, context());
}

} // namespace validator
} // namespace ostrevin_host
