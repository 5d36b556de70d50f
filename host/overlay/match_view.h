// The match view: the pitch seen from above, with every player record's car
// in its team's lane, drawn behind the overlay's windows.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace ostrevin {

class Match;

/// Where the match view drew one player's car in the last frame, in pixels.
struct CarMark {
    std::string name;
    ImU32 colour = 0;
    ImVec2 min, max;
};

/// Draws `match` into `dl` on a display of `width` x `height` pixels, the
/// pitch starting `top` pixels down (or half way, if that is higher);
/// `cars` gets where each car went.
void drawMatchView(ImDrawList* dl, const Match& match, float width, float height, float top,
                   std::vector<CarMark>* cars);

} // namespace ostrevin
