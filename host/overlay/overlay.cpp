#include "overlay.h"

#include "plugin_manager.h"
#include "pluginsdk/sdk_state.h"

#include <imgui_internal.h>
#include "imgui_compat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>

namespace ostrevin {

namespace {

const ImU32 kBlue = IM_COL32(45, 120, 255, 255);
const ImU32 kOrange = IM_COL32(255, 140, 30, 255);
const ImU32 kGrey = IM_COL32(150, 150, 150, 255);

const float kMargin = 16.0f;
const float kSettingsWidth = 920.0f;   // the panel's sentence fits on one line
const float kSettingsHeight = 210.0f;

// Which context each plugin's Dear ImGui was last bound to: a plugin is
// bound again whenever an overlay draws it in another one.
std::map<const void*, ImGuiContext*>& boundContexts()
{
    static std::map<const void*, ImGuiContext*> bound;
    return bound;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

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

std::string fmt(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

ImU32 darker(ImU32 colour, float factor)
{
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x * factor, c.y * factor, c.z * factor, c.w));
}

} // namespace

Overlay::Overlay(PluginManager& plugins, int width, int height)
    : plugins_(plugins), width_(width), height_(height)
{
    ImGuiContext* previous = ImGui::GetCurrentContext();
    fonts_ = IM_NEW(ImFontAtlas)();
    fonts_->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    fonts_->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the atlas
    context_ = ImGui::CreateContext(fonts_);
    ImGui::SetCurrentContext(context_);

    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(float(width_), float(height_));
    io.DeltaTime = 1.0f / 60.0f;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    installClipboard();
    io.MousePos = restingPlace();
    ImGui::StyleColorsDark();

    unloadListener_ = plugins_.addUnloadListener([this](LoadedPlugin& p) { pluginUnloading(p); });
    ImGui::SetCurrentContext(previous ? previous : context_);
}

Overlay::~Overlay()
{
    plugins_.removeUnloadListener(unloadListener_);
    for (auto it = boundContexts().begin(); it != boundContexts().end();)
        it = it->second == context_ ? boundContexts().erase(it) : std::next(it);
    ImGui::SetCurrentContext(context_);  // the renderer's backend lives in it
    renderer_.reset();
    ImGui::DestroyContext(context_);
    IM_DELETE(fonts_);
}

// ------------------------------------------------------------ the window

bool Overlay::open(const std::string& title, std::string* error)
{
    for (const auto& p : plugins_.plugins()) {
        if (!p->settings) continue;
        std::string caption;
        sdk().callPlugin(p->owner, "settingsTitle", [&] { caption = p->settings->settingsTitle(); });
        if (caption == title) {
            open_ = p.get();
            title_ = caption;
            return true;
        }
    }
    *error = "no loaded plugin has a settings window titled '" + title + "'";
    return false;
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
    boundContexts().erase(plugin.settings);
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
    *error = "no settings window is open ('ui open TITLE' opens one)";
    return false;
}

// ------------------------------------------------------------ frames

void Overlay::setClipboard(void* user, const char* text)
{
    Overlay* self = static_cast<Overlay*>(user);
    ImGuiContext& g = *self->context_;
    if (self->logging_ && g.LogEnabled && g.LogType == ImGuiLogType_Clipboard) {
        // The end of the settings window's log: the window's own End, or
        // the End of a tooltip drawn inside it, which ends the log early.
        self->logged_ += text;
        if (g.CurrentWindow && (g.CurrentWindow->Flags & ImGuiWindowFlags_Tooltip)) self->tooltipShown_ = true;
        self->logging_ = false;
        return;
    }
    self->clipboard_ = text;
}

void Overlay::installClipboard()
{
    ImGuiIO& io = context_->IO;
    io.ClipboardUserData = this;
    io.SetClipboardTextFn = &Overlay::setClipboard;
    io.GetClipboardTextFn = &Overlay::getClipboard;
}

const char* Overlay::getClipboard(void* user)
{
    return static_cast<Overlay*>(user)->clipboard_.c_str();
}

void Overlay::frame()
{
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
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
    if (previous && previous != context_) ImGui::SetCurrentContext(previous);
    // The game side: what the plugins handed over while drawing runs now.
    if (afterFrame) afterFrame();
}

void Overlay::drawSettingsWindow()
{
    logged_.clear();
    tooltipShown_ = false;
    if (!open_) {
        text_.clear();
        return;
    }
    LoadedPlugin* plugin = open_;
    Ostrevin::Plugin::PluginSettingsWindow* panel = plugin->settings;

    const float width = std::min(kSettingsWidth, float(width_) - 2 * kMargin);
    ImGui::SetNextWindowPos(ImVec2(kMargin, kMargin), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(width, kSettingsHeight), ImGuiCond_FirstUseEver);
    bool keepOpen = true;
    if (ImGui::Begin(title_.c_str(), &keepOpen, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
        ImGuiContext*& bound = boundContexts()[panel];
        if (bound != context_) {
            sdk().callPlugin(plugin->owner, "bindUiContext",
                             [&] { panel->bindUiContext(reinterpret_cast<std::uintptr_t>(context_)); });
            bound = context_;
        }
        logging_ = true;
        ImGui::LogToClipboard();
        sdk().callPlugin(plugin->owner, "drawSettings", [&] { panel->drawSettings(); });
    }
    ImGui::End();
    logging_ = false;
    text_ = splitLines(logged_);
    if (!keepOpen) close();
}

void Overlay::drawMatchView()
{
    cars_.clear();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float top = kMargin + kSettingsHeight + kMargin;
    ImVec2 a(kMargin, std::min(top, float(height_) * 0.5f));
    ImVec2 b(float(width_) - kMargin, float(height_) - kMargin);
    if (b.x <= a.x || b.y <= a.y) return;

    // The pitch, seen from above: blue's goal on the left, orange's on the right.
    dl->AddRectFilled(a, b, IM_COL32(30, 86, 46, 255), 6.0f);
    const float midX = (a.x + b.x) * 0.5f, midY = (a.y + b.y) * 0.5f;
    dl->AddLine(ImVec2(midX, a.y), ImVec2(midX, b.y), IM_COL32(255, 255, 255, 90), 2.0f);
    dl->AddCircle(ImVec2(midX, midY), std::min(b.y - a.y, b.x - a.x) * 0.15f, IM_COL32(255, 255, 255, 90), 48, 2.0f);
    dl->AddRectFilled(ImVec2(a.x, midY - 50), ImVec2(a.x + 6, midY + 50), kBlue);
    dl->AddRectFilled(ImVec2(b.x - 6, midY - 50), ImVec2(b.x, midY + 50), kOrange);

    const Match& match = sdk().match;
    std::string heading;
    switch (match.mode()) {
    case MatchMode::None: heading = "Match view: no match"; break;
    case MatchMode::Server: heading = "Match view: local match (this game is the server)"; break;
    case MatchMode::Client: heading = "Match view: online match (joined as a client)"; break;
    }
    if (match.mode() != MatchMode::None)
        heading += ", " + std::to_string(match.records().size()) + " player record" +
                   (match.records().size() == 1 ? "" : "s");
    dl->AddText(ImVec2(a.x + 12, a.y + 8), IM_COL32(255, 255, 255, 230), heading.c_str());

    // Three lanes: blue, neither team, orange; each record under the one
    // before it in its lane, in the host's order.
    const float laneWidth = (b.x - a.x) / 3.0f;
    float laneY[3] = {a.y + 32, a.y + 32, a.y + 32};
    const float lineHeight = ImGui::GetTextLineHeight();
    for (const PlayerRecord& r : match.records()) {
        const int lane = r.team == TEAM_BLUE ? 0 : r.team == TEAM_ORANGE ? 2 : 1;
        const ImU32 colour = lane == 0 ? kBlue : lane == 2 ? kOrange : kGrey;
        const float laneX = a.x + laneWidth * (float(lane) + 0.5f);
        float y = laneY[lane];
        std::string label = r.name + " (" + teamName(r.team) + ")";
        std::string numbers;
        if (r.car) {
            float scale = r.car->scale;
            if (!std::isfinite(scale)) scale = 1.0f;
            scale = std::clamp(scale, 0.1f, 5.0f);
            const float length = 56.0f * scale, breadth = 28.0f * scale;
            ImVec2 min(laneX - length * 0.5f, y), max(laneX + length * 0.5f, y + breadth);
            // Wheels, body, and a windscreen toward the other team's goal.
            const ImU32 tyre = IM_COL32(20, 20, 20, 255);
            const float wl = length * 0.18f, wb = breadth * 0.14f;
            for (float wx : {min.x + length * 0.12f, max.x - length * 0.12f - wl}) {
                dl->AddRectFilled(ImVec2(wx, min.y - wb), ImVec2(wx + wl, min.y + wb), tyre, 1.0f);
                dl->AddRectFilled(ImVec2(wx, max.y - wb), ImVec2(wx + wl, max.y + wb), tyre, 1.0f);
            }
            dl->AddRectFilled(min, max, colour, 4.0f * scale);
            const bool facesRight = lane != 2;
            const float sx = facesRight ? max.x - length * 0.30f : min.x + length * 0.18f;
            dl->AddRectFilled(ImVec2(sx, min.y + breadth * 0.15f), ImVec2(sx + length * 0.12f, max.y - breadth * 0.15f),
                              darker(colour, 0.45f), 2.0f);
            cars_.push_back(CarMark{r.name, colour, min, max});
            y = max.y + 4;
            numbers = "scale " + fmt("%.2f", r.car->scale) + "  mass " + fmt("%.1f", r.car->mass);
        } else {
            ImVec2 min(laneX - 28, y), max(laneX + 28, y + 28);
            dl->AddRect(min, max, colour, 4.0f, 0, 1.5f);
            y = max.y + 4;
            numbers = "no car";
        }
        const ImVec2 ls = ImGui::CalcTextSize(label.c_str());
        dl->AddText(ImVec2(laneX - ls.x * 0.5f, y), IM_COL32(255, 255, 255, 255), label.c_str());
        const ImVec2 ns = ImGui::CalcTextSize(numbers.c_str());
        dl->AddText(ImVec2(laneX - ns.x * 0.5f, y + lineHeight), IM_COL32(230, 230, 230, 255), numbers.c_str());
        laneY[lane] = y + 2 * lineHeight + 14;
    }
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
    ImRect r;
    if (!gesture(label, &r, error)) return false;
    const ImGuiID id = context_->HoveredId;
    ctrl(true);
    mouseButton(true);
    frame();
    mouseButton(false);
    ctrl(false);
    frame();
    if (imgui_compat::tempInputId(*context_) != id || context_->ActiveId != id) {
        *error = "'" + label + "' takes no typed value (Ctrl+click opened no text input)";
        key(ImGuiKey_Escape, true);
        frame();
        key(ImGuiKey_Escape, false);
        leave();
        return false;
    }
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
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    const ImU32 grab = ImGui::GetColorU32(ImGuiCol_SliderGrab);
    if (previous) ImGui::SetCurrentContext(previous);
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

// ------------------------------------------------------------ pictures

void Overlay::setRenderer(std::unique_ptr<PixelRenderer> renderer)
{
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    renderer_.reset();
    renderer_ = std::move(renderer);
    if (previous) ImGui::SetCurrentContext(previous);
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
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    const bool ready = renderer_->prepare(error);
    if (previous) ImGui::SetCurrentContext(previous);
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

} // namespace ostrevin
