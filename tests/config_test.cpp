// Saved console variables: config.cfg written at exit, read at start, and
// the value restored when the variable is registered again.
#include "config_file.h"
#include "host_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace ostrevin {
namespace testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder, named by process id and test name, so concurrent or
// repeated runs never share a config.cfg.
class ConfigTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        folder = fs::temp_directory_path() / ("ostrevin-config-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left in a folder of the same name before the test writes there.
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "config.cfg").string();
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        HostFixture::TearDown();
    }
    static std::string slurp(const std::string& p)
    {
        // Binary mode, so the comparison sees the bytes as written, carriage returns included.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A later run of the host: a fresh state that starts from the file.
    void restart()
    {
        // Unloading first means the next loadQuorbel registers its variables afresh, and
        // registration is where saved values are applied.
        plugins.unloadAll();
        std::string error;
        ASSERT_TRUE(writeConfig(path, sdk().cvars.valuesToSave(), &error)) << error;
        sdk().cvars.clear();
        std::vector<std::string> problems;
        sdk().cvars.setSavedValues(readConfig(path, &problems));
        EXPECT_TRUE(problems.empty());
    }

    fs::path folder;
    std::string path;
};

TEST_F(ConfigTest, ThePlayersSettingsSurviveARestart)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"quorbel_enabled_orange 1", "quorbel_scale_orange 3.5"}));
    restart();
    ASSERT_TRUE(loadQuorbel());
    out.clear();
    ASSERT_TRUE(runLines({"quorbel_enabled_orange", "quorbel_scale_orange", "quorbel_scale_blue"}));
    // quorbel_scale_blue was never set, so it reads back at its default.
    EXPECT_EQ(out, (std::vector<std::string>{"quorbel_enabled_orange = \"1\"", "quorbel_scale_orange = \"3.5\"",
                                             "quorbel_scale_blue = \"1.0\""}));
}

TEST_F(ConfigTest, ValuesOfPluginsNotLoadedThisRunAreKept)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(run("quorbel_scale_blue 2"));
    // The second run registers no quorbel variables, yet its save must still write blue's value 2,
    // or the third run would see the default.
    restart();  // a run without the plugin
    restart();
    ASSERT_TRUE(loadQuorbel());
    out.clear();
    ASSERT_TRUE(run("quorbel_scale_blue"));
    EXPECT_EQ(out, (std::vector<std::string>{"quorbel_scale_blue = \"2\""}));
}

TEST_F(ConfigTest, ASavedValueIsCheckedLikeAConsoleWrite)
{
    {
        std::ofstream f(path);
        // 9 is above the variable's range and comes back as 5; "huge" is not a number, so it is
        // refused with one error and the default stays.
        f << "quorbel_scale_blue \"9\"\nquorbel_scale_orange \"huge\"\n";
    }
    std::vector<std::string> problems;
    sdk().cvars.setSavedValues(readConfig(path, &problems));
    ASSERT_TRUE(loadQuorbel());
    out.clear();
    ASSERT_TRUE(runLines({"quorbel_scale_blue", "quorbel_scale_orange"}));
    EXPECT_EQ(out, (std::vector<std::string>{"quorbel_scale_blue = \"5\"", "quorbel_scale_orange = \"1.0\""}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the saved value of quorbel_scale_orange is refused"), std::string::npos) << errors[0];
}

TEST_F(ConfigTest, OnlyVariablesWithTheSaveFlagAreWrittenOrRestored)
{
    OwnerId owner = sdk().addOwner("probe");
    auto cvars = sdk().makeConsoleService(owner);
    // The two registrations differ only in their last argument, true for probe_kept.
    cvars->registerCvar("probe_kept", "a", "", true, false, 0, false, 0, true);
    cvars->registerCvar("probe_passing", "b", "", true, false, 0, false, 0, false);
    auto values = sdk().cvars.valuesToSave();
    EXPECT_EQ(values.count("probe_kept"), 1u);
    EXPECT_EQ(values.count("probe_passing"), 0u);
    sdk().cvars.clear();
    sdk().cvars.setSavedValues({{"probe_kept", "x"}, {"probe_passing", "y"}});
    // After clear, registering again takes the saved "x" only for the flagged variable;
    // probe_passing keeps its default "b" despite the saved "y".
    EXPECT_EQ(cvars->registerCvar("probe_kept", "a", "", true, false, 0, false, 0, true).getStringValue(), "x");
    EXPECT_EQ(cvars->registerCvar("probe_passing", "b", "", true, false, 0, false, 0, false).getStringValue(), "b");
}

TEST_F(ConfigTest, UnreadableLinesAreReportedByNumberAndSkipped)
{
    {
        std::ofstream f(path);
        f << "// a comment\n"
             "good_one \"1\"\n"
             "three words here\n"
             "\n"
             "unclosed \"quote\n"
             "lonely\n"
             "good_two \"with \\\"quotes\\\" and \\\\\"\r\n";
    }
    std::vector<std::string> problems;
    auto values = readConfig(path, &problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"config.cfg:3: not NAME \"VALUE\"; skipped",
                                                  "config.cfg:5: not NAME \"VALUE\"; skipped",
                                                  "config.cfg:6: not NAME \"VALUE\"; skipped"}));
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"good_one", "1"}, {"good_two", "with \"quotes\" and \\"}}));
}

TEST_F(ConfigTest, WritingReadsBackAndAMissingFileIsNoProblem)
{
    std::vector<std::string> problems;
    // A missing file yields an empty map and no problem.
    EXPECT_TRUE(readConfig(path, &problems).empty());
    EXPECT_TRUE(problems.empty());
    // Values cover empty text, spaces, a semicolon, quotes and a backslash, so the round trip
    // checks the escaping.
    const std::map<std::string, std::string> values{{"a", ""}, {"b", "two words"}, {"c", "semi;colon \"q\" \\"}};
    std::string error;
    ASSERT_TRUE(writeConfig(path, values, &error)) << error;
    EXPECT_EQ(readConfig(path, &problems), values);
    EXPECT_TRUE(problems.empty());
    // The save goes through path + ".tmp", which must be gone once it succeeds.
    EXPECT_FALSE(fs::exists(path + ".tmp")) << "the temporary file was left behind";
}

TEST_F(ConfigTest, AFailedSaveLeavesTheFileAsItWas)
{
    std::string error;
    ASSERT_TRUE(writeConfig(path, {{"kept", "1"}}, &error)) << error;
    const std::string before = slurp(path);
    // The temporary file cannot be made: a folder stands in its place.
    fs::create_directories(path + ".tmp");
    // A failed save returns false with a message, and the earlier file's bytes stay as they were.
    EXPECT_FALSE(writeConfig(path, {{"kept", "2"}}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(slurp(path), before);
    // A temporary file left by a crash mid-save changes nothing either.
    fs::remove_all(path + ".tmp");
    std::ofstream(path + ".tmp") << "kept \"half-writ";
    std::vector<std::string> problems;
    // Reading uses config.cfg alone, so the half-written temporary file is ignored.
    EXPECT_EQ(readConfig(path, &problems), (std::map<std::string, std::string>{{"kept", "1"}}));
}

} // namespace
} // namespace testing
} // namespace ostrevin
