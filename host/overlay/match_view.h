// The match view: the pitch seen from above, with every player record's car
// in its team's lane, drawn behind the overlay's windows.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ostrevin_host {

class Match;

/// Where the match view drew one player's car in the last frame, in pixels.
struct CarMark {
    std::string name;
    ImU32 colour = 0;
    ImVec2 min, max;
};

/// What the match view drew in a frame.
struct MatchViewDrawn {
    /// Where each car went, in the host's order of the records.
    std::vector<CarMark> cars;
    /// How many records were drawn, with or without a car.
    std::size_t shown = 0;
    /// "and 4 980 more" when not every record was drawn, else empty.
    std::string summary;
};

/// Draws `match` into `dl` on a display of `width` x `height` pixels, the
/// pitch starting `top` pixels down (or half way, if that is higher). The
/// records go in the host's order, each in its team's lane, as long as the
/// lane has room, a lane's first records found whatever comes before them;
/// the rest are summed up in one line. A frame's cost and its
/// vertices are bounded, whatever the number of records and their names.
void drawMatchView(ImDrawList* dl, const Match& match, float width, float height, float top, MatchViewDrawn* drawn);

} // namespace ostrevin_host
