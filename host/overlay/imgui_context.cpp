/*
 * Runs Dear ImGui without a display and keeps plugin drawing from upsetting its stacks.
 * HeadlessContext owns one context with fixed settings and a clipboard of its own. StackSizes
 * takes a count of the stacks ImGui keeps, compares two counts and words what a call left behind.
 * repairStacks ends extra windows and pushes or pops each stack back to a recorded count.
 * SpareLevels pushes spare IDs, colours and style variables and folds them into the window's begin
 * record, so that a pop too many lands on a spare while End's checks still pass; unseen hides the
 * spares from a count and release takes them off.
 */
#include "imgui_context.h"

#include <algorithm>
#include <vector>

namespace ostrevin_host {

HeadlessContext::HeadlessContext(ImVec2 displaySize, ImFontAtlas* fonts)
{
    context_ = ImGui::CreateContext(fonts);
    // The scope makes the new context current, so the setup below applies to it.
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    // No ini or log file is read or written.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    // A fixed step of one sixtieth of a second, since no clock drives the frames.
    io.DeltaTime = 1.0f / 60.0f;
    // Each key maps to itself, so key events can be given by their ImGuiKey index.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    // Only an atlas the context made for itself is built here; a shared atlas is left to whoever
    // passed it in.
    if (!fonts) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the atlas
    }
    installClipboard();
}

HeadlessContext::~HeadlessContext()
{
    // Dear ImGui makes the context that was current before current again,
    // or none when it was this one.
    ImGui::DestroyContext(context_);
}

void HeadlessContext::installClipboard()
{
    ImGuiIO& io = context_->IO;
    // The callbacks are static; the user data pointer leads them back to this object.
    io.ClipboardUserData = this;
    io.SetClipboardTextFn = &HeadlessContext::setClipboard;
    io.GetClipboardTextFn = &HeadlessContext::getClipboard;
}

void HeadlessContext::setClipboard(void* user, const char* text)
{
    HeadlessContext* self = static_cast<HeadlessContext*>(user);
    const ImGuiContext& g = *self->context_;
    // ImGui's logging to the clipboard goes through this same callback. That text goes to onLogged
    // when it is set, or is collected in logged_ otherwise, and the clipboard keeps its old
    // content.
    if (g.LogEnabled && g.LogType == ImGuiLogType_Clipboard) {
        if (self->onLogged) self->onLogged(text);
        else self->logged_ += text;
        return;
    }
    self->clipboard_ = text;
}

const char* HeadlessContext::getClipboard(void* user)
{
    // The pointer stays valid until the next copy replaces clipboard_.
    return static_cast<HeadlessContext*>(user)->clipboard_.c_str();
}

StackSizes StackSizes::now()
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* w = g.CurrentWindow;
    StackSizes s;
    s.windows = g.CurrentWindowStack.Size;
    // A window's own stacks count 0 when no window is current.
    s.ids = w ? w->IDStack.Size : 0;
    s.trees = w ? w->DC.TreeDepth : 0;
    s.fonts = g.FontStack.Size;
    s.popups = g.BeginPopupStack.Size;
    s.widths = w ? w->DC.ItemWidthStack.Size : 0;
    s.wraps = w ? w->DC.TextWrapPosStack.Size : 0;
#if IMGUI_VERSION_NUM >= 18100
    s.colours = g.ColorStack.Size;
    s.styles = g.StyleVarStack.Size;
    s.items = g.ItemFlagsStack.Size;
    s.groups = g.GroupStack.Size;
    s.focus = g.FocusScopeStack.Size;
#else
    s.colours = g.ColorModifiers.Size;
    s.styles = g.StyleModifiers.Size;
    s.items = w ? w->DC.ItemFlagsStack.Size : 0;
    s.groups = w ? w->DC.GroupStack.Size : 0;
#endif
    return s;
}

std::string StackSizes::differences(const StackSizes& after) const
{
    std::string d;
    // Only counts that differ are named, as in "ids 3 -> 4, colours 1 -> 0".
    auto one = [&](const char* name, int a, int b) {
        if (a != b)
            d += std::string(d.empty() ? "" : ", ") + name + " " + std::to_string(a) + " -> " + std::to_string(b);
    };
    one("windows", windows, after.windows);
    one("ids", ids, after.ids);
    one("colours", colours, after.colours);
    one("style vars", styles, after.styles);
    one("fonts", fonts, after.fonts);
    one("item flags", items, after.items);
    one("groups", groups, after.groups);
    one("popups", popups, after.popups);
    one("item widths", widths, after.widths);
    one("wrap positions", wraps, after.wraps);
    one("focus scopes", focus, after.focus);
    one("tree depth", trees, after.trees);
    return d;
}

