#include "overlay.h"

#include "match_view.h"
#include "numbers.h"
#include "panel.h"

#include "plugin_manager.h"
#include "sdk_state.h"

#include <imgui_internal.h>
#include "imgui_compat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace ostrevin_host {

namespace {

// The lines that a tooltip added to the text of a frame without it. Dear
// ImGui's log ends with the tooltip, which it logs after the text drawn up
// to it: the two frames' texts are the same up to the tooltip's first
// line, which starts a row of its own (the rest of its widget's row, drawn
// after it, is not logged). Where the two part within a row, the row is
// the tooltip's, begun as another row of the window begins.
std::string tooltipLines(const std::vector<std::string>& with, const std::vector<std::string>& without)
{
    auto joined = [](const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& row : rows) text += row + "\n";
        return text;
    };
    const std::string a = joined(with), b = joined(without);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::size_t start = common;
    if (common == a.size()) {
        // It repeated a row of the window: the tooltip is its last row.
        const std::size_t row = common >= 2 ? a.rfind('\n', common - 2) : std::string::npos;
        start = row == std::string::npos ? 0 : row + 1;
    } else if (a[common] == '\n') {
        start = common + 1;  // its widget's row went on without it
    } else if (common < b.size() && b[common] == '\n') {
        while (start < a.size() && a[start] == ' ') ++start;  // logged on its widget's row
    } else if (common > 0 && a[common - 1] != '\n') {
        const std::size_t row = a.rfind('\n', common - 1);
        start = row == std::string::npos ? 0 : row + 1;
    }
    std::string lines = a.substr(start);
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
}

} // namespace

