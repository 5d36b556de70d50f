// The internals of Dear ImGui that the host reads, under the names of every
// release from 1.75 on. The overlay and the validator are built with the
// Dear ImGui of the host they stand for (1.75 for the game's modding host,
// 1.86 as Debian ships it); these few fields and functions were renamed or
// added between the two. Each accessor asks the type what it has, so that
// no release number has to be known.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <type_traits>

// Named only to ask whether this release completes it (1.81 on).
struct ImGuiStackSizes;

// At global scope, as ImGui is, so that a call sees both. Found by the
// calls below only where ImGui has no function of that name
// (the recover functions are called only where the release has them; these
// stand-ins just give their names something to find, and take nothing).
namespace ostrevin_imgui_fallback {
struct Missing {};
struct Never {};
template <typename... A> Missing WindowRectRelToAbs(A&&...) { return Missing(); }
inline void ErrorCheckEndWindowRecover(Never) {}
inline void ErrorCheckEndFrameRecover(Never) {}
} // namespace ostrevin_imgui_fallback

namespace ostrevin {
namespace imgui_compat {
namespace detail {

template <typename...> using void_t = void;

#define OSTREVIN_IMGUI_HAS(name)                                                                                   \
    template <typename T, typename = void> struct has_##name : std::false_type {};                                \
    template <typename T> struct has_##name<T, void_t<decltype(&T::name)>> : std::true_type {};
OSTREVIN_IMGUI_HAS(TempInputId)      // ImGuiContext; TempInputTextId before
OSTREVIN_IMGUI_HAS(ColorStack)       // ImGuiContext; ColorModifiers before
OSTREVIN_IMGUI_HAS(StyleVarStack)    // ImGuiContext; StyleModifiers before
OSTREVIN_IMGUI_HAS(FocusScopeStack)  // ImGuiContext; none before
OSTREVIN_IMGUI_HAS(ItemFlagsStack)   // ImGuiContext; the window's DC before
OSTREVIN_IMGUI_HAS(GroupStack)       // ImGuiContext; the window's DC before
#undef OSTREVIN_IMGUI_HAS

template <typename T, typename = void> struct complete : std::false_type {};
template <typename T> struct complete<T, void_t<decltype(sizeof(T))>> : std::true_type {};


// A null log callback whose type depends on G, so that the call it is
// passed to is looked up only when the template is used.
template <typename G> std::nullptr_t noLog(const G&) { return nullptr; }

} // namespace detail

/// The widget that Ctrl+click turned into a text input, or 0.
template <typename G> ImGuiID tempInputId(const G& g)
{
    if constexpr (detail::has_TempInputId<G>::value) return g.TempInputId;
    else return g.TempInputTextId;
}

/// The sizes of the stacks that a panel may push onto and leave unbalanced.
template <typename G> int colourStackSize(const G& g)
{
    if constexpr (detail::has_ColorStack<G>::value) return g.ColorStack.Size;
    else return g.ColorModifiers.Size;
}
template <typename G> int styleStackSize(const G& g)
{
    if constexpr (detail::has_StyleVarStack<G>::value) return g.StyleVarStack.Size;
    else return g.StyleModifiers.Size;
}
template <typename G> int focusStackSize(const G& g)
{
    if constexpr (detail::has_FocusScopeStack<G>::value) return g.FocusScopeStack.Size;
    else return 0;  // focus scopes live on the ID stack there
}
template <typename G> int itemFlagsStackSize(const G& g)
{
    if constexpr (detail::has_ItemFlagsStack<G>::value) return g.ItemFlagsStack.Size;
    else return g.CurrentWindow ? g.CurrentWindow->DC.ItemFlagsStack.Size : 0;
}
template <typename G> int groupStackSize(const G& g)
{
    if constexpr (detail::has_GroupStack<G>::value) return g.GroupStack.Size;
    else return g.CurrentWindow ? g.CurrentWindow->DC.GroupStack.Size : 0;
}

/// A rectangle of the window's navigation data (NavRectRel) on the screen:
/// relative to the window's content start since 1.84's WindowRectRelToAbs,
/// to the window's position before.
template <typename W> ImRect windowRectRelToAbs(W* window, const ImRect& r)
{
    using namespace ImGui;
    using namespace ::ostrevin_imgui_fallback;
    if constexpr (std::is_same<decltype(WindowRectRelToAbs(window, r)), ::ostrevin_imgui_fallback::Missing>::value) {
        const ImVec2 off = window->Pos;
        return ImRect(r.Min.x + off.x, r.Min.y + off.y, r.Max.x + off.x, r.Max.y + off.y);
    } else {
        return WindowRectRelToAbs(window, r);
    }
}

namespace detail {

// What the current window has pushed since it began, popped (1.75's own
// record of the sizes at Begin: IDs, groups, popups, colours, styles, fonts).
template <typename G> void popWindowStacks(G& g)
{
    auto* window = g.CurrentWindow;
    const short* begun = window->DC.StackSizesBackup;
    while (window->DC.TreeDepth > 0) ImGui::TreePop();
    while (window->DC.GroupStack.Size > begun[1]) ImGui::EndGroup();
    while (window->IDStack.Size > begun[0]) ImGui::PopID();
    while (g.ColorModifiers.Size > begun[3]) ImGui::PopStyleColor();
    while (g.StyleModifiers.Size > begun[4]) ImGui::PopStyleVar();
    while (g.FontStack.Size > begun[5]) ImGui::PopFont();
    while (window->DC.ItemFlagsStack.Size > 0) ImGui::PopItemFlag();
}

} // namespace detail

/// Pops what the current window has pushed and not popped, so that it can
/// be ended (ImGui::ErrorCheckEndWindowRecover where the release has it).
template <typename G = ImGuiContext> void endWindowRecover(G& g = *ImGui::GetCurrentContext())
{
    using namespace ImGui;
    using namespace ::ostrevin_imgui_fallback;
    if constexpr (detail::complete<ImGuiStackSizes>::value) ErrorCheckEndWindowRecover(detail::noLog(g));
    else detail::popWindowStacks(g);
}

/// Ends every window begun since the frame's own one, popping what each
/// pushed (ImGui::ErrorCheckEndFrameRecover where the release has it).
template <typename G = ImGuiContext> void endFrameRecover(G& g = *ImGui::GetCurrentContext())
{
    using namespace ImGui;
    using namespace ::ostrevin_imgui_fallback;
    if constexpr (detail::complete<ImGuiStackSizes>::value) {
        ErrorCheckEndFrameRecover(detail::noLog(g));
    } else {
        while (g.CurrentWindowStack.Size > 1) {
            detail::popWindowStacks(g);
            if (g.CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow) ImGui::EndChild();
            else ImGui::End();
        }
    }
}

} // namespace imgui_compat
} // namespace ostrevin
