// Completion at the prompt: what the word before the cursor can become.
#include "host_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ostrevin_host {
namespace testing {
namespace {

// One completion case: the text before the cursor and the exact candidate list expected back. The
// list is compared whole, so both its order and its quoting count.
struct Completion {
    const char* line;
    std::vector<std::string> candidates;
};

// Names each case by its line in quotes, so a failing case shows trailing spaces such as "match "
// or "cvar ".
void PrintTo(const Completion& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class CompletionTest : public HostFixture, public ::testing::WithParamInterface<Completion> {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // Quorbel's variables and commands (quorbel_scale_*, quorbel_enabled_*, change_quorbel)
        // come from this load, and the plugin name Quorbel is what `plugin load Quo` and `plugin
        // unload ` offer.
        ASSERT_TRUE(loadQuorbel());
        // A match with one plain name and one name with a space gives the player-name cases
        // something to offer. "Bo Li" must be quoted here and comes back quoted as a candidate.
        ASSERT_TRUE(runLines({"match create", "player add Ada blue", "player add \"Bo Li\" orange"}));
    }
};

TEST_P(CompletionTest, OffersTheWholeWordsThatFit)
{
    // In the expected lists, "\"Bo Li\"" comes before "Ada", which agrees with byte order ('"' is
    // 34, 'A' is 65). "plugin load quo" offers nothing while "plugin load Quo" offers Quorbel, so
    // plugin names match case by case. "cars; mat" completes only the command after the last
    // semicolon.
    EXPECT_EQ(console->completions(GetParam().line), GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CompletionTest,
    ::testing::Values(
        Completion{"quorbel_sc", {"quorbel_scale_blue", "quorbel_scale_orange"}},
        Completion{"change", {"change_quorbel"}},
        Completion{"pl", {"player", "plugin"}},
        Completion{"qu", {"quit", "quorbel_enabled_blue", "quorbel_enabled_orange", "quorbel_scale_blue",
                          "quorbel_scale_orange"}},
        Completion{"cars; mat", {"match"}},
        Completion{"match ", {"create", "end", "join"}},
        Completion{"plugin l", {"list", "load"}},
        Completion{"plugin load quo", {}},
        Completion{"plugin load Quo", {"Quorbel"}},
        Completion{"plugin unload ", {"Quorbel"}},
        Completion{"cvar remove quorbel_enabled_o", {"quorbel_enabled_orange"}},
        Completion{"cvar ", {"list", "remove"}},
        Completion{"cvar list ", {}},
        Completion{"plugin unload Quorbel ", {}},
        Completion{"player team ", {"\"Bo Li\"", "Ada"}},
        Completion{"player team \"Bo", {"\"Bo Li\""}},
        Completion{"player team Ada o", {"orange"}},
        Completion{"player add Cy blue n", {"nocar"}},
        Completion{"car destroy A", {"Ada"}},
        Completion{"help pl", {"player", "plugin"}},
        Completion{"nonsense ", {}},
        Completion{"echo ", {}}));

TEST(CompletionPaths, FilesAndFoldersOfTheGivenFolder)
{
    namespace fs = std::filesystem;
    // The folder name carries the process id so that parallel test runs each get their own folder.
    const fs::path dir = fs::temp_directory_path() / ("ostrevin-complete-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub dir");
    std::ofstream(dir / "script.cfg") << "echo\n";
    std::ofstream(dir / ".hidden") << "\n";
    const std::string base = dir.string() + "/";
    EXPECT_EQ(Console::pathCompletions(base + "s"),
              (std::vector<std::string>{base + "script.cfg", base + "sub dir/"}));
    EXPECT_EQ(Console::pathCompletions(base + "."), (std::vector<std::string>{base + ".hidden"}));
    // All checks above are EXPECTs, so a failed check still reaches the remove_all below and the
    // folder does not stay behind.
    EXPECT_TRUE(Console::pathCompletions(base + "nothing").empty());
    fs::remove_all(dir);
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
