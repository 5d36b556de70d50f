#include "checks/panel_frames.h"

#include "overlay.h"
#include "panel.h"

#include <imgui_internal.h>

#include <cstdint>
#include <sstream>

namespace ostrevin_host {
namespace validator {

std::string PanelFrames::frame(const LoadedPlugin& plugin, ImVec2 mouse, bool down, std::vector<std::string>* text)
{
    Ostrevin::Plugin::PluginSettingsWindow* panel = plugin.panel;
    if (!panel) return std::string();
    ContextScope scope(context());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(windowPos(), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(560, 400), ImGuiCond_Always);
    ImGui::Begin("validator: settings");
    ui_.clearLogged();
    if (text) ImGui::LogToClipboard(0);  // opening no tree node, as the overlay logs
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const DrawOutcome outcome = drawAndRepair(context(), [&] { return drawPanel(plugin); });
    if (text && ImGui::GetCurrentWindow() == window) ImGui::LogFinish();
    if (!outcome.windowEnded) ImGui::End();
    ImGui::Render();
    if (text) {
        std::istringstream in(ui_.logged());
        text->clear();
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) text->push_back(line);
        }
    }
    if (outcome.ok()) return std::string();
    // The stacks as Dear ImGui counts them, then the rest of what it did.
    std::string found = outcome.changed;
    if (!outcome.thrown.empty()) found += (found.empty() ? "" : "; ") + std::string("a throw: ") + outcome.thrown;
    if (outcome.contextChanged) found += (found.empty() ? "" : "; ") + std::string("the current context changed");
    return found;
}

void PanelFrames::bind(const LoadedPlugin& plugin)
{
    bindPanel(plugin, context());
}

} // namespace validator
} // namespace ostrevin_host
