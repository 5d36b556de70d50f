#include "checks/panel_frames.h"

#include <imgui_internal.h>

#include <cstdint>
#include <sstream>

namespace ostrevin {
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
    ImGui::SetNextWindowPos(ImVec2(40, 40), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(560, 400), ImGuiCond_Always);
    ImGui::Begin("validator: settings");
    ui_.clearLogged();
    if (text) ImGui::LogToClipboard();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const std::string changed = drawAndRepair(context(), [&] {
        sdk().callPlugin(plugin.owner, "drawSettings", [&] { panel->drawSettings(); });
    });
    if (text && ImGui::GetCurrentWindow() == window) ImGui::LogFinish();
    if (ImGui::GetCurrentWindow() == window) ImGui::End();
    ImGui::Render();
    if (text) {
        std::istringstream in(ui_.logged());
        text->clear();
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) text->push_back(line);
        }
    }
    return changed;
}

void PanelFrames::bind(const LoadedPlugin& plugin)
{
    if (!plugin.panel) return;
    sdk().callPlugin(plugin.owner, "bindUiContext",
                     [&] { plugin.panel->bindUiContext(reinterpret_cast<std::uintptr_t>(context())); });
}

} // namespace validator
} // namespace ostrevin