std::string drawPanel(const LoadedPlugin& plugin)
{
    std::string thrown;
    sdk().callPlugin(plugin.owner, "drawSettings", [&] {
        try {
            plugin.panel->drawSettings();
        } catch (const std::exception& e) {
            thrown = thrownMessage(e);
            if (thrown.empty()) thrown = "an exception without a message";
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
    // A frame that the host draws only to look for a widget is no step of
    // the game's: a player's eyes find it at once, and a search of hundreds
    // of frames must not run the plugins' timers. What the panel handed over
    // in it runs after the next frame that is one, or after the command.
    if (afterFrame && looking_ == 0) afterFrame(double(context()->IO.DeltaTime));
}

void Overlay::drawFrame()
{
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    if (!platformIo) {
        io.DisplaySize = ImVec2(float(width_), float(height_));
        io.DeltaTime = 1.0f / 60.0f;
    }
    struct Drawing {
        bool& drawing;
        ~Drawing() { drawing = false; }
    } drawing{drawing_};
    drawing_ = true;
    ImGui::NewFrame();
    drawMatchView();
    drawSettingsWindow();
    if (extraWindows) extraWindows();
    ImGui::Render();
    drawing_ = false;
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

namespace {

std::string lastPart(const std::string& label)
{
    const std::size_t slash = label.find_last_of('/');
    return slash == std::string::npos ? label : label.substr(slash + 1);
}

// The ids that `label` may stand for among the widgets drawn in a window
// whose id is `seed`: the label as it stands; its path of PushID scopes
// ("SCOPE/LABEL"); the first field of a colour edit, which draws its
// fields inside its label's scope; and, with `leafAlone`, the path's last
// part by itself.
std::vector<ImGuiID> labelIds(const std::string& label, ImGuiID seed, bool leafAlone)
{
    std::vector<ImGuiID> ids{ImHashStr(label.c_str(), 0, seed)};
    ImGuiID scope = seed;
    std::size_t start = 0, slash;
    while ((slash = label.find('/', start)) != std::string::npos) {
        scope = ImHashStr(label.substr(start, slash - start).c_str(), 0, scope);
        start = slash + 1;
    }
    const std::string leaf = label.substr(start);
    const ImGuiID own = ImHashStr(leaf.c_str(), 0, scope);
    if (start > 0) ids.push_back(own);
    ids.push_back(ImHashStr("##X", 0, own));
    if (leafAlone && start > 0) ids.push_back(ImHashStr(leaf.c_str(), 0, seed));
    return ids;
}

// The ids of an entry labelled `leaf` of a list that a window draws in
// scopes of the entries' numbers, as a combo's list and a list box do (by
// the number as an int, or as a pointer), for the first kEntries.
const int kEntries = 64;
std::vector<ImGuiID> entryIds(const std::string& leaf, ImGuiID seed)
{
    std::vector<ImGuiID> ids;
    for (int i = 0; i < kEntries; ++i) {
        const void* pointer = reinterpret_cast<const void*>(static_cast<std::intptr_t>(i));
        ids.push_back(ImHashStr(leaf.c_str(), 0, ImHashData(&i, sizeof i, seed)));
        ids.push_back(ImHashStr(leaf.c_str(), 0, ImHashData(&pointer, sizeof pointer, seed)));
    }
    return ids;
}

// A child window of `root`'s own (a list box, a multi-line field), not a
// popup over it.
bool insideOf(const ImGuiWindow* window, const ImGuiWindow* root)
{
    return window == root || ((window->Flags & ImGuiWindowFlags_ChildWindow) &&
                              !(window->Flags & ImGuiWindowFlags_Popup) && window->RootWindow == root);
}

} // namespace

bool Overlay::settle(std::string* error)
{
    if (!requireOpen(error)) return false;
    const Looking looking(*this);
    // The window exists from its first frame on, and settles (takes focus,
    // picks its first widget for navigation) in the next.
    if (!settingsWindow() || settingsWindow()->Appearing) {
        frame();
        frame();
    }
    if (!settingsWindow()) {
        if (requireOpen(error)) *error = "the settings window '" + title_ + "' is not shown";
        return false;
    }
    return true;
}

// Made the navigation target, a widget's rectangle is recorded by Dear
// ImGui when the panel draws it, whether it is in view or not; an id that
// no widget of the window carries leaves the mark where it was.
bool Overlay::probe(ImGuiWindow* window, ImGuiID id, Found* found)
{
    const Looking looking(*this);
    ImGuiContext& g = *context_;
    const ImRect mark(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    g.NavInitRequest = false;
    g.NavInitResultId = 0;
    g.NavWindow = window;
    g.NavId = id;
    g.NavLayer = ImGuiNavLayer_Main;
    g.NavDisableHighlight = true;
    window->NavRectRel[ImGuiNavLayer_Main] = mark;
    frame();
    if (!open_) return false;
    const ImRect rel = window->NavRectRel[ImGuiNavLayer_Main];
    g.NavDisableHighlight = true;
    if (rel.Min.x == -FLT_MAX || g.NavId != id) return false;
    found->window = window;
    found->id = id;
    found->rect = imgui_compat::windowRectRelToAbs(window, rel);
    return true;
}

std::vector<ImGuiWindow*> Overlay::searchedWindows() const
{
    ImGuiWindow* settings = settingsWindow();
    // The popups first, the newest first: Dear ImGui before 1.80 closes the
    // popups over the window that navigation is in at each frame, so that
    // looking in the settings window closes them.
    std::vector<ImGuiWindow*> windows;
    for (int i = context_->OpenPopupStack.Size - 1; i >= 0; --i) {
        ImGuiWindow* w = context_->OpenPopupStack[i].Window;
        if (w && w->Active) windows.push_back(w);
    }
    windows.push_back(settings);
    for (ImGuiWindow* w : context_->Windows)
        if (w != settings && w->Active && insideOf(w, settings)) windows.push_back(w);
    return windows;
}

bool Overlay::findIn(ImGuiWindow* window, const std::string& label, bool leafAlone, Found* found)
{
    // Outside the settings window a widget is known by its label alone
    // too, and an entry of a list by its label in its number's scope.
    const bool settings = window == settingsWindow();
    std::vector<ImGuiID> ids = labelIds(label, window->ID, leafAlone || !settings);
    if (!settings) {
        const std::vector<ImGuiID> entries = entryIds(lastPart(label), window->ID);
        ids.insert(ids.end(), entries.begin(), entries.end());
    }
    for (ImGuiID id : ids)
        if (probe(window, id, found)) return true;
    return false;
}

bool Overlay::find(const std::string& label, bool leafAlone, Found* found)
{
    const Looking looking(*this);
    std::vector<ImGuiWindow*> windows = searchedWindows();
    for (std::size_t i = 0; i < windows.size() && open_; ++i)
        if (findIn(windows[i], label, leafAlone, found)) return true;
    // A child window out of view draws nothing: the settings window is
    // scrolled a view at a time, and each child window that comes into view
    // is looked in; then it goes back to where it was.
    ImGuiWindow* settings = settingsWindow();
    if (!open_ || !settings) return false;
    const float start = settings->Scroll.y, page = std::max(1.0f, settings->InnerClipRect.GetHeight());
    std::string ignored;
    for (float y = 0; open_ && settings->ScrollMax.y > 0 && y < settings->ScrollMax.y + page; y += page) {
        scrollBy(y - settings->Scroll.y, &ignored);
        for (ImGuiWindow* w : std::vector<ImGuiWindow*>(context_->Windows.begin(), context_->Windows.end())) {
            if (!open_ || !w->Active || w == settings || !insideOf(w, settings) ||
                std::find(windows.begin(), windows.end(), w) != windows.end())
                continue;
            windows.push_back(w);
            if (findIn(w, label, leafAlone, found)) return true;
        }
    }
    if (open_ && settings->Scroll.y != start) scrollBy(start - settings->Scroll.y, &ignored);
    return false;
}

bool Overlay::locate(const std::string& label, ImRect* rect, std::string* error)
{
    if (!settle(error)) return false;
    Found found;
    if (find(label, false, &found)) {
        *rect = found.rect;
        return true;
    }
    if (requireOpen(error)) *error = "the window '" + title_ + "' has no widget labelled '" + label + "'";
    return false;
}

bool Overlay::reachFound(const std::string& label, Found* found, std::string* error)
{
    if (!settle(error)) return false;
    bool ok = find(label, false, found);
    const std::size_t slash = label.rfind('/');
    if (!ok && open_ && slash != std::string::npos && slash > 0) {
        // What the path goes through is opened first, as a player opens it.
        std::string ignored;
        if (click(label.substr(0, slash), &ignored)) ok = find(label, true, found);
    }
    if (!ok) {
        if (requireOpen(error)) *error = "the window '" + title_ + "' has no widget labelled '" + label + "'";
        return false;
    }
    bringIntoView(found);
    return true;
}

bool Overlay::reach(const std::string& label, ImRect* rect, std::string* error)
{
    mouseMove(restingPlace());
    Found found;
    if (!reachFound(label, &found, error)) return false;
    *rect = found.rect;
    return true;
}

void Overlay::bringIntoView(Found* found)
{
    const Looking looking(*this);  // the host scrolls for the player's gesture
    ImGuiWindow* settings = settingsWindow();
    if (!insideOf(found->window, settings)) return;  // a popup stands where it opened
    const ImRect view = settings->InnerClipRect;
    if (found->rect.Min.y >= view.Min.y && found->rect.Max.y <= view.Max.y) return;
    const float before = settings->Scroll.y;
    std::string ignored;
    scrollBy(found->rect.Min.y - view.Min.y, &ignored);
    found->rect.Translate(ImVec2(0, before - settings->Scroll.y));
}

bool Overlay::scrollBy(float dy, std::string* error)
{
    if (!settle(error)) return false;
    ImGuiWindow* window = settingsWindow();
    {
        // Where the window's scrollbar would put it: Dear ImGui keeps it
        // between the top and the end of what the panel drew.
        ContextScope scope(context_);
        ImGui::SetScrollY(window, std::max(0.0f, window->Scroll.y + dy));
    }
    frame();
    return requireOpen(error);
}

// ------------------------------------------------------------ gestures

bool Overlay::gesture(const std::string& label, Found* found, std::string* error)
{
    mouseMove(restingPlace());
    if (!reachFound(label, found, error)) return false;
    mouseMove(found->rect.GetCenter());
    frame();
    if (!open_ || context_->HoveredId != found->id) {
        *error = "the mouse cannot reach '" + label + "' (covered or disabled)";
        leave();
        return false;
    }
    return true;
}

void Overlay::press()
{
    mouseButton(true);
    frame();
    mouseButton(false);
    frame();
}

void Overlay::pressKey(ImGuiKey k, bool withCtrl)
{
    if (withCtrl) ctrl(true);
    key(k, true);
    frame();
    key(k, false);
    if (withCtrl) ctrl(false);
    frame();
}

bool Overlay::click(const std::string& label, std::string* error)
{
    Found found;
    if (!gesture(label, &found, error)) return false;
    press();
    leave();
    return true;
}

namespace {

// What a press with Ctrl held opened on a widget.
enum class Opened { Nothing, TempInput, Field };

} // namespace

// Presses the mouse with Ctrl held on the widget the mouse rests on: a
// slider or a drag opens its text input, a text field takes the keyboard.
// When neither happens, the button is let go away from the widget, which
// a press then does not count as a click, and the mouse leaves.
static Opened pressForTyping(Overlay& overlay, ImGuiContext& g, ImGuiID id)
{
    overlay.ctrl(true);
    overlay.mouseButton(true);
    overlay.frame();
    Opened opened = Opened::Nothing;
    if (g.ActiveId == id && imgui_compat::tempInputId(g) == id) opened = Opened::TempInput;
    else if (g.ActiveId == id && g.InputTextState.ID == id) opened = Opened::Field;
    if (opened == Opened::Nothing) {
        overlay.mouseMove(overlay.restingPlace());
        overlay.frame();
    }
    overlay.mouseButton(false);
    overlay.ctrl(false);
    overlay.frame();
    return opened;
}

bool Overlay::typeValue(const std::string& label, const std::string& value, std::string* error)
{
    // Only a widget that shows a value ("{ 2.5 } Scale") takes one: a switch
    // or a button is refused before the mouse goes near it, so nothing is
    // toggled or pressed.
    Found found;
    mouseMove(restingPlace());
    if (!reachFound(label, &found, error)) return false;
    const std::string noValue =
        "'" + label + "' takes no typed value (it is a switch or a button: 'ui click LABEL' presses it)";
    bool showsValue = false, shown = false;
    for (const ShownWidget& widget : shownWidgets(text_)) {
        if (widget.label != lastPart(label)) continue;
        shown = shown || widget.known;
        showsValue = showsValue || widget.takesValue || !widget.known;
    }
    if (shown && !showsValue) {
        *error = noValue;
        return false;
    }
    if (!gesture(label, &found, error)) return false;
    const Opened opened = pressForTyping(*this, *context_, found.id);
    if (opened == Opened::Nothing) {
        *error = noValue;
        leave();
        return false;
    }
    if (opened == Opened::Field) {
        // A number input's field holds a number; a text is typed into a
        // text field with `ui type`.
        const ImVector<char>& shown = context_->InputTextState.InitialTextA;
        const std::string before = shown.Size > 0 ? std::string(shown.Data) : std::string();
        if (!parseFloat(before)) {
            pressKey(ImGuiKey_Escape);
            *error = "'" + label + "' is a text field: 'ui type LABEL TEXT' types into it";
            leave();
            return false;
        }
        pressKey(ImGuiKey_A, true);  // its text selected, to be typed over
    }
    typeText(value);
    frame();
    pressKey(ImGuiKey_Enter);
    leave();
    return true;
}

bool Overlay::enterValue(const std::string& label, const std::vector<std::string>& values, std::string* error)
{
    if (values.size() == 1) return typeValue(label, values[0], error);
    // A colour edit: one field for each number, inside its label's scope.
    static const char* const kFields[] = {"##X", "##Y", "##Z", "##W"};
    mouseMove(restingPlace());
    if (!settle(error)) return false;
    Found found;
    if (values.size() > 4 || !find(label + "/##X", false, &found)) {
        const bool another = open_ && find(label, false, &found);
        if (!open_) return requireOpen(error);
        *error = another ? "'" + label + "' is no colour edit, which alone takes 3 or 4 numbers (R G B [A]): give it one VALUE"
                         : "the window '" + title_ + "' has no widget labelled '" + label + "'";
        return false;
    }
    // Its fields take 0 to 255, as a player's drag keeps them: a number
    // typed beyond would be stored beyond (300 as more than full red).
    for (const std::string& value : values) {
        const std::optional<float> n = parseFloat(value);
        if (!n || !(*n >= 0.0f && *n <= 255.0f)) {
            *error = "'" + value + "' is beyond a colour's 0 to 255; nothing was typed";
            return false;
        }
    }
    if (values.size() == 4 && !find(label + "/##W", false, &found)) {
        if (!open_) return requireOpen(error);
        *error = "'" + label + "' has no alpha: it takes 3 numbers (R G B)";
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!typeValue(label + "/" + kFields[i], values[i], error)) return false;
    return true;
}

bool Overlay::typeInto(const std::string& label, const std::vector<std::string>& lines, std::string* error)
{
    Found found;
    if (!gesture(label, &found, error)) return false;
    // Dear ImGui draws a multi-line field in a child window of its own,
    // named after its window and its id.
    char id[16];
    std::snprintf(id, sizeof id, "_%08X", found.id);
    const std::string childName = found.window->Name + ("/" + lastPart(label)) + id;
    const bool multiline = context_->WindowsById.GetVoidPtr(ImHashStr(childName.c_str())) != nullptr;
    if (!multiline && lines.size() > 1) {
        *error = "'" + label + "' is a single-line field: its text cannot hold a new line (\\n); type one line";
        leave();
        return false;
    }
    const Opened opened = pressForTyping(*this, *context_, found.id);
    if (opened != Opened::Field) {
        if (opened == Opened::TempInput) pressKey(ImGuiKey_Escape);
        *error = "'" + label + "' is no text field" +
                 (opened == Opened::TempInput ? ": 'ui set LABEL VALUE' types its value"
                                              : ": 'ui click LABEL' presses a switch or a button");
        leave();
        return false;
    }
    pressKey(ImGuiKey_A, true);  // its text selected, to be typed over
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) pressKey(ImGuiKey_Enter);
        typeText(lines[i]);
        frame();
    }
    // Enter starts a new line in a multi-line field; Ctrl+Enter ends it.
    pressKey(ImGuiKey_Enter, multiline);
    leave();
    return true;
}

bool Overlay::drag(const std::string& label, float dx, std::string* error)
{
    // The grab is what the slider filled with the grab colour inside its
    // frame, seen while the mouse rests elsewhere; a drag, which has none,
    // is dragged from the middle of its frame.
    Found found;
    mouseMove(restingPlace());
    if (!reachFound(label, &found, error)) return false;
    const ImRect r = found.rect;
    ImU32 grab;
    {
        ContextScope scope(context_);
        grab = ImGui::GetColorU32(ImGuiCol_SliderGrab);
    }
    ImRect grabbed(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const ImDrawVert& v : found.window->DrawList->VtxBuffer)
        if (v.col == grab && r.Contains(v.pos)) grabbed.Add(v.pos);
    bool takesValue = false;
    for (const ShownWidget& widget : shownWidgets(text_))
        takesValue = takesValue || (widget.label == lastPart(label) && widget.takesValue);
    const bool hasGrab = grabbed.Min.x <= grabbed.Max.x && grabbed.GetWidth() < r.GetWidth() * 0.5f;
    if (!hasGrab && !takesValue) {
        *error = "'" + label + "' has no slider grab to drag";
        return false;
    }
    const ImVec2 start = hasGrab ? grabbed.GetCenter() : r.GetCenter();
    mouseMove(start);
    frame();
    if (context_->HoveredId != found.id) {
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
    Found found;
    mouseMove(restingPlace());
    if (!reachFound(label, &found, error)) return false;
    // The window's text without the tooltip, in the place it is hovered in.
    const std::vector<std::string> without = text_;
    if (!gesture(label, &found, error)) return false;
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
