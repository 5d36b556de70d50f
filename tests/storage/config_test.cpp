// Saved console variables: config.cfg written at exit, read at start, and
// the value restored when the variable is registered again.
#include "config_file.h"
#include "host_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace ostrevin_host {
namespace testing {
namespace {

namespace fs = std::filesystem;

class ConfigTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // The folder name joins the process id and the test's name, so two processes running the
        // suite, or two tests of one run, do not share a folder.
        folder = fs::temp_directory_path() / ("ostrevin-config-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears anything left by an earlier run with the same process id and test,
        // so each test starts from an empty folder.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Only the path is set here and no file is created, so a test that reads first sees a
        // missing file.
        path = (folder / "config.cfg").string();
    }
    void TearDown() override
    {
        // Deletes the folder with whatever the test left in it, including a target folder of a
        // symlink or a directory standing where config.cfg would be.
        fs::remove_all(folder);
        HostFixture::TearDown();
    }
    // Binary mode keeps "\r\n" endings as they are, so comparisons see the exact bytes written.
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A later run of the host: a fresh state that starts from the file.
    void restart()
    {
        // Plugins go first, as at a host's exit, so the values written are those the registry
        // still holds once their owners are gone.
        plugins.unloadAll();
        std::string error;
        // After this write the registry is cleared and refilled only from the file, so anything a
        // test expects afterwards has gone through the file on disk.
        ASSERT_TRUE(writeConfig(path, sdk().cvars.valuesToSave(), &error)) << error;
        sdk().cvars.clear();
        std::vector<std::string> problems;
        // The saved values are only held here; they reach a variable when it is registered again,
        // which is why each test loads the plugin after restart().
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
    // quorbel_scale_blue was never set and still shows its default "1.0" after the restart.
    ASSERT_TRUE(runLines({"quorbel_enabled_orange", "quorbel_scale_orange", "quorbel_scale_blue"}));
    EXPECT_EQ(out, (std::vector<std::string>{"quorbel_enabled_orange = \"1\"", "quorbel_scale_orange = \"3.5\"",
                                             "quorbel_scale_blue = \"1.0\""}));
}

TEST_F(ConfigTest, ValuesOfPluginsNotLoadedThisRunAreKept)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(run("quorbel_scale_blue 2"));
    // This write happens with no plugin loaded; the value 2 must come from the saved values the
    // first restart read, or it would be lost here.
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
        // "9" comes back as "5", limited as a console write would be, while "huge" is refused and
        // the default stays.
        f << "quorbel_scale_blue \"9\"\nquorbel_scale_orange \"huge\"\n";
    }
    std::vector<std::string> problems;
    // The values are set before the plugin loads, so they are checked when the plugin registers
    // its variables.
    sdk().cvars.setSavedValues(readConfig(path, &problems));
    ASSERT_TRUE(loadQuorbel());
    out.clear();
    ASSERT_TRUE(runLines({"quorbel_scale_blue", "quorbel_scale_orange"}));
    EXPECT_EQ(out, (std::vector<std::string>{"quorbel_scale_blue = \"5\"", "quorbel_scale_orange = \"1.0\""}));
    // One error only: the limited value reports nothing, the refused one does.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the saved value of quorbel_scale_orange is refused"), std::string::npos) << errors[0];
}

