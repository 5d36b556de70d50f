// Numbers as the console reads them: one table for the reader, a console
// variable with bounds, and a team number.
#include "host_fixture.h"

#include "language.h"
#include "numbers.h"

#include <cfloat>

namespace ostrevin_host {
namespace testing {
namespace {

// This marks a row whose text parseFloat must refuse; no row expects it as a value read.
const float kRefused = -12345.0f;  // "no number" in the table

struct NumberCase {
    const char* text;
    float read;              // parseFloat, or kRefused
    // The variable starts at "1.0". A text within the bounds is kept as typed, and a clamped one
    // becomes the bound's own text.
    const char* scaleAfter;  // quorbel_scale_blue after "quorbel_scale_blue TEXT" (from "1.0")
    // This is expected right after "is not a number" in the error. ";" marks the rows with no
    // particular reason, where the general message follows at once.
    const char* reason;      // a part of the refusal, for refused texts
};

// gtest prints each failing row by its text alone.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberTest : public HostFixture, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberTest, ReadsClampsOrRefuses)
{
    const NumberCase& c = GetParam();
    const std::optional<float> read = parseFloat(c.text);
    if (c.read == kRefused) {
        // The message, and with it *read, is evaluated only when the check fails, that is, only
        // when read holds a value.
        EXPECT_FALSE(read) << "read as " << *read;
    } else {
        ASSERT_TRUE(read);
        // The comparison is exact. A text too large must read as exactly FLT_MAX with its sign,
        // and one too small as exactly 0.
        EXPECT_EQ(*read, c.read);
    }

    ASSERT_TRUE(loadQuorbel());
    // Only the error from the line below may be counted, not anything left over from loading.
    errors.clear();
    // quoteText keeps an empty or spaced text as one word, so " 3 " and "" reach the variable as
    // typed.
    const bool ok = run(std::string("quorbel_scale_blue ") + quoteText(c.text));
    // Every text that parseFloat reads is accepted, even one that is clamped afterwards.
    EXPECT_EQ(ok, c.read != kRefused);
    EXPECT_EQ(sdk().cvars.find("quorbel_scale_blue")->value, c.scaleAfter);
    if (c.read == kRefused) {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(std::string("'") + c.text + "' is not a number" + c.reason), std::string::npos)
            << errors[0];
    }
}

// The clamp columns show quorbel_scale_blue's bounds: texts end at "5" above and at "0.1" below.
// So 1e-40, although it reads as a nonzero float, is still raised to the minimum.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberTest,
    ::testing::Values(
        NumberCase{"2.5", 2.5f, "2.5", ""},
        NumberCase{" 3 ", 3.0f, "3", ""},
        NumberCase{"+.5", 0.5f, "+.5", ""},
        NumberCase{"1e-40", 1e-40f, "0.1", ""},
        NumberCase{"4e0", 4.0f, "4e0", ""},
        // Beyond a float's range: the bound, with its sign.
        NumberCase{"3.5e38", FLT_MAX, "5", ""},
        NumberCase{"1e300", FLT_MAX, "5", ""},
        NumberCase{"1e309", FLT_MAX, "5", ""},
        NumberCase{"1e99999999999999999999", FLT_MAX, "5", ""},
        NumberCase{"-1e400", -FLT_MAX, "0.1", ""},
        NumberCase{"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "0000",
                   FLT_MAX, "5", ""},
        // Beyond a bound by less than a float tells apart: the bound's text.
        NumberCase{"5.0000002", 5.0f, "5", ""},
        NumberCase{"0.0999999999", 0.1f, "0.1", ""},
        NumberCase{"0.1000000001", 0.1f, "0.1000000001", ""},
        NumberCase{"5.00000000000000000000001", 5.0f, "5", ""},
        // On a bound exactly: the text as typed.
        NumberCase{"5.000", 5.0f, "5.000", ""},
        // Below it: 0 (then clamped to the minimum).
        NumberCase{"1e-50", 0.0f, "0.1", ""},
        NumberCase{"1e-400", 0.0f, "0.1", ""},
        NumberCase{"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "1",
                   0.0f, "0.1", ""},
        // No numbers: nothing changes.
        NumberCase{"nan", kRefused, "1.0", " (infinity and nan are no values here)"},
        NumberCase{"-inf", kRefused, "1.0", " (infinity and nan are no values here)"},
        NumberCase{"Infinity", kRefused, "1.0", " (infinity and nan are no values here)"},
        NumberCase{"2,5", kRefused, "1.0", " (the decimal separator is a point: 2.5)"},
        NumberCase{"0x10", kRefused, "1.0", " (hexadecimal is not read: write the number in decimal)"},
        NumberCase{"0x1p3", kRefused, "1.0", " (hexadecimal is not read: write the number in decimal)"},
        NumberCase{"abc", kRefused, "1.0", ";"},
        NumberCase{"", kRefused, "1.0", ";"},
        NumberCase{"--1", kRefused, "1.0", ";"},
        NumberCase{"1e", kRefused, "1.0", ";"},
        NumberCase{"1.5x", kRefused, "1.0", ";"}));

TEST_F(HostFixture, ASwitchBeyondTheFloatRangeClampsToItsBound)
{
    ASSERT_TRUE(loadQuorbel());
    // 1e400 is too large for a float, like the overflowing texts in the table above. It is clamped
    // to the switch's maximum, "1", instead of being refused.
    ASSERT_TRUE(run("quorbel_enabled_blue 1e400"));
    EXPECT_EQ(sdk().cvars.find("quorbel_enabled_blue")->value, "1");
}

struct TeamCase {
    const char* text;
    const char* team;  // as `cars` names it, or nullptr when refused
};

void PrintTo(const TeamCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TeamNumberTest : public HostFixture, public ::testing::WithParamInterface<TeamCase> {};

TEST_P(TeamNumberTest, IsAWholeNumberFrom0To255)
{
    // player add needs a match to add to.
    ASSERT_TRUE(run("match create"));
    out.clear();
    // Both commands share one line. When player add refuses the team, the line stops there and
    // cars prints nothing.
    const bool ok = run(std::string("player add Ada ") + quoteText(GetParam().text) + " nocar; cars");
    EXPECT_EQ(ok, GetParam().team != nullptr);
    // out[0] is read only when out turns out not to be empty.
    if (GetParam().team) EXPECT_EQ(out, (std::vector<std::string>{std::string("Ada ") + GetParam().team + " nocar"}));
    else EXPECT_TRUE(out.empty()) << out[0];
}

// 0, 1 and 255 print as named teams and other numbers print as digits. 7e1 counts as the whole
// number 70, while fractions, values past 255, negatives, nan and hexadecimal are refused.
INSTANTIATE_TEST_SUITE_P(Table, TeamNumberTest,
                         ::testing::Values(TeamCase{"1", "orange"}, TeamCase{"+0", "blue"}, TeamCase{"7e1", "70"},
                                           TeamCase{"255", "spectator"}, TeamCase{"256", nullptr},
                                           TeamCase{"1.5", nullptr}, TeamCase{"1e400", nullptr},
                                           TeamCase{"nan", nullptr}, TeamCase{"0x1", nullptr},
                                           TeamCase{"-1", nullptr}));

} // namespace
} // namespace testing
} // namespace ostrevin_host
