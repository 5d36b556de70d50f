#include "match_view.h"

#include "match.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrevin_host {

namespace {

const ImU32 kBlue = IM_COL32(45, 120, 255, 255);
const ImU32 kOrange = IM_COL32(255, 140, 30, 255);
const ImU32 kGrey = IM_COL32(150, 150, 150, 255);

const float kMargin = 16.0f;

// A record drawn takes at most this many vertices: a car of seven shapes,
// two labels of a few dozen glyphs (a name is shortened to fit).
const int kVerticesPerRecord = 900;
const int kVertexBudget = 40000;
const std::size_t kNameGlyphs = 32;

// The name as drawn: at most kNameGlyphs characters (UTF-8), then "...".
std::string shortened(const std::string& name)
{
    std::size_t glyphs = 0, i = 0;
    while (i < name.size()) {
        if (glyphs == kNameGlyphs) return name.substr(0, i) + "...";
        unsigned char c = static_cast<unsigned char>(name[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        i = std::min(name.size(), i + length);
        ++glyphs;
    }
    return name;
}

// 4980 as "4 980": thousands apart, as a reader counts them.
std::string grouped(std::size_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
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

// The pitch, seen from above (blue's goal on the left, orange's on the
// right), from `a` to `b`, and the heading that tells the match.
void drawPitch(ImDrawList* dl, const Match& match, ImVec2 a, ImVec2 b)
{
    dl->AddRectFilled(a, b, IM_COL32(30, 86, 46, 255), 6.0f);
    const float midX = (a.x + b.x) * 0.5f, midY = (a.y + b.y) * 0.5f;
    dl->AddLine(ImVec2(midX, a.y), ImVec2(midX, b.y), IM_COL32(255, 255, 255, 90), 2.0f);
    dl->AddCircle(ImVec2(midX, midY), std::min(b.y - a.y, b.x - a.x) * 0.15f, IM_COL32(255, 255, 255, 90), 48, 2.0f);
    dl->AddRectFilled(ImVec2(a.x, midY - 50), ImVec2(a.x + 6, midY + 50), kBlue);
    dl->AddRectFilled(ImVec2(b.x - 6, midY - 50), ImVec2(b.x, midY + 50), kOrange);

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
}

// A record's car scale as drawn: a car's own, kept finite and in reason.
float drawnScale(const PlayerRecord& r)
{
    if (!r.car) return 1.0f;
    const float scale = std::isfinite(r.car->scale) ? r.car->scale : 1.0f;
    return std::clamp(scale, 0.1f, 5.0f);
}

// A lane of the pitch: where its middle is, how wide it is, and the top and
// bottom of the pitch.
struct Lane {
    int index;  // 0 blue, 1 neither team, 2 orange
    float x, width, top, bottom;
};

// Draws record `r` in `lane` from `y` down: its car (or the place of one),
// its name and its numbers, the texts clipped to the lane. Returns where
// the lane's next record starts.
float drawRecord(ImDrawList* dl, const PlayerRecord& r, const Lane& lane, float scale, float y, MatchViewDrawn* drawn)
{
    const float lineHeight = ImGui::GetTextLineHeight();
    const ImU32 colour = lane.index == 0 ? kBlue : lane.index == 2 ? kOrange : kGrey;
    std::string label = shortened(r.name) + " (" + teamName(r.team) + ")";
    std::string numbers;
    if (r.car) {
        const float length = 56.0f * scale, breadth = 28.0f * scale;
        ImVec2 min(lane.x - length * 0.5f, y), max(lane.x + length * 0.5f, y + breadth);
        // Wheels, body, and a windscreen toward the other team's goal.
        const ImU32 tyre = IM_COL32(20, 20, 20, 255);
        const float wl = length * 0.18f, wb = breadth * 0.14f;
        for (float wx : {min.x + length * 0.12f, max.x - length * 0.12f - wl}) {
            dl->AddRectFilled(ImVec2(wx, min.y - wb), ImVec2(wx + wl, min.y + wb), tyre, 1.0f);
            dl->AddRectFilled(ImVec2(wx, max.y - wb), ImVec2(wx + wl, max.y + wb), tyre, 1.0f);
        }
        dl->AddRectFilled(min, max, colour, 4.0f * scale);
        const bool facesRight = lane.index != 2;
        const float sx = facesRight ? max.x - length * 0.30f : min.x + length * 0.18f;
        dl->AddRectFilled(ImVec2(sx, min.y + breadth * 0.15f), ImVec2(sx + length * 0.12f, max.y - breadth * 0.15f),
                          darker(colour, 0.45f), 2.0f);
        drawn->cars.push_back(CarMark{r.name, colour, min, max});
        y = max.y + 4;
        numbers = "scale " + fmt("%.2f", r.car->scale) + "  mass " + fmt("%.1f", r.car->mass);
    } else {
        ImVec2 min(lane.x - 28, y), max(lane.x + 28, y + 28);
        dl->AddRect(min, max, colour, 4.0f, 0, 1.5f);
        y = max.y + 4;
        numbers = "no car";
    }
    // Texts are clipped to their lane, so that a long one stays in it.
    const ImVec4 clip(lane.x - lane.width * 0.5f + 2, lane.top, lane.x + lane.width * 0.5f - 2, lane.bottom);
    const ImVec2 ls = ImGui::CalcTextSize(label.c_str());
    dl->AddText(nullptr, 0.0f, ImVec2(std::max(clip.x, lane.x - ls.x * 0.5f), y), IM_COL32(255, 255, 255, 255),
                label.c_str(), nullptr, 0.0f, &clip);
    const ImVec2 ns = ImGui::CalcTextSize(numbers.c_str());
    dl->AddText(nullptr, 0.0f, ImVec2(std::max(clip.x, lane.x - ns.x * 0.5f), y + lineHeight),
                IM_COL32(230, 230, 230, 255), numbers.c_str(), nullptr, 0.0f, &clip);
    ++drawn->shown;
    return y + 2 * lineHeight + 14;
}

} // namespace

void drawMatchView(ImDrawList* dl, const Match& match, float width, float height, float top, MatchViewDrawn* drawn)
{
    *drawn = MatchViewDrawn();
    ImVec2 a(kMargin, std::min(top, height * 0.5f));
    ImVec2 b(width - kMargin, height - kMargin);
    if (b.x <= a.x || b.y <= a.y) return;
    drawPitch(dl, match, a, b);

    // Three lanes: blue, neither team, orange; each record under the one
    // before it in its lane, in the host's order, for as long as the lane
    // has room. What does not fit is counted, not drawn: the frame's cost
    // stays bounded however large the match, and one draw list stays far
    // below Dear ImGui's 65 536 vertices, which a frame must not pass.
    const float lineHeight = ImGui::GetTextLineHeight();
    const float laneWidth = (b.x - a.x) / 3.0f;
    const float bottom = b.y - lineHeight - 8.0f;  // the summary's line stays free
    float laneY[3] = {a.y + 32, a.y + 32, a.y + 32};
    bool laneFull[3] = {false, false, false};
    const int vertexLimit = dl->VtxBuffer.Size + kVertexBudget;
    const std::vector<PlayerRecord>& records = match.records();
    // Each lane takes its records from the match's list of that side, so a
    // lane finds its first records however many of another team's come
    // before them; the three lists are merged by position, so the records
    // are drawn in the host's order. Every step draws one record or fills
    // one lane, so a frame takes as many steps as it draws, plus three.
    const std::vector<std::uint32_t>* lists[3] = {&match.positionsOn(Side::Blue), &match.positionsOn(Side::Neither),
                                                  &match.positionsOn(Side::Orange)};
    std::size_t next[3] = {0, 0, 0};
    for (;;) {
        int lane = -1;
        for (int l = 0; l < 3; ++l) {
            if (laneFull[l] || next[l] >= lists[l]->size()) continue;
            if (lane < 0 || (*lists[l])[next[l]] < (*lists[lane])[next[lane]]) lane = l;
        }
        if (lane < 0) break;
        const PlayerRecord& r = records[(*lists[lane])[next[lane]++]];
        const float scale = drawnScale(r);
        const float breadth = r.car ? 28.0f * scale : 28.0f;
        if (laneY[lane] + breadth + 4 + 2 * lineHeight > bottom || dl->VtxBuffer.Size > vertexLimit - kVerticesPerRecord) {
            laneFull[lane] = true;
            continue;
        }
        const Lane place{lane, a.x + laneWidth * (float(lane) + 0.5f), laneWidth, a.y, b.y};
        laneY[lane] = drawRecord(dl, r, place, scale, laneY[lane], drawn);
    }

    // The records that are not drawn, as a number.
    if (records.size() > drawn->shown) {
        drawn->summary = "and " + grouped(records.size() - drawn->shown) + " more";
        const ImVec2 ss = ImGui::CalcTextSize(drawn->summary.c_str());
        dl->AddText(ImVec2((a.x + b.x) * 0.5f - ss.x * 0.5f, b.y - lineHeight - 4), IM_COL32(255, 255, 255, 255),
                    drawn->summary.c_str());
    }
}

} // namespace ostrevin_host
