#include "checks/panel_frames.h"

#include "overlay.h"
#include "panel.h"

#include <algorithm>

namespace ostrevin_host {
namespace validator {

namespace {

const char* const kTitle = "validator: settings";

} // namespace

std::string PanelFrames::frame(const LoadedPlugin& plugin, ImVec2 mouse, bool down, std::vector<std::string>* text)
{
    FrameInput input;
    input.mouse = mouse;
    input.down = down;
    return frame(plugin, input, text);
}

std::string PanelFrames::frame(const LoadedPlugin& plugin, const FrameInput& input, std::vector<std::string>* text)
{
    if (!plugin.panel) return std::string();
    ContextScope scope(context());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = input.mouse;
    io.MouseDown[0] = input.down;
    io.KeyCtrl = input.ctrl;
    // The keys are mapped one to one (HeadlessContext): the key of the last
    // frame is let go, this frame's pressed.
    if (key_ >= 0) io.KeysDown[io.KeyMap[key_]] = false;
    key_ = input.key;
    if (key_ >= 0) io.KeysDown[io.KeyMap[key_]] = true;
    if (!input.typed.empty()) io.AddInputCharactersUTF8(input.typed.c_str());
    ImGui::NewFrame();
    // The host's settings window, held in its place (bound once, by bind()).
    PanelWindow window;
    window.title = kTitle;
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
    // The stacks as Dear ImGui counts them; a window ended that the panel
    // did not begin in the host's words too.
    std::string found = outcome.windowEnded ? outcome.changed + " (" + outcome.left + ")" : outcome.changed;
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

ImGuiWindow* PanelFrames::window() const
{
    return static_cast<ImGuiWindow*>(context()->WindowsById.GetVoidPtr(ImHashStr(kTitle)));
}

void PanelFrames::scrollTo(float y)
{
    ImGuiWindow* w = window();
    if (!w) return;
    ContextScope scope(context());
    ImGui::SetScrollY(w, std::max(0.0f, y));
}

void PanelFrames::bind(const LoadedPlugin& plugin)
{
    bindPanel(plugin, context());
}

} // namespace validator
} // namespace ostrevin_host
