// Dear ImGui contexts as the host keeps them: which one is current, a
// headless one of the host's own, and the check that a plugin's drawing
// left Dear ImGui's stacks as it found them.
//
// Every Dear ImGui call acts on the current context, a global of the Dear
// ImGui that the caller was built with. The host has several (the overlay,
// the validator's, the window's) and a plugin may set another current, so
// a context is made current only through a ContextScope, never by hand.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

namespace ostrevin {

/// Makes `context` current for as long as it lives. On leaving, the context
/// that was current before is current again; when none was, `context` stays
/// current, so that the next caller (a plugin that keeps no context of its
/// own, a test) finds one rather than crashing on none.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext())
    {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope()
    {
        if (previous_) ImGui::SetCurrentContext(previous_);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

/// A Dear ImGui context of the host's own that draws nowhere: no ini or log
/// file, a fixed display size, 60 frames a second, its font atlas built,
/// the keys mapped one to one, and a clipboard that the host reads back
/// (Dear ImGui's LogToClipboard is how the text of a window comes back).
class HeadlessContext {
public:
    /// `fonts`: a font atlas to share (the caller keeps it), or nullptr for
    /// one of the context's own with the default font.
    HeadlessContext(ImVec2 displaySize, ImFontAtlas* fonts = nullptr);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    ImGuiContext* get() const { return context_; }

    /// What Dear ImGui's logging (LogToClipboard) handed over since the
    /// last clear, when `onLogged` is not set.
    const std::string& logged() const { return logged_; }
    void clearLogged() { logged_.clear(); }
    /// Hears each text that the logging hands over, instead of logged().
    std::function<void(const char* text)> onLogged;
    /// What a widget copied (Ctrl+C in a text field), which pasting gives.
    const std::string& clipboard() const { return clipboard_; }
    /// Takes the clipboard back after a platform layer installed its own.
    void installClipboard();

private:
    static void setClipboard(void* self, const char* text);
    static const char* getClipboard(void* self);

    ImGuiContext* context_ = nullptr;
    std::string logged_;
    std::string clipboard_;
};

/// The sizes of every stack of Dear ImGui that a panel may push onto, in
/// the current context. Only stacks that both the older (1.7x) and the
/// newer releases have, under the names that each release gives them.
struct StackSizes {
    int windows = 0, ids = 0, colours = 0, styles = 0, fonts = 0, items = 0, groups = 0, popups = 0, widths = 0,
        wraps = 0, focus = 0;

    static StackSizes now();
    /// "" when `after` is the same; else each stack that differs, e.g.
    /// "ids 3 -> 4, colours 0 -> 1".
    std::string differences(const StackSizes& after) const;
};

/// Brings the current context's stacks back to `before` with Dear ImGui's
/// public calls, so that the frame can end: what was begun is ended, what
/// was pushed popped, and what was popped too many pushed again.
void repairStacks(const StackSizes& before);

/// Runs `draw` (a plugin's drawing) inside a frame of `context` and checks
/// that it left the current context and every stack as it found them.
/// Returns "" when it did; else what it changed, after putting the context
/// back and repairing the stacks, so that the frame can still end.
template <typename Draw> std::string drawAndRepair(ImGuiContext* context, Draw&& draw)
{
    const StackSizes before = StackSizes::now();
    draw();
    std::string changed;
    if (ImGui::GetCurrentContext() != context) {
        changed = "the current Dear ImGui context was changed";
        ImGui::SetCurrentContext(context);
    }
    const std::string d = before.differences(StackSizes::now());
    if (!d.empty()) {
        changed += (changed.empty() ? "" : ", ") + d;
        repairStacks(before);
    }
    return changed;
}

} // namespace ostrevin