TEST_F(ConfigTest, OnlyVariablesWithTheSaveFlagAreWrittenOrRestored)
{
    OwnerId owner = sdk().addOwner("probe");
    auto cvars = sdk().makeConsoleService(owner);
    // The two calls differ only in their last argument, the save flag.
    cvars->registerCvar("probe_kept", "a", "", true, false, 0, false, 0, true);
    cvars->registerCvar("probe_passing", "b", "", true, false, 0, false, 0, false);
    auto values = sdk().cvars.valuesToSave();
    EXPECT_EQ(values.count("probe_kept"), 1u);
    EXPECT_EQ(values.count("probe_passing"), 0u);
    // clear empties the registry, so the next registerCvar creates each variable afresh, as at a
    // new start.
    sdk().cvars.clear();
    sdk().cvars.setSavedValues({{"probe_kept", "x"}, {"probe_passing", "y"}});
    EXPECT_EQ(cvars->registerCvar("probe_kept", "a", "", true, false, 0, false, 0, true).getStringValue(), "x");
    // probe_passing has a saved value "y" too, yet keeps its default "b": without the flag a saved
    // value is not applied.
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
    const std::string kept = ": not NAME \"VALUE\"; not read, and kept in the file as it is";
    EXPECT_EQ(problems, (std::vector<std::string>{path + ":3" + kept, path + ":5" + kept, path + ":6" + kept}));
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"good_one", "1"}, {"good_two", "with \"quotes\" and \\"}}));
}

TEST_F(ConfigTest, ASaveKeepsEveryLineItCouldNotReadAndEveryCommentInItsPlace)
{
    // Holds a CRLF comment, unreadable lines, an unquoted value, two pairs on one line and a last
    // line without a newline.
    const std::string before = "// my own notes\r\n"
                               "good_one \"1\"\n"
                               "three words here\n"
                               "\n"
                               "unclosed \"quote\n"
                               "  // an indented comment\n"
                               "good_two 2\r\n"
                               "a \"1\"; b \"2\"\n"
                               "lonely";
    std::ofstream(path, std::ios::binary) << before;
    std::vector<std::string> problems;
    auto values = readConfig(path, &problems);
    // Four problems: "three words here", the open quote, the two pairs on one line and "lonely".
    EXPECT_EQ(problems.size(), 4u);
    values["good_one"] = "changed";
    values["new_one"] = "3";
    std::string error;
    ASSERT_TRUE(writeConfig(path, values, &error)) << error;
    // good_one changes in place, good_two is requoted but keeps its "\r\n", every other line stays
    // as it was, the last line gains a newline, and new_one goes at the end.
    EXPECT_EQ(slurp(path), "// my own notes\r\n"
                           "good_one \"changed\"\n"
                           "three words here\n"
                           "\n"
                           "unclosed \"quote\n"
                           "  // an indented comment\n"
                           "good_two \"2\"\r\n"
                           "a \"1\"; b \"2\"\n"
                           "lonely\n"
                           "new_one \"3\"\n");
    // And again: nothing doubles, nothing goes.
    const std::string once = slurp(path);
    // Reading and writing again must give the same bytes: a second save neither repeats a name nor
    // drops a kept line.
    ASSERT_TRUE(writeConfig(path, readConfig(path, &problems), &error)) << error;
    EXPECT_EQ(slurp(path), once);
}

TEST_F(ConfigTest, AnyNameAndValueReadBackAsTheyWere)
{
    // Names and values with spaces, tabs, quotes, CR, LF, backslashes, comment marks, semicolons,
    // an empty name, a NUL byte and non-ASCII bytes; writeConfig must escape each so readConfig
    // gives back the same map.
    const std::map<std::string, std::string> values{
        {"with space", "two words"},     {"tab\tname", "tab\tvalue"},   {"quote\"d", "say \"hi\""},
        {"cr\rname", "ends in cr\r"},   {"lf\nname", "line\nfeed"},    {"//x", "2"},
        {"// spaced", "//"},             {"back\\slash", "C:\\new\\raw"}, {"semi;colon", ";"},
        {"", "empty name"},              {"empty_value", ""},          {"\\r", "\\n literally"},
        {"caf\xc3\xa9", "\xe2\x82\xac 5"}, {"nul", std::string("a\0b", 3)}, {"trailing ", " leading"}};
    std::string error;
    ASSERT_TRUE(writeConfig(path, values, &error)) << error;
    std::vector<std::string> problems;
    EXPECT_EQ(readConfig(path, &problems), values) << slurp(path);
    EXPECT_TRUE(problems.empty()) << problems[0];
}

