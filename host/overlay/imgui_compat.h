// The internals of Dear ImGui that the overlay reads, under the names of
// every release from 1.75 on. The overlay is built with the Dear ImGui of
// the host it stands for (1.75 for the game's modding host, 1.86 as Debian
// ships it); these were renamed or added between the two. Each accessor asks
// the types what they have, so that no release number has to be known.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <type_traits>

// At global scope, as ImGui is, so that a call sees both; found by the call
// below only where ImGui has no function of that name.
namespace ostrevin_imgui_fallback {
struct Missing {};
template <typename... A> Missing WindowRectRelToAbs(const A&...) { return Missing(); }
} // namespace ostrevin_imgui_fallback

namespace ostrevin_host {
namespace imgui_compat {
namespace detail {

template <typename...> using void_t = void;
template <typename T, typename = void> struct has_TempInputId : std::false_type {};
template <typename T> struct has_TempInputId<T, void_t<decltype(&T::TempInputId)>> : std::true_type {};

} // namespace detail

/// The widget that Ctrl+click turned into a text input, or 0
/// (ImGuiContext::TempInputId; TempInputTextId in the older releases).
template <typename G> ImGuiID tempInputId(const G& g)
{
    if constexpr (detail::has_TempInputId<G>::value) return g.TempInputId;
    else return g.TempInputTextId;
}

/// A rectangle of the window's navigation data (NavRectRel) on the screen:
/// relative to the window's content start where ImGui has
/// WindowRectRelToAbs (1.84 on), to the window's position before.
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

} // namespace imgui_compat
} // namespace ostrevin_host
