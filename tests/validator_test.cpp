// The validator passes Quorbel and fails a module with known faults, on
// exactly the checks those faults break.
#include "host_fixture.h"
#include "validator.h"

namespace ostrevin {
namespace testing {
namespace {

// Runs validatePlugin with 4 cycles of 120 frames and collects each report line it writes; the
// check texts below quote the 4 that comes from these options.
class ValidatorTest : public HostFixture {
protected:
    int validate(const char* path)
    {
        ValidatorOptions options;
        options.cycles = 4;
        options.frames = 120;
        return validatePlugin(path, options, [this](const std::string& line) { lines.push_back(line); });
    }
    // Matches by prefix, so a check's line counts whatever reason follows it.
    bool has(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l.rfind(line, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> lines;
};

TEST_F(ValidatorTest, QuorbelPassesEveryCheck)
{
    EXPECT_EQ(validate(QUORBEL_MODULE), 0);
    ASSERT_FALSE(lines.empty());
    // The last line is the tally: all 10 checks pass.
    EXPECT_EQ(lines.back(), "10 passed, 0 failed");
    for (const std::string& l : lines) EXPECT_EQ(l.find("FAILED"), std::string::npos) << l;
}

TEST_F(ValidatorTest, ABrokenPluginFailsTheChecksItShould)
{
    EXPECT_EQ(validate(BROKEN_MODULE), 1);
    for (const char* failed : {"FAILED getPlugin is stable", "FAILED 4 load, use and unload cycles leave no handle alive",
                               "FAILED the module really unloads after every cycle",
                               "FAILED the settings window keeps Dear ImGui's stacks balanced",
                               "FAILED events, commands and the panel behave after reloading",
                               "FAILED the module unloads after getPlugin and deleteMe"})
        EXPECT_TRUE(has(failed)) << failed;
    for (const char* passed : {"ok     the exports record is sound", "ok     deleteMe is idempotent",
                               "ok     the plugin loads in each of 4 cycles",
                               "ok     4 cycles leave no command, hook or queued callable of the plugin"})
        EXPECT_TRUE(has(passed)) << passed;
    // The six FAILED lines and four ok lines listed above account for this tally of 4 passed and 6
    // failed.
    EXPECT_EQ(lines.back(), "4 passed, 6 failed");
    plugins.unloadAll();
    sdk().handles.clear();  // the broken module leaked one on purpose
}

TEST_F(ValidatorTest, AModuleThatIsNoPluginFailsAtOnce)
{
    EXPECT_EQ(validate(NOTAPLUGIN_MODULE), 1);
    EXPECT_TRUE(has("FAILED the exports record is sound: no 'exports' symbol"));
    // The tally counts one failure and nothing passed, so the exports check is the only one that
    // ran.
    EXPECT_EQ(lines.back(), "0 passed, 1 failed");
}

} // namespace
} // namespace testing
} // namespace ostrevin