TEST_F(ConfigTest, ASymlinkedFileIsWrittenThroughAndKeepsItsMode)
{
    const fs::path real = folder / "elsewhere" / "real.cfg";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "kept \"1\"\n";
    // Owner read and write only, so the check below shows the save kept this mode rather than a
    // default one.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("elsewhere/real.cfg", path);
    std::vector<std::string> problems;
    auto values = readConfig(path, &problems);
    values["kept"] = "2";
    std::string error;
    // The save goes through the link: it stays a link with the same target text, and the new
    // content lands in real.cfg.
    ASSERT_TRUE(writeConfig(path, values, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "elsewhere/real.cfg");
    EXPECT_EQ(slurp(real.string()), "kept \"2\"\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Only the file itself in both folders: no temporary file stays.
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
    // Two entries here: the link config.cfg and the folder elsewhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsReportedWithItsReasonAndNeverSavedOver)
{
    // With a directory where the file should be, opening config.cfg for reading fails.
    fs::create_directories(path);  // config.cfg is a folder
    std::ofstream((fs::path(path) / "inside").string()) << "x";
    std::vector<std::string> problems;
    EXPECT_TRUE(readConfig(path, &problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    // The problem carries the system's reason text for the failure.
    EXPECT_EQ(problems[0], "cannot read " + path +
                               ": Is a directory; the host starts without its settings and will not save over it");
    std::string error;
    // Since the read failed, the save is refused rather than replacing settings that could not be
    // seen.
    EXPECT_FALSE(writeConfig(path, {{"a", "1"}}, &error));
    EXPECT_EQ(error, "not saved: " + path + " could not be read at start (Is a directory), and is left as it is");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::exists(fs::path(path) / "inside"));
}

TEST_F(ConfigTest, WritingReadsBackAndAMissingFileIsNoProblem)
{
    std::vector<std::string> problems;
    // A missing file reads as no values and no problems.
    EXPECT_TRUE(readConfig(path, &problems).empty());
    EXPECT_TRUE(problems.empty());
    const std::map<std::string, std::string> values{{"a", ""}, {"b", "two words"}, {"c", "semi;colon \"q\" \\"}};
    std::string error;
    ASSERT_TRUE(writeConfig(path, values, &error)) << error;
    EXPECT_EQ(readConfig(path, &problems), values);
    EXPECT_TRUE(problems.empty());
    // Only config.cfg remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST_F(ConfigTest, AFailedSaveSaysWhyAndLeavesTheFileAsItWas)
{
    std::string error;
    ASSERT_TRUE(writeConfig(path, {{"kept", "1"}}, &error)) << error;
    const std::string before = slurp(path);
    // The file's folder is gone and a file stands in its place.
    const std::string inner = (folder / "sub" / "config.cfg").string();
    // A plain file named sub stands where a folder should be, so nothing can be created under it.
    std::ofstream((folder / "sub").string()) << "not a folder";
    EXPECT_FALSE(writeConfig(inner, {{"kept", "2"}}, &error));
    EXPECT_EQ(error, "cannot write " + inner + ": Not a directory");
    // The failed save of another path leaves the first file as it was.
    EXPECT_EQ(slurp(path), before);
    // A temporary file left by a crash mid-save changes nothing either.
    std::ofstream((folder / ".config.cfg.1.0.1.tmp").string()) << "kept \"half-writ";
    std::vector<std::string> problems;
    // The leftover beside config.cfg is ignored by the read, which gives only the file's own
    // value.
    EXPECT_EQ(readConfig(path, &problems), (std::map<std::string, std::string>{{"kept", "1"}}));
    // The next save clears it away, and only it.
    std::ofstream((folder / ".other.cfg.1.0.1.tmp").string()) << "not ours";
    ASSERT_TRUE(writeConfig(path, {{"kept", "3"}}, &error)) << error;
    EXPECT_FALSE(fs::exists(folder / ".config.cfg.1.0.1.tmp"));
    // The save removes the leftover named after config.cfg but not one named after another file.
    EXPECT_TRUE(fs::exists(folder / ".other.cfg.1.0.1.tmp"));
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
