// The match view with matches of every size: any number of records, with
// cars or without, long names, small and large overlays. A frame never
// passes Dear ImGui's 65 536 vertices of one draw list (which would abort
// the host), draws a bounded number of records, and says how many it left
// out.
#include "overlay_fixture.h"
#include "gl_renderer.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace ostrevin_host {
namespace testing {
namespace {

struct BigMatch {
    const char* name;
    int records;
    const char* teams;  // one letter a record, in turn: b(lue), o(range), s(pectator)
    bool cars;
    int width, height;
    std::size_t nameLength = 0;  // 0: "p<number>"
    int lateOrange = 0;          // orange records with cars after all the others
};

void PrintTo(const BigMatch& m, std::ostream* os) { *os << m.name; }

// "and 4 980 more": the count of what was left out, its digits in groups
// of three apart, as a reader counts them. Empty when nothing was.
void expectSummaryCounts(const std::string& summary, std::size_t left)
{
    if (left == 0) {
        EXPECT_EQ(summary, "");
        return;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(summary, m, std::regex("and ([1-9][0-9]{0,2}(?: [0-9]{3})*) more"))) << summary;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    EXPECT_EQ(digits, std::to_string(left)) << summary;
}

class MatchViewTest : public OverlayFixture, public ::testing::WithParamInterface<BigMatch> {
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        const BigMatch& m = GetParam();
        overlay = std::make_unique<Overlay>(plugins, m.width, m.height);
        overlay->makeRenderer = [m] { return makeOffscreenRenderer(m.width, m.height); };
        addUiCommands(*console, *overlay);
        overlay->present = [this](ImDrawData* data) {
            for (int i = 0; i < data->CmdListsCount; ++i)
                mostVertices = std::max(mostVertices, data->CmdLists[i]->VtxBuffer.Size);
        };
        ASSERT_TRUE(run("match create"));
        const std::string teams = m.teams;
        for (int i = 0; i < m.records; ++i) {
            const char t = teams[std::size_t(i) % teams.size()];
            std::string name = "p" + std::to_string(i);
            if (m.nameLength > name.size()) name += std::string(m.nameLength - name.size(), 'W');
            ASSERT_TRUE(run("player add " + name + (t == 'b' ? " blue" : t == 'o' ? " orange" : " spectator") +
                            (m.cars ? "" : " nocar")));
        }
        for (int i = 0; i < m.lateOrange; ++i) ASSERT_TRUE(run("player add late" + std::to_string(i) + " orange"));
        total = std::size_t(m.records + m.lateOrange);
    }
    void TearDown() override
    {
        if (!file.empty()) std::remove(file.c_str());
        OverlayFixture::TearDown();
    }

    // What the last frame drew adds up to the match, and stays in bounds.
    void expectHonestAndBounded()
    {
        const MatchViewDrawn& drawn = overlay->matchView();
        EXPECT_LT(mostVertices, 1 << 16);
        EXPECT_LE(drawn.shown, total);
        EXPECT_LE(drawn.cars.size(), drawn.shown);
        EXPECT_LE(drawn.shown, 4096u);
        expectSummaryCounts(drawn.summary, total - std::min(total, drawn.shown));
    }

