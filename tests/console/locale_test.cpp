// Under a locale with a decimal comma the plugin's log lines and the
// console's numbers keep the decimal point.
#include "host_fixture.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace ostrevin_host {
namespace testing {
namespace {

// Sets a German locale, whose decimal separator is a comma, around each test, and puts the "C"
// locale back afterwards.
class LocaleTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // The test run makes de_DE.UTF-8 in the build folder (LOCPATH);
        // run by hand, the test looks there too.
        if (!std::getenv("LOCPATH")) setenv("LOCPATH", QUORBEL_LOCALE_DIR, 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the locale de_DE.UTF-8 is not available; ctest makes it with localedef into LOCPATH";
        // snprintf follows the locale, so 2.5 written as "2,5" shows that the comma is really in
        // effect.
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        ASSERT_STREQ(probe, "2,5") << "this locale does not write a decimal comma, so the test would prove nothing";
    }
    void TearDown() override
    {
        // The locale is process-wide, so it is put back before the base teardown, where later
        // tests would otherwise inherit it.
        std::setlocale(LC_ALL, "C");
        HostFixture::TearDown();
    }
};

TEST_F(LocaleTest, LogLinesAndCarsKeepTheDecimalPoint)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "player add Bo orange", "quorbel_enabled_blue 1",
                          "quorbel_enabled_orange 1", "quorbel_scale_blue 2.5", "quorbel_scale_orange 1.104"}));
    logs.clear();
    ASSERT_TRUE(run("change_quorbel"));
    // Scale 2.5 gives mass 93.5, and the log still writes points under this locale. The orange
    // line logs scale 1.100000 and mass 175 for the 1.104 that was set.
    EXPECT_EQ(logs, (std::vector<std::string>{"QUORBEL - Set mass 93.500000 for scale 2.500000",
                                              "QUORBEL - Set mass 175.000000 for scale 1.100000"}));
    out.clear();
    ASSERT_TRUE(run("cars"));
    // `cars` shows the stored scale 1.104000, unlike the 1.100000 in the log line above.
    EXPECT_EQ(out, (std::vector<std::string>{"Ada blue scale=2.500000 mass=93.500000",
                                             "Bo orange scale=1.104000 mass=175.000000"}));
}

TEST_F(LocaleTest, TheConsoleReadsAndWritesADecimalPoint)
{
    ASSERT_TRUE(loadQuorbel());
    // A comma is refused even though the locale uses one, so the console's parsing does not follow
    // the locale.
    EXPECT_FALSE(run("quorbel_scale_blue 2,5")) << "a decimal comma is no number at this console";
    ASSERT_TRUE(run("quorbel_scale_blue 9"));
    ASSERT_TRUE(run("quorbel_scale_orange 0.05"));
    out.clear();
    ASSERT_TRUE(runLines({"quorbel_scale_blue", "quorbel_scale_orange"}));
    // 9 was clamped to 5 and 0.05 to 0.1, and both are printed with a point, not a comma.
    EXPECT_EQ(out, (std::vector<std::string>{"quorbel_scale_blue = \"5\"", "quorbel_scale_orange = \"0.1\""}));
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
