#include "match_view.h"

#include "pluginsdk/match.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrevin {

namespace {

const ImU32 kBlue = IM_COL32(45, 120, 255, 255);
const ImU32 kOrange = IM_COL32(255, 140, 30, 255);
const ImU32 kGrey = IM_COL32(150, 150, 150, 255);

const float kMargin = 16.0f;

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

} // namespace

void drawMatchView(ImDrawList* dl, const Match& match, float width, float height, float top,
                   std::vector<CarMark>* cars)
{
    cars->clear();
    ImVec2 a(kMargin, std::min(top, height * 0.5f));
    ImVec2 b(width - kMargin, height - kMargin);
    if (b.x <= a.x || b.y <= a.y) return;

    // The pitch, seen from above: blue's goal on the left, orange's on the right.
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

    // Three lanes: blue, neither team, orange; each record under the one
    // before it in its lane, in the host's order.
    const float laneWidth = (b.x - a.x) / 3.0f;
    float laneY[3] = {a.y + 32, a.y + 32, a.y + 32};
    const float lineHeight = ImGui::GetTextLineHeight();
    for (const PlayerRecord& r : match.records()) {
        const int lane = r.team == TEAM_BLUE ? 0 : r.team == TEAM_ORANGE ? 2 : 1;
        const ImU32 colour = lane == 0 ? kBlue : lane == 2 ? kOrange : kGrey;
        const float laneX = a.x + laneWidth * (float(lane) + 0.5f);
        float y = laneY[lane];
        std::string label = r.name + " (" + teamName(r.team) + ")";
        std::string numbers;
        if (r.car) {
            float scale = r.car->scale;
            if (!std::isfinite(scale)) scale = 1.0f;
            scale = std::clamp(scale, 0.1f, 5.0f);
            const float length = 56.0f * scale, breadth = 28.0f * scale;
            ImVec2 min(laneX - length * 0.5f, y), max(laneX + length * 0.5f, y + breadth);
            // Wheels, body, and a windscreen toward the other team's goal.
            const ImU32 tyre = IM_COL32(20, 20, 20, 255);
            const float wl = length * 0.18f, wb = breadth * 0.14f;
            for (float wx : {min.x + length * 0.12f, max.x - length * 0.12f - wl}) {
                dl->AddRectFilled(ImVec2(wx, min.y - wb), ImVec2(wx + wl, min.y + wb), tyre, 1.0f);
                dl->AddRectFilled(ImVec2(wx, max.y - wb), ImVec2(wx + wl, max.y + wb), tyre, 1.0f);
            }
            dl->AddRectFilled(min, max, colour, 4.0f * scale);
            const bool facesRight = lane != 2;
            const float sx = facesRight ? max.x - length * 0.30f : min.x + length * 0.18f;
            dl->AddRectFilled(ImVec2(sx, min.y + breadth * 0.15f), ImVec2(sx + length * 0.12f, max.y - breadth * 0.15f),
                              darker(colour, 0.45f), 2.0f);
            cars->push_back(CarMark{r.name, colour, min, max});
            y = max.y + 4;
            numbers = "scale " + fmt("%.2f", r.car->scale) + "  mass " + fmt("%.1f", r.car->mass);
        } else {
            ImVec2 min(laneX - 28, y), max(laneX + 28, y + 28);
            dl->AddRect(min, max, colour, 4.0f, 0, 1.5f);
            y = max.y + 4;
            numbers = "no car";
        }
        const ImVec2 ls = ImGui::CalcTextSize(label.c_str());
        dl->AddText(ImVec2(laneX - ls.x * 0.5f, y), IM_COL32(255, 255, 255, 255), label.c_str());
        const ImVec2 ns = ImGui::CalcTextSize(numbers.c_str());
        dl->AddText(ImVec2(laneX - ns.x * 0.5f, y + lineHeight), IM_COL32(230, 230, 230, 255), numbers.c_str());
        laneY[lane] = y + 2 * lineHeight + 14;
    }
}

} // namespace ostrevin
