#include "imgui_context.h"

namespace ostrevin {

HeadlessContext::HeadlessContext(ImVec2 displaySize, ImFontAtlas* fonts)
{
    context_ = ImGui::CreateContext(fonts);
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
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
    io.ClipboardUserData = this;
    io.SetClipboardTextFn = &HeadlessContext::setClipboard;
    io.GetClipboardTextFn = &HeadlessContext::getClipboard;
}

void HeadlessContext::setClipboard(void* user, const char* text)
{
    HeadlessContext* self = static_cast<HeadlessContext*>(user);
    const ImGuiContext& g = *self->context_;
    if (g.LogEnabled && g.LogType == ImGuiLogType_Clipboard) {
        if (self->onLogged) self->onLogged(text);
        else self->logged_ += text;
        return;
    }
    self->clipboard_ = text;
}

const char* HeadlessContext::getClipboard(void* user)
{
    return static_cast<HeadlessContext*>(user)->clipboard_.c_str();
}

StackSizes StackSizes::now()
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* w = g.CurrentWindow;
    StackSizes s;
    s.windows = g.CurrentWindowStack.Size;
    s.ids = w ? w->IDStack.Size : 0;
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
    return d;
}

void repairStacks(const StackSizes& before)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    while (g.CurrentWindowStack.Size > before.windows && g.CurrentWindowStack.Size > 1) {
        ImGuiWindow* w = g.CurrentWindow;
        if ((w->Flags & ImGuiWindowFlags_Popup) && g.BeginPopupStack.Size > 0) ImGui::EndPopup();
        else if ((w->Flags & ImGuiWindowFlags_ChildWindow) && !(w->Flags & ImGuiWindowFlags_Tooltip)) ImGui::EndChild();
        else ImGui::End();
    }
    StackSizes now = StackSizes::now();
    for (; now.groups > before.groups; --now.groups) ImGui::EndGroup();
    for (; now.ids > before.ids; --now.ids) ImGui::PopID();
    for (; now.ids < before.ids; ++now.ids) ImGui::PushID("validator");
    if (now.colours > before.colours) ImGui::PopStyleColor(now.colours - before.colours);
    for (; now.colours < before.colours; ++now.colours) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
    if (now.styles > before.styles) ImGui::PopStyleVar(now.styles - before.styles);
    for (; now.styles < before.styles; ++now.styles) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha);
    for (; now.fonts > before.fonts; --now.fonts) ImGui::PopFont();
    for (; now.fonts < before.fonts; ++now.fonts) ImGui::PushFont(ImGui::GetFont());
    for (; now.items > before.items; --now.items) ImGui::PopItemFlag();
    for (; now.widths > before.widths; --now.widths) ImGui::PopItemWidth();
    for (; now.widths < before.widths; ++now.widths) ImGui::PushItemWidth(0.0f);
    for (; now.wraps > before.wraps; --now.wraps) ImGui::PopTextWrapPos();
    for (; now.wraps < before.wraps; ++now.wraps) ImGui::PushTextWrapPos(0.0f);
#if IMGUI_VERSION_NUM >= 18100
    for (; now.focus > before.focus; --now.focus) ImGui::PopFocusScope();
#endif
}

} // namespace ostrevin
