// The mass table: the mass a car gets for its scale, the scale it keeps,
// and the exact log line, including the rounding cases.
#include "host.h"
#include "host_fixture.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace ostrevin_host {
namespace testing {
namespace {

struct MassCase {
    const char* scaleText;  // the value of the scale variable
    const char* carScale;   // what the car gets: the value as read
    const char* mass;
    const char* logLine;
};

void PrintTo(const MassCase& c, std::ostream* os) { *os << "scale " << c.scaleText; }

class MassTableTest : public HostFixture, public ::testing::WithParamInterface<MassCase> {
protected:
    // One blue car, blue switched on. The scale variable is made without
    // bounds, so that values the console would clamp or refuse (5.006, nan)
    // reach the plugin as they are.
    void passWithScale(const std::string& scaleText)
    {
        ASSERT_TRUE(loadQuorbel());
        ASSERT_TRUE(runLines({"match create", "player add Ada blue", "quorbel_enabled_blue 1",
                         "cvar remove quorbel_scale_blue"}));
        ConsoleVariable unbounded;
        unbounded.name = "quorbel_scale_blue";
        unbounded.defaultText = scaleText;
        sdk().cvars.add(unbounded);
        logs.clear();
        ASSERT_TRUE(run("change_quorbel"));
    }
};

TEST_P(MassTableTest, GivesTheMassAndLogsTheRoundedScale)
{
    const MassCase& c = GetParam();
    passWithScale(c.scaleText);
    EXPECT_EQ(logs, (std::vector<std::string>{c.logLine}));
    out.clear();
    ASSERT_TRUE(run("cars"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], std::string("Ada blue scale=") + c.carScale + " mass=" + c.mass);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MassTableTest,
    ::testing::Values(
        MassCase{"1.0", "1.000000", "185.000000", "QUORBEL - Set mass 185.000000 for scale 1.000000"},
        MassCase{"0.9", "0.900000", "195.500000", "QUORBEL - Set mass 195.500000 for scale 0.900000"},
        MassCase{"1.4", "1.400000", "142.750000", "QUORBEL - Set mass 142.750000 for scale 1.400000"},
        MassCase{"1.5", "1.500000", "133.750000", "QUORBEL - Set mass 133.750000 for scale 1.500000"},
        MassCase{"2.3", "2.300000", "100.000000", "QUORBEL - Set mass 100.000000 for scale 2.300000"},
        MassCase{"0.5", "0.500000", "185.000000", "QUORBEL - Set mass 185.000000 for scale 0.500000"},
        // The car keeps the value as read; only the table rounds it.
        MassCase{"1.104", "1.104000", "175.000000", "QUORBEL - Set mass 175.000000 for scale 1.100000"},
        // Between two rows: neither row, not the nearer one.
        MassCase{"1.15", "1.150000", "185.000000", "QUORBEL - Set mass 185.000000 for scale 1.150000"},
        // 1.105 times 100 is exactly 110.5 in single precision: away from zero.
        MassCase{"1.105", "1.105000", "185.000000", "QUORBEL - Set mass 185.000000 for scale 1.110000"},
        // 0.895 times 100 is exactly 89.5 in single precision, giving 0.9; in
        // double precision it would stay below and give the fallback.
        MassCase{"0.895", "0.895000", "195.500000", "QUORBEL - Set mass 195.500000 for scale 0.900000"},
        MassCase{"5.004", "5.004000", "51.500000", "QUORBEL - Set mass 51.500000 for scale 5.000000"},
        MassCase{"5.006", "5.006000", "185.000000", "QUORBEL - Set mass 185.000000 for scale 5.010000"},
        MassCase{"7", "7.000000", "185.000000", "QUORBEL - Set mass 185.000000 for scale 7.000000"},
        MassCase{"nan", "nan", "185.000000", "QUORBEL - Set mass 185.000000 for scale nan"},
        MassCase{"-0.9", "-0.900000", "185.000000", "QUORBEL - Set mass 185.000000 for scale -0.900000"}),
    [](const ::testing::TestParamInfo<MassCase>& info) {
        std::string n = std::string("scale_") + info.param.scaleText;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Every row of the table, from 1.1 to 5.0, and the scales below 1.1.
TEST(MassTableRows, EveryRowGivesItsMass)
{
    const double rows[][2] = {
        {1.1, 175.0}, {1.2, 165.5}, {1.3, 153.0}, {1.4, 142.75}, {1.5, 133.75}, {1.6, 129.5}, {1.7, 127.0},
        {1.8, 120.5}, {1.9, 115.5}, {2.0, 111.5}, {2.1, 107.5},  {2.2, 103.5},  {2.3, 100.0}, {2.4, 97.5},
        {2.5, 93.5},  {2.6, 89.5},  {2.7, 87.0},  {2.8, 85.5},   {2.9, 83.5},   {3.0, 81.0},  {3.1, 78.5},
        {3.2, 76.0},  {3.3, 74.5},  {3.4, 72.5},  {3.5, 71.0},   {3.6, 69.0},   {3.7, 67.5},  {3.8, 66.0},
        {3.9, 65.0},  {4.0, 63.0},  {4.1, 61.5},  {4.2, 60.5},   {4.3, 59.0},   {4.4, 58.0},  {4.5, 56.5},
        {4.6, 55.0},  {4.7, 54.0},  {4.8, 53.0},  {4.9, 52.5},   {5.0, 51.5},   {0.1, 185.0}, {0.2, 185.0},
        {0.3, 185.0}, {0.4, 185.0}, {0.6, 185.0}, {0.7, 185.0},  {0.8, 185.0},  {0.9, 195.5}, {1.0, 185.0},
    };
    // One host session, one car per row, all in one pass.
    std::vector<std::string> logs;
    Host host("");
    Host::Sinks sinks = Host::silent();
    sinks.log = [&](OwnerId, const std::string& line) { logs.push_back(line); };
    host.setSinks(sinks);
    Console& console = host.console;
    std::string error;
    ASSERT_TRUE(host.plugins.load(QUORBEL_MODULE, &error)) << error;
    ASSERT_TRUE(console.runLine("match create; quorbel_enabled_blue 1"));
    for (const auto& row : rows) {
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.1f", row[0]);
        ASSERT_TRUE(console.runLine(std::string("quorbel_scale_blue ") + scale + "; player add P blue; "
                                    "player remove P"));
        char expected[96];
        std::snprintf(expected, sizeof expected, "QUORBEL - Set mass %f for scale %f", row[1],
                      static_cast<double>(static_cast<float>(row[0])));
        ASSERT_FALSE(logs.empty()) << scale;
        EXPECT_EQ(logs.back(), expected) << scale;
        const double got = std::stod(logs.back().substr(19));
        EXPECT_EQ(got, row[1]) << scale;
    }
}

} // namespace
} // namespace testing
} // namespace ostrevin_host

namespace ostrevin_host {
namespace testing {
namespace {

// The numbers of the log line are written as "%f" writes them, for any
// scale the variable can hold: tiny, huge, negative, ties.
class MassLineTest : public HostFixture {};

TEST_F(MassLineTest, NumbersAreWrittenAsPrintfWritesThem)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "quorbel_enabled_blue 1",
                          "cvar remove quorbel_scale_blue"}));
    ConsoleVariable unbounded;
    unbounded.name = "quorbel_scale_blue";
    unbounded.defaultText = "1";
    ConsoleVariable* var = &sdk().cvars.add(unbounded);

    std::vector<float> scales = {0.0f,    -0.0f,  0.004f,  -0.004f, -0.005f, 0.005f, 0.015f, 0.0078125f,
                                 1e-7f,   -1e-7f, 0.125f,  99.995f, 1e6f,    8.9e6f, 9.1e9f, 1e20f,
                                 3.4e38f, -3e38f, 1.105f,  0.895f,  2.675f,  -2.675f};
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> exponent(-8.0f, 12.0f);
    for (int i = 0; i < 3000; ++i) {
        float x = std::pow(10.0f, exponent(rng));
        scales.push_back(rng() % 2 ? x : -x);
    }
    for (float x : scales) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(x));
        var->set(text);
        logs.clear();
        ASSERT_TRUE(run("change_quorbel"));
        ASSERT_EQ(logs.size(), 1u) << text;
        const float rounded = std::round(x * 100.0f) / 100.0f;
        char expected[512];
        std::snprintf(expected, sizeof expected, "QUORBEL - Set mass %f for scale %f",
                      static_cast<double>(carOf("Ada").mass), static_cast<double>(rounded));
        ASSERT_EQ(logs[0], expected) << "scale " << text;
    }
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
