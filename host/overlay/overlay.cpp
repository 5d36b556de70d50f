#include "overlay.h"

#include "match_view.h"
#include "panel.h"

#include "plugin_manager.h"
#include "sdk_state.h"

#include <imgui_internal.h>
#include "imgui_compat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace ostrevin_host {

namespace {

// The lines that a tooltip added to the text of a frame without it: they
// follow the rows that both frames share.
std::string tooltipLines(const std::vector<std::string>& with, const std::vector<std::string>& without)
{
    std::size_t common = 0;
    while (common < with.size() && common < without.size() && with[common] == without[common]) ++common;
    if (common == with.size() && common > 0) --common;  // it repeated a row of the window
    std::string joined;
    for (std::size_t i = common; i < with.size(); ++i) {
        std::string line = with[i];
        // A tooltip logged on its widget's row: keep what follows the row.
        if (i == common && i < without.size() && line.compare(0, without[i].size(), without[i]) == 0 &&
            line.size() > without[i].size())
            line = line.substr(without[i].size() + 1);
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
}

} // namespace

std::string drawPanel(const LoadedPlugin& plugin)
{
    std::string thrown;
    sdk().callPlugin(plugin.owner, "drawSettings", [&] {
        try {
            plugin.panel->drawSettings();
        } catch (const std::exception& e) {
            thrown = e.what();
        } catch (...) {
            thrown = "an exception that is no std::exception";
        }
    });
    return thrown;
}

Overlay::Overlay(PluginManager& plugins, int width, int height)
    : plugins_(plugins), width_(width), height_(height)
{
    fonts_ = IM_NEW(ImFontAtlas)();
    fonts_->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    fonts_->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the atlas
    ui_ = std::make_unique<HeadlessContext>(ImVec2(float(width_), float(height_)), fonts_);
    context_ = ui_->get();
    context_->IO.MousePos = restingPlace();
    unloadListener_ = plugins_.addUnloadListener([this](LoadedPlugin& p) { pluginUnloading(p); });
}

Overlay::~Overlay()
{
    plugins_.removeUnloadListener(unloadListener_);
    {
        ContextScope scope(context_);  // the renderer's backend lives in it
        renderer_.reset();
    }
    ui_.reset();
    IM_DELETE(fonts_);
}

// ------------------------------------------------------------ the window

bool Overlay::open(const std::string& title, std::string* error)
{
    for (const auto& p : plugins_.plugins()) {
        std::string caption, ignored;
        if (!p->panel || !panelTitle(*p, &caption, &ignored)) continue;
        if (caption == title) {
            open_ = p.get();
            title_ = caption;
            return true;
        }
    }
    *error = "no loaded plugin has a settings window titled '" + title + "'";
    return false;
}

bool Overlay::open(LoadedPlugin& plugin, std::string* error)
{
    std::string caption;
    if (!panelTitle(plugin, &caption, error)) return false;
    open_ = &plugin;
    title_ = caption;
    return true;
}

void Overlay::close()
{
    open_ = nullptr;
    title_.clear();
    text_.clear();
    tooltipShown_ = false;
}

void Overlay::pluginUnloading(LoadedPlugin& plugin)
{
    if (open_ == &plugin) close();
}

ImGuiWindow* Overlay::settingsWindow() const
{
    if (!open_) return nullptr;
    // Dear ImGui knows a window by the hash of its title.
    return static_cast<ImGuiWindow*>(context_->WindowsById.GetVoidPtr(ImHashStr(title_.c_str())));
}

bool Overlay::requireOpen(std::string* error) const
{
    if (open_) return true;
    *error = "no settings window is open ('ui open CAPTION' opens one)";
    return false;
}

// ------------------------------------------------------------ frames

void Overlay::installClipboard()
{
    ui_->installClipboard();
}

void Overlay::frame()
{
    drawFrame();
    // The game side: what the plugins handed over while drawing runs now.
    if (afterFrame) afterFrame(double(context()->IO.DeltaTime));
}

void Overlay::drawFrame()
{
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    if (!platformIo) {
        io.DisplaySize = ImVec2(float(width_), float(height_));
        io.DeltaTime = 1.0f / 60.0f;
    }
    ImGui::NewFrame();
    drawMatchView();
    drawSettingsWindow();
    if (extraWindows) extraWindows();
    ImGui::Render();
    ++frames_;

    ImDrawData* data = ImGui::GetDrawData();
    if (captureTo_) {
        if (!renderer_->draw(data, int(io.DisplaySize.x), int(io.DisplaySize.y), captureTo_, &captureError_))
            captureTo_->clear();
    } else if (present) {
        present(data);
    }
}

void Overlay::drawSettingsWindow()
{
    tooltipShown_ = false;
    if (!open_) {
        text_.clear();
        return;
    }
    LoadedPlugin* plugin = open_;
    bool keepOpen = true;
    PanelWindow window;
    window.title = title_;
    window.display = ImVec2(float(width_), float(height_));
    window.keepOpen = &keepOpen;
    const PanelFrame drawn = drawPanelFrame(*ui_, *plugin, window);
    text_ = drawn.rows;
    tooltipShown_ = drawn.tooltip;
    if (!drawn.outcome.ok()) {
        // A panel that broke Dear ImGui's rules once is not drawn again: the
        // player opens it again if they want.
        const std::string message = plugin->className + "'s panel " + drawn.outcome.describe() +
                                    "; its settings window is closed";
        close();
        ++panelFaults_;
        if (panelFault) panelFault(message);
        return;
    }
    if (!keepOpen) close();
}

void Overlay::drawMatchView()
{
    // Below the settings window, as far down again as it stands from the top.
    const float below = 2 * settingsWindowPos().y + settingsWindowSize(ImVec2(float(width_), float(height_))).y;
    ostrevin_host::drawMatchView(ImGui::GetBackgroundDrawList(), sdk().match, float(width_), float(height_), below,
                                 &matchView_);
}

// ------------------------------------------------------------ input

void Overlay::mouseMove(ImVec2 pos)
{
    context_->IO.MousePos = pos;
}

void Overlay::mouseButton(bool down)
{
    context_->IO.MouseDown[0] = down;
}

void Overlay::key(ImGuiKey k, bool down)
{
    context_->IO.KeysDown[context_->IO.KeyMap[k]] = down;
}

void Overlay::ctrl(bool down)
{
    context_->IO.KeyCtrl = down;
}

void Overlay::typeText(const std::string& text)
{
    context_->IO.AddInputCharactersUTF8(text.c_str());
}

ImVec2 Overlay::restingPlace() const
{
    return ImVec2(float(width_) - 2.0f, float(height_) - 2.0f);
}

void Overlay::leave()
{
    mouseMove(restingPlace());
    frame();
}

// ------------------------------------------------------------ finding widgets

bool Overlay::locate(const std::string& label, ImRect* rect, std::string* error)
{
    if (!requireOpen(error)) return false;
    // The window exists from its first frame on, and settles (takes focus,
    // picks its first widget for navigation) in the next.
    if (!settingsWindow() || settingsWindow()->Appearing) {
        frame();
        frame();
    }
    ImGuiWindow* window = settingsWindow();
    if (!window) {
        if (requireOpen(error)) *error = "the settings window '" + title_ + "' is not shown";
        return false;
    }

    // The widget's id is its label hashed in the window's id stack. Made
    // the navigation target, the widget's rectangle is recorded by Dear
    // ImGui when the panel draws it; a label that no widget carries leaves
    // the mark where it was. A widget drawn inside the panel's own PushID
    // scopes is named by its path, "SCOPE/LABEL" (a label with a slash is
    // first tried as it stands).
    ImGuiContext& g = *context_;
    std::vector<ImGuiID> candidates{ImHashStr(label.c_str(), 0, window->ID)};
    if (label.find('/') != std::string::npos) {
        ImGuiID seed = window->ID;
        std::size_t start = 0, slash;
        while ((slash = label.find('/', start)) != std::string::npos) {
            seed = ImHashStr(label.substr(start, slash - start).c_str(), 0, seed);
            start = slash + 1;
        }
        candidates.push_back(ImHashStr(label.substr(start).c_str(), 0, seed));
    }
    const ImRect mark(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (ImGuiID id : candidates) {
        g.NavInitRequest = false;
        g.NavInitResultId = 0;
        g.NavWindow = window;
        g.NavId = id;
        g.NavLayer = ImGuiNavLayer_Main;
        g.NavDisableHighlight = true;
        window->NavRectRel[ImGuiNavLayer_Main] = mark;
        frame();
        if (!open_) return requireOpen(error);
        const ImRect found = window->NavRectRel[ImGuiNavLayer_Main];
        g.NavDisableHighlight = true;
        if (found.Min.x != -FLT_MAX && g.NavId == id) {
            located_ = id;
            *rect = imgui_compat::windowRectRelToAbs(window, found);
            return true;
        }
    }
    *error = "the window '" + title_ + "' has no widget labelled '" + label + "'";
    return false;
}

bool Overlay::gesture(const std::string& label, ImRect* rect, std::string* error)
{
    mouseMove(restingPlace());
    if (!locate(label, rect, error)) return false;
    mouseMove(rect->GetCenter());
    frame();
    if (!open_ || context_->HoveredId != located_) {
        *error = "the mouse cannot reach '" + label + "' (covered or disabled)";
        leave();
        return false;
    }
    return true;
}

bool Overlay::click(const std::string& label, std::string* error)
{
    ImRect r;
    if (!gesture(label, &r, error)) return false;
    mouseButton(true);
    frame();
    mouseButton(false);
    frame();
    leave();
    return true;
}

bool Overlay::enterValue(const std::string& label, const std::string& value, std::string* error)
{
    // Only a widget that shows a value ("{ 2.5 } Scale") takes one: a switch
    // or a button is refused before the mouse goes near it, so nothing is
    // toggled or pressed.
    ImRect r;
    mouseMove(restingPlace());
    if (!locate(label, &r, error)) return false;
    const std::string name = label.substr(label.find_last_of('/') == std::string::npos ? 0 : label.find_last_of('/') + 1);
    bool showsValue = false, shown = false;
    for (const ShownWidget& widget : shownWidgets(text_)) {
        if (widget.label != name) continue;
        shown = true;
        showsValue = showsValue || widget.takesValue;
    }
    if (shown && !showsValue) {
        *error = "'" + label + "' takes no typed value (it is a switch or a button)";
        return false;
    }
    if (!gesture(label, &r, error)) return false;
    const ImGuiID id = context_->HoveredId;
    ctrl(true);
    mouseButton(true);
    frame();
    if (imgui_compat::tempInputId(*context_) != id || context_->ActiveId != id) {
        // No text input opened: the button is let go away from the widget,
        // which a press then does not count as a click.
        *error = "'" + label + "' takes no typed value (Ctrl+click opened no text input)";
        mouseMove(restingPlace());
        frame();
        mouseButton(false);
        ctrl(false);
        frame();
        leave();
        return false;
    }
    mouseButton(false);
    ctrl(false);
    frame();
    typeText(value);
    frame();
    key(ImGuiKey_Enter, true);
    frame();
    key(ImGuiKey_Enter, false);
    frame();
    leave();
    return true;
}

bool Overlay::drag(const std::string& label, float dx, std::string* error)
{
    // The grab is what the slider filled with the grab colour inside its
    // frame, seen while the mouse rests elsewhere.
    ImRect r;
    mouseMove(restingPlace());
    if (!locate(label, &r, error)) return false;
    ImGuiWindow* window = settingsWindow();
    ImU32 grab;
    {
        ContextScope scope(context_);
        grab = ImGui::GetColorU32(ImGuiCol_SliderGrab);
    }
    ImRect found(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const ImDrawVert& v : window->DrawList->VtxBuffer)
        if (v.col == grab && r.Contains(v.pos)) found.Add(v.pos);
    if (found.Min.x > found.Max.x || found.GetWidth() >= r.GetWidth() * 0.5f) {
        *error = "'" + label + "' has no slider grab to drag";
        return false;
    }
    const ImVec2 start = found.GetCenter();
    mouseMove(start);
    frame();
    if (context_->HoveredId != located_) {
        *error = "the mouse cannot reach '" + label + "' (covered or disabled)";
        leave();
        return false;
    }
    mouseButton(true);
    frame();
    const int steps = std::max(1, int(std::ceil(std::fabs(dx) / 8.0f)));
    for (int i = 1; i <= steps; ++i) {
        mouseMove(ImVec2(start.x + dx * float(i) / float(steps), start.y));
        frame();
    }
    mouseButton(false);
    frame();
    leave();
    return true;
}

bool Overlay::hover(const std::string& label, std::string* tooltip, std::string* error)
{
    tooltip->clear();
    mouseMove(restingPlace());
    frame();
    std::vector<std::string> without = text_;
    ImRect r;
    if (!gesture(label, &r, error)) return false;
    if (tooltipShown_) *tooltip = tooltipLines(text_, without);
    return true;
}

bool Overlay::mouseInWindow(ImVec2 at, int button, std::string* error)
{
    if (!requireOpen(error)) return false;
    // Before its first frame the window stands where it first appears.
    const ImGuiWindow* window = settingsWindow();
    const ImVec2 origin = window ? window->Pos : settingsWindowPos();
    mouseMove(ImVec2(origin.x + at.x, origin.y + at.y));
    if (button >= 0) mouseButton(button == 1);
    frame();
    return true;
}

// ------------------------------------------------------------ pictures

void Overlay::setRenderer(std::unique_ptr<PixelRenderer> renderer)
{
    ContextScope scope(context_);
    renderer_.reset();
    renderer_ = std::move(renderer);
}

bool Overlay::capture(std::vector<unsigned char>* rgba, std::string* error)
{
    if (!renderer_) {
        if (!makeRenderer) {
            *error = "this build of the host draws no pictures (it has no OpenGL)";
            return false;
        }
        renderer_ = makeRenderer();
        if (!renderer_) {
            *error = "no OpenGL renderer could be made";
            return false;
        }
    }
    bool ready;
    {
        ContextScope scope(context_);
        ready = renderer_->prepare(error);
    }
    if (!ready) return false;
    captureError_.clear();
    captureTo_ = rgba;
    frame();
    captureTo_ = nullptr;
    if (rgba->empty()) {
        *error = captureError_.empty() ? "the frame could not be drawn" : captureError_;
        return false;
    }
    return true;
}

} // namespace ostrevin_host