namespace {

// counted(1, "window", "windows") gives "1 window"; with 2 it gives "2 windows".
std::string counted(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string StackSizes::left(const StackSizes& after) const
{
    std::vector<std::string> parts;
    // Per kind: what one more is, what one fewer is.
    auto one = [&](int a, int b, const char* thing, const char* things, const char* more, const char* fewer) {
        if (b > a) parts.push_back(counted(b - a, thing, things) + " " + more);
        if (b < a) parts.push_back(counted(a - b, thing, things) + " " + fewer);
    };
    one(windows, after.windows, "window", "windows", "begun and not ended", "ended that it did not begin");
    // The rest of a window's own stacks are another window's once the
    // window it was drawn in was ended.
    const bool sameWindow = after.windows == windows;
    if (sameWindow) {
        // A tree node holds an ID of its own: those IDs are the tree's.
        one(trees, after.trees, "tree node", "tree nodes", "open", "popped too many");
        // Each open tree node holds one ID, so IDs are counted without them. With ids 2 and trees
        // 0 before, and ids 3 and trees 1 after, the result is one tree node open and no ID.
        one(ids - trees, after.ids - after.trees, "ID", "IDs", "pushed", "popped too many");
    }
    one(colours, after.colours, "style colour", "style colours", "pushed", "popped too many");
    one(styles, after.styles, "style variable", "style variables", "pushed", "popped too many");
    one(fonts, after.fonts, "font", "fonts", "pushed", "popped too many");
    one(popups, after.popups, "popup", "popups", "open", "ended too many");
    one(focus, after.focus, "focus scope", "focus scopes", "pushed", "popped too many");
#if IMGUI_VERSION_NUM >= 18100
    const bool itemsShared = true;
#else
    // In the releases where item flags and groups belong to the window, they are compared only
    // when the window is the same.
    const bool itemsShared = sameWindow;
#endif
    if (itemsShared) {
        one(items, after.items, "item flag", "item flags", "pushed", "popped too many");
        one(groups, after.groups, "group", "groups", "begun and not ended", "ended too many");
    }
    if (sameWindow) {
        one(widths, after.widths, "item width", "item widths", "pushed", "popped too many");
        one(wraps, after.wraps, "wrap position", "wrap positions", "pushed", "popped too many");
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return joined;
}

std::string DrawOutcome::describe() const
{
    std::string d;
    auto add = [&d](const std::string& part) { d += (d.empty() ? "" : "; ") + part; };
    static const std::string check = "Dear ImGui's check failed: ";
    // A failed check is worded from the message after its prefix; any other exception is named as
    // thrown.
    if (thrown.compare(0, check.size(), check) == 0) add("failed Dear ImGui's check: " + thrown.substr(check.size()));
    else if (!thrown.empty()) add("threw: " + thrown);
    // A worded leftover is preferred over the raw differences.
    if (!left.empty()) add("left " + left);
    else if (!changed.empty()) add("left " + changed);
    if (contextChanged) add("changed the current Dear ImGui context");
    return d;
}

namespace {

// The stacks of the current window as Dear ImGui recorded them when it
// began: the IDs, and the global colour and style stacks.
short* beginRecord(ImGuiContext& g, int which)
{
#if IMGUI_VERSION_NUM >= 18000
#if IMGUI_VERSION_NUM >= 18400
    ImGuiStackSizes& s = g.CurrentWindowStack.back().StackSizesOnBegin;
#else
    ImGuiStackSizes& s = g.CurrentWindow->DC.StackSizesOnBegin;
#endif
    // which is 0 for IDs, 1 for colours and 2 for style variables. The pointer lets callers change
    // ImGui's record as well as read it.
    return which == 0 ? &s.SizeOfIDStack : which == 1 ? &s.SizeOfColorStack : &s.SizeOfStyleVarStack;
#else
    // IDs, groups, popups, colours, style variables, fonts.
    short* s = g.CurrentWindow->DC.StackSizesBackup;
    return which == 0 ? &s[0] : which == 1 ? &s[3] : &s[4];
#endif
}

// Brings the current window's stacks back to what it had when it began, as
// far as its End checks them.
void repairToBegin(ImGuiContext& g)
{
    StackSizes at = StackSizes::now();
    at.trees = 0;  // a window begins at depth 0
    at.ids = *beginRecord(g, 0);
    // Colours and style variables are only popped down to the record, never pushed up to it.
    at.colours = std::min<int>(*beginRecord(g, 1), at.colours);
    at.styles = std::min<int>(*beginRecord(g, 2), at.styles);
    repairStacks(at);
}

} // namespace

void repairStacks(const StackSizes& before)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Ends each window above the recorded count, but never the one at the bottom of the stack.
    // Each first has its stacks brought back to how they were at its Begin, so its End finds them
    // as expected.
    while (g.CurrentWindowStack.Size > before.windows && g.CurrentWindowStack.Size > 1) {
        ImGuiWindow* w = g.CurrentWindow;
        repairToBegin(g);
        // A popup ends with EndPopup, a child that is no tooltip ends with EndChild, and any other
        // window ends with End.
        if ((w->Flags & ImGuiWindowFlags_Popup) && g.BeginPopupStack.Size > 0) ImGui::EndPopup();
        else if ((w->Flags & ImGuiWindowFlags_ChildWindow) && !(w->Flags & ImGuiWindowFlags_Tooltip)) ImGui::EndChild();
        else ImGui::End();
    }
    // False when more windows were ended than begun. The current window is then another one, and
    // its own stacks are not touched.
    const bool sameWindow = g.CurrentWindowStack.Size >= before.windows;
    ImGuiWindow* window = g.CurrentWindow;
    StackSizes now = StackSizes::now();
    if (sameWindow) {
        for (; now.trees > before.trees; --now.trees) {
            ImGui::TreePop();
            // TreePop also pops the node's ID.
            --now.ids;
        }
        for (; now.trees < before.trees; ++now.trees) {
            // A TreePop too many: its indent and its depth back; its ID is
            // one of the IDs below.
            ImGui::Indent();
            ++window->DC.TreeDepth;
        }
    }
#if IMGUI_VERSION_NUM >= 18100
    for (; now.groups > before.groups; --now.groups) ImGui::EndGroup();
#else
    if (sameWindow)
        for (; now.groups > before.groups; --now.groups) ImGui::EndGroup();
#endif
    if (sameWindow) {
        for (; now.ids > before.ids; --now.ids) ImGui::PopID();
        // The ID on top again, so that every widget keeps its id.
        for (; now.ids < before.ids; ++now.ids)
            ImGui::PushOverrideID(window->IDStack.Size > 0 ? window->IDStack.back() : window->ID);
    }
    if (now.colours > before.colours) ImGui::PopStyleColor(now.colours - before.colours);
    // Pushes the text colour it already has, so drawing looks the same once the count is back.
    for (; now.colours < before.colours; ++now.colours) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
    if (now.styles > before.styles) ImGui::PopStyleVar(now.styles - before.styles);
    // Pushes the current alpha, which changes nothing drawn.
    for (; now.styles < before.styles; ++now.styles) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    for (; now.fonts > before.fonts; --now.fonts) ImGui::PopFont();
    // Pushes the font already in use.
    for (; now.fonts < before.fonts; ++now.fonts) ImGui::PushFont(ImGui::GetFont());
#if IMGUI_VERSION_NUM >= 18100
    for (; now.items > before.items; --now.items) ImGui::PopItemFlag();
#else
    if (sameWindow)
        for (; now.items > before.items; --now.items) ImGui::PopItemFlag();
#endif
    if (sameWindow) {
        for (; now.widths > before.widths; --now.widths) ImGui::PopItemWidth();
        // 0 is ImGui's default item width.
        for (; now.widths < before.widths; ++now.widths) ImGui::PushItemWidth(0.0f);
        for (; now.wraps > before.wraps; --now.wraps) ImGui::PopTextWrapPos();
        // 0 wraps at the end of the window's content region.
        for (; now.wraps < before.wraps; ++now.wraps) ImGui::PushTextWrapPos(0.0f);
    }
#if IMGUI_VERSION_NUM >= 18100
    // Focus scopes are only popped; a missing one is not pushed back.
    for (; now.focus > before.focus; --now.focus) ImGui::PopFocusScope();
#endif
}

SpareLevels::SpareLevels() : window_(ImGui::GetCurrentContext()->CurrentWindow)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Outside a window nothing is pushed, and unseen and release then do nothing.
    if (!window_) return;
    ids_ = window_->IDStack.Size;
    recordedIds_ = *beginRecord(g, 0);
    for (int i = 0; i < kCount; ++i) {
        // Each spare repeats the ID on top, so widgets keep their ids.
        ImGui::PushOverrideID(window_->IDStack.back());
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    }
    *beginRecord(g, 0) = short(window_->IDStack.Size);
    for (int which = 1; which < 3; ++which) *beginRecord(g, which) += kCount;
}

StackSizes SpareLevels::unseen(StackSizes sizes, bool inWindow) const
{
    if (!window_) return sizes;
    // Takes the spares out of a count so that it compares with one taken before them; IDs are
    // taken out only when the count was taken in the spares' window.
    sizes.colours -= kCount;
    sizes.styles -= kCount;
    if (inWindow) sizes.ids -= kCount;
    return sizes;
}

void SpareLevels::release(bool windowEnded)
{
    if (!window_) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Colours and style variables are stacks of the context, so they are popped whether or not the
    // window ended.
    ImGui::PopStyleColor(kCount);
    ImGui::PopStyleVar(kCount);
    if (windowEnded) {
        // Ended with the spares on: its IDs as they were, for the next
        // Begin that reads them.
        window_->IDStack.resize(ids_);
        return;
    }
    // The window is still current, so its spare IDs are popped and its record restored, and its
    // End checks the counts it began with.
    for (int i = 0; i < kCount; ++i) ImGui::PopID();
    *beginRecord(g, 0) = recordedIds_;
    for (int which = 1; which < 3; ++which) *beginRecord(g, which) -= kCount;
}

} // namespace ostrevin_host
