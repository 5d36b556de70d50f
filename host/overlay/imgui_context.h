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

#include <exception>
#include <functional>
#include <string>

namespace ostrevin_host {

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
    int windows = 0, ids = 0, trees = 0, colours = 0, styles = 0, fonts = 0, items = 0, groups = 0, popups = 0,
        widths = 0, wraps = 0, focus = 0;

    static StackSizes now();
    /// "" when `after` is the same; else each stack that differs, as Dear
    /// ImGui counts it, e.g. "ids 3 -> 4, colours 0 -> 1".
    std::string differences(const StackSizes& after) const;
    /// "" when `after` is the same; else what was left, in words, e.g.
    /// "1 tree node open and 1 style colour pushed" or "1 ID popped too many".
    std::string left(const StackSizes& after) const;
};

/// Brings the current context's stacks back to `before` with Dear ImGui's
/// public calls, so that the frame can end: what was begun is ended, what
/// was pushed popped, and what was popped too many pushed again. Each window
/// begun since is first brought back to what it had when it began, so that
/// its End finds its stacks as Dear ImGui's own check wants them. When the
/// window that `before` was taken in was ended, only the stacks that are no
/// window's own are repaired.
void repairStacks(const StackSizes& before);

/// What a plugin's drawing left, as drawAndRepair found it.
struct DrawOutcome {
    std::string changed;       ///< the stacks that differ, as differences() says
    std::string left;          ///< the same in words, as left() says
    std::string thrown;        ///< what the drawing threw (a check of Dear ImGui's among them)
    bool windowEnded = false;  ///< it ended the window that it was drawn in
    bool contextChanged = false;
    bool ok() const { return changed.empty() && thrown.empty() && !contextChanged; }
    /// What it did, after the panel's name in an error line: "left 1 tree
    /// node open", "threw: ...", "changed the current Dear ImGui context".
    std::string describe() const;
};

/// Spare levels that the guard pushes on the ID, colour and style stacks
/// before a plugin draws: a panel that pops once (or a few times) too many
/// pops one of them rather than tripping Dear ImGui's assertion on an empty
/// stack. The spares are invisible: the ID is the one on top again (widget
/// ids do not change), the colour and the style value the current ones.
/// The window's record of its stacks at Begin counts them, so that a panel
/// that ends the window it is drawn in passes Dear ImGui's check there.
class SpareLevels {
public:
    static constexpr int kCount = 4;
    SpareLevels();
    /// Takes the spares off again; the stacks are as they were before. The
    /// IDs are left to the window when it was ended (they went with it).
    void release(bool windowEnded);
    /// `sizes` without the spares; `inWindow`: taken in their window.
    StackSizes unseen(StackSizes sizes, bool inWindow) const;

private:
    ImGuiWindow* window_;
    int ids_ = 0;
    short recordedIds_ = 0;
};

/// Runs `draw` (a plugin's drawing, which returns "" or what it threw)
/// inside a frame of `context` and checks that it left the current context
/// and every stack as it found them. When it did not, puts the context back
/// and repairs the stacks, so that the frame can still end.
template <typename Draw> DrawOutcome drawAndRepair(ImGuiContext* context, Draw&& draw)
{
    DrawOutcome outcome;
    SpareLevels spares;
    const StackSizes before = StackSizes::now();
    ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    try {
        outcome.thrown = draw();
    } catch (const std::exception& e) {
        outcome.thrown = e.what();
    }
    if (ImGui::GetCurrentContext() != context) {
        outcome.contextChanged = true;
        ImGui::SetCurrentContext(context);
    }
    const StackSizes after = StackSizes::now();
    // Told as the panel sees them: without the spares.
    const StackSizes seenBefore = spares.unseen(before, true);
    const StackSizes seenAfter = spares.unseen(after, after.windows == before.windows);
    outcome.changed = seenBefore.differences(seenAfter);
    outcome.left = seenBefore.left(seenAfter);
    if (!outcome.changed.empty()) repairStacks(before);
    outcome.windowEnded = ImGui::GetCurrentContext()->CurrentWindow != window;
    spares.release(outcome.windowEnded);
    return outcome;
}

} // namespace ostrevin_host
