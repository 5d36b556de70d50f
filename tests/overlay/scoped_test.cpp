// Widgets inside a panel's own PushID scopes are found by their path.
#include "overlay_fixture.h"

namespace ostrevin_host {
namespace testing {
namespace {

class ScopedPanelTest : public OverlayFixture {
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        std::string error;
        // Loads the module before the panel is opened, since `ui open Scoped` runs only after it;
        // a failed load stops the test and prints the reason the loader gave.
        ASSERT_TRUE(plugins.load(SCOPED_MODULE, &error)) << error;
        ASSERT_TRUE(run("ui open Scoped"));
    }
};

TEST_F(ScopedPanelTest, AScopedWidgetIsClickedByItsPath)
{
    ASSERT_TRUE(run("ui click orange/Apply"));
    EXPECT_EQ(logs, (std::vector<std::string>{"orange applied"}));
    // Clearing the log makes the second check see only what the blue click adds.
    logs.clear();
    ASSERT_TRUE(run("ui click blue/Apply"));
    EXPECT_EQ(logs, (std::vector<std::string>{"blue applied"}));
}

TEST_F(ScopedPanelTest, TheBareLabelOrAWrongScopeIsNoWidget)
{
    // Only a scoped path finds a widget: the bare label and a scope the panel lacks both make
    // `run` fail, and neither reaches the panel's log.
    EXPECT_FALSE(run("ui click Apply"));
    EXPECT_FALSE(run("ui click green/Apply"));
    EXPECT_TRUE(logs.empty());
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