    int mostVertices = 0;
    std::size_t total = 0;
    std::string file;
};

TEST_P(MatchViewTest, DrawsWhatFitsAndCountsTheRest)
{
    ASSERT_TRUE(run("ui frame 2")) << (errors.empty() ? "" : errors[0]);
    expectHonestAndBounded();
    const BigMatch& m = GetParam();
    if (m.records > 0 && m.width >= 640) {
        EXPECT_GT(overlay->matchView().shown, 0u);
        EXPECT_EQ(overlay->cars().empty(), !m.cars && m.lateOrange == 0);
    }
}

TEST_P(MatchViewTest, PanelGesturesAndAScreenshotWork)
{
    if (GetParam().width < 960) GTEST_SKIP() << "the settings window does not fit";
    ASSERT_NE(loadQuorbel(), nullptr);
    ASSERT_TRUE(runLines({"ui open Quorbel", "ui click \"Enable plugin for blue\"", "ui set \"Scale for blue\" 2",
                          "ui hover \"Apply for blue\""}))
        << (errors.empty() ? "" : errors[0]);
    expectHonestAndBounded();

    // At 8192 by 8192 pixels the picture (256 MiB of pixels) takes seconds
    // to read back, write and read again; it is taken all the same, since
    // the largest overlays are where a screenshot may break.
    file = (std::filesystem::temp_directory_path() / ("quorbel-bigmatch-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(run("screenshot " + file)) << (errors.empty() ? "" : errors[0]);
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    stbi_image_free(pixels);
    EXPECT_EQ(w, GetParam().width);
    EXPECT_EQ(h, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(
    Matches, MatchViewTest,
    ::testing::Values(BigMatch{"none", 0, "b", true, 1280, 720},
                      BigMatch{"three", 3, "bos", true, 1280, 720},
                      BigMatch{"blue_538_cars", 538, "b", true, 1280, 720},
                      BigMatch{"spectators_1016_nocar", 1016, "s", false, 1280, 720},
                      BigMatch{"mixed_5000", 5000, "bbos", true, 1280, 720},
                      BigMatch{"mixed_5000_nocar_8192", 5000, "bos", false, 8192, 8192},
                      BigMatch{"mixed_3000_cars_8192", 3000, "bos", true, 8192, 8192},
                      BigMatch{"long_names_600", 600, "bo", true, 1280, 720, 20000},
                      BigMatch{"blue_20000_then_orange", 20000, "b", false, 1280, 720, 0, 3},
                      BigMatch{"tiny_overlay", 2000, "bo", true, 64, 64}),
    [](const ::testing::TestParamInfo<BigMatch>& info) { return std::string(info.param.name); });

// A lane shows its own first records wherever they stand in the match: a
// few records of one team after thousands of another's are drawn in their
// lanes, and the summary counts exactly what was left out.
struct LateRecords {
    const char* name;
    int first;               // records of this team come first, all with cars
    const char* firstTeam;
    std::vector<std::pair<std::string, std::string>> late;  // then these: name, team
    std::vector<std::pair<std::string, std::string>> moved; // then "player team NAME TEAM"
};

void PrintTo(const LateRecords& m, std::ostream* os) { *os << m.name; }

class LateRecordsTest : public OverlayFixture, public ::testing::WithParamInterface<LateRecords> {};

// The lane a team's cars go in: blue left, neither team in the middle,
// orange right, each a third of the pitch.
int laneOf(const std::string& team) { return team == "blue" ? 0 : team == "orange" ? 2 : 1; }

TEST_P(LateRecordsTest, EachLaneShowsItsOwnFirstRecords)
{
    const LateRecords& m = GetParam();
    ASSERT_TRUE(run("match create"));
    for (int i = 0; i < m.first; ++i)
        ASSERT_TRUE(run("player add p" + std::to_string(i) + " " + m.firstTeam));
    for (const auto& [name, team] : m.late) ASSERT_TRUE(run("player add " + name + " " + team));
    std::map<std::string, std::string> expected(m.late.begin(), m.late.end());
    for (const auto& [name, team] : m.moved) {
        ASSERT_TRUE(run("player team " + name + " " + team));
        expected[name] = team;
    }
    ASSERT_TRUE(run("ui frame")) << (errors.empty() ? "" : errors[0]);

    const MatchViewDrawn& drawn = overlay->matchView();
    const float laneWidth = (1280.0f - 2 * 16.0f) / 3.0f;
    for (const auto& [name, team] : expected) {
        auto mark = std::find_if(drawn.cars.begin(), drawn.cars.end(), [&](const CarMark& c) { return c.name == name; });
        ASSERT_NE(mark, drawn.cars.end()) << name << " is not drawn";
        const float centre = (mark->min.x + mark->max.x) * 0.5f;
        EXPECT_EQ(int((centre - 16.0f) / laneWidth), laneOf(team)) << name << " is drawn in another lane";
    }
    // Every record drawn has a car here, and the drawn cars keep the match's order.
    EXPECT_EQ(drawn.cars.size(), drawn.shown);
    std::size_t total = std::size_t(m.first) + m.late.size();
    expectSummaryCounts(drawn.summary, total - drawn.shown);
    if (m.first > 0) {
        EXPECT_EQ(drawn.cars.front().name, "p0");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LateRecordsTest,
    ::testing::Values(
        LateRecords{"blue_4096_then_orange_and_spectator", 4096, "blue", {{"Oona", "orange"}, {"Sid", "spectator"}}, {}},
        LateRecords{"orange_5000_then_blue_and_team_7", 5000, "orange", {{"Bea", "blue"}, {"Sev", "7"}}, {}},
        LateRecords{"spectators_4200_then_both_teams", 4200, "spectator", {{"Bo", "blue"}, {"Oz", "orange"}}, {}},
        LateRecords{"blue_6000_one_moved_to_orange", 6000, "blue", {}, {{"p5999", "orange"}, {"p5998", "spectator"}}}),
    [](const ::testing::TestParamInfo<LateRecords>& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing
} // namespace ostrevin_host
