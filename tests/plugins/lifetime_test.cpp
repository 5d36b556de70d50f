// The plugin's lifetime through the host's loader: what is released in what
// order, that the module really unloads, and the modules that are refused.
#include "allocation_probe.h"
#include "host_fixture.h"

namespace ostrevin_host {
namespace testing {
namespace {

class LifetimeTest : public HostFixture {
protected:
    /// Loads the plugin, watching its object being freed.
    LoadedPlugin* loadWatched()
    {
        allocations::startRecording();
        LoadedPlugin* p = loadQuorbel();
        allocations::stopRecording();
        if (!p) return nullptr;
        madeSize = allocations::sizeAllocatedAt(p->object.get());
        allocations::watchFree(p->object.get());
        return p;
    }

    // The host's steps, the freeing of the object and the release of the
    // two services, in the order they happened. The object is freed by its
    // own deleting destructor, with the size of the class it destroys it
    // as: "object freed whole" when that is the size it was made with (the
    // whole Quorbel, its PluginSettingsWindow part included).
    std::vector<std::string> unloadSteps(std::size_t from) const
    {
        const std::vector<JournalEntry> entries = since(from);
        std::vector<std::string> steps;
        const bool whole = madeSize > sizeof(Ostrevin::Plugin::OstrevinPlugin) && allocations::freedSize() == madeSize;
        const std::string freedStep = whole ? "object freed whole"
                                            : "object freed with " + std::to_string(allocations::freedSize()) +
                                                  " of its " + std::to_string(madeSize) + " bytes";
        for (std::size_t i = 0; i <= entries.size(); ++i) {
            if (allocations::freed() && allocations::freedAtJournalEntry() == from + i) steps.push_back(freedStep);
            if (i == entries.size()) break;
            const JournalEntry& e = entries[i];
            const bool service = e.kind == HandleKind::CVarManager || e.kind == HandleKind::Game;
            if (e.op.rfind("host.", 0) == 0)
                steps.push_back(e.op + (e.op == "host.serviceReleased" ? " " + e.args : ""));
            else if (e.op == "release" && service)
                steps.push_back(std::string("release ") + kindName(e.kind));
        }
        return steps;
    }

    std::size_t madeSize = 0;
};

TEST_F(LifetimeTest, UnloadReleasesTheObjectThenTheModuleReleasesTheConsole)
{
    ASSERT_TRUE(loadWatched());
    std::size_t from = mark();
    std::string error;
    UnloadReport report;
    ASSERT_TRUE(plugins.unload("quorbel", &error, &report)) << error;
    // deleteMe leaves the object to the host's share; when that goes, the
    // object is destroyed as a whole Quorbel, game before cvars. The
    // module-wide console share then goes with the module's teardown.
    EXPECT_EQ(unloadSteps(from), (std::vector<std::string>{
                                            "host.onUnload",
                                            "host.deleteMe",
                                            "host.releaseShare",
                                            "release GameWrapper",
                                            "host.serviceReleased GameWrapper, console shares left: 2",
                                            "object freed whole",
                                            "host.closeModule",
                                            "release CVarManagerWrapper",
                                            "host.serviceReleased CVarManagerWrapper",
                                        }));
    EXPECT_TRUE(report.problems().empty()) << report.problems().front();
    EXPECT_FALSE(Module::isLoaded(QUORBEL_MODULE));
}

TEST_F(LifetimeTest, WithoutDeleteMeTheTeardownReleasesGlobalCvarsBeforeTheObject)
{
    ASSERT_TRUE(loadWatched());
    std::size_t from = mark();
    std::string error;
    UnloadReport report;
    PluginManager::UnloadOptions options;
    options.callDeleteMe = false;
    ASSERT_TRUE(plugins.unload("Quorbel", options, &error, &report)) << error;
    // "console shares left: 1" when the game service goes: globalCvars had
    // already let go, so only the object's own cvars was left.
    EXPECT_EQ(unloadSteps(from), (std::vector<std::string>{
                                            "host.onUnload",
                                            "host.releaseShare",
                                            "host.closeModule",
                                            "release GameWrapper",
                                            "host.serviceReleased GameWrapper, console shares left: 1",
                                            "release CVarManagerWrapper",
                                            "host.serviceReleased CVarManagerWrapper",
                                            "object freed whole",
                                        }));
    EXPECT_TRUE(report.problems().empty());
}

TEST_F(LifetimeTest, UnloadDropsExactlyThePluginsCommandAndHooks)
{
    ASSERT_TRUE(loadQuorbel());
    SdkState& s = sdk();
    const OwnerId owner = plugins.find("Quorbel")->owner;
    EXPECT_EQ(s.commands.count(owner), 1u);
    EXPECT_EQ(s.hooks.count(owner), 2u);
    // A hook of someone else on the same event stays.
    int otherRuns = 0;
    s.hooks.add(0, "Function TAGame.GameEvent_TA.AddCar", [&](std::string) { ++otherRuns; });
    std::string error;
    ASSERT_TRUE(plugins.unload("Quorbel", &error)) << error;
    EXPECT_EQ(s.commands.find("change_quorbel"), nullptr);
    EXPECT_EQ(s.hooks.count(), 1u);
    EXPECT_FALSE(run("change_quorbel")) << "the command outlived its plugin";
    EXPECT_TRUE(runLines({"match create", "player add Ada blue"}));
    EXPECT_EQ(otherRuns, 1);
    // The variables stay: they hold the player's settings.
    EXPECT_NE(s.cvars.find("quorbel_scale_blue"), nullptr);
}

TEST_F(LifetimeTest, ReloadKeepsTheSettingsAndRegistersAgainOnce)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"quorbel_enabled_blue 1", "quorbel_scale_blue 2.5"}));
    std::string error;
    ASSERT_TRUE(plugins.unload("Quorbel", &error)) << error;
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match create", "player add Ada blue"}));
    EXPECT_EQ(logs, (std::vector<std::string>{"QUORBEL - Set mass 93.500000 for scale 2.500000"}));
    logs.clear();
    ASSERT_TRUE(run("change_quorbel"));
    EXPECT_EQ(logs.size(), 1u) << "the reloaded plugin's command ran more than one pass";
}

struct RefusedModule {
    const char* name;
    const char* path;
    const char* reason;  // part of the error
};

void PrintTo(const RefusedModule& m, std::ostream* os) { *os << m.name; }

class RefusedModuleTest : public HostFixture, public ::testing::WithParamInterface<RefusedModule> {};

TEST_P(RefusedModuleTest, IsRefusedWithAReasonAndTheHostGoesOn)
{
    std::string error;
    EXPECT_EQ(plugins.load(GetParam().path, &error), nullptr);
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_TRUE(plugins.plugins().empty());
    EXPECT_FALSE(Module::isLoaded(GetParam().path)) << "a refused module stayed loaded";
    EXPECT_EQ(sdk().handles.liveCount(), 0u);
    EXPECT_TRUE(loadQuorbel()) << "the host did not go on after refusing a module";
}

INSTANTIATE_TEST_SUITE_P(Modules, RefusedModuleTest,
                         ::testing::Values(RefusedModule{"NoExports", NOTAPLUGIN_MODULE, "no 'exports' record"},
                                           RefusedModule{"WrongAbi", WRONGABI_MODULE,
                                                         "built for plugin interface 94; this host speaks 95"},
                                           RefusedModule{"Missing", "/nonexistent/Nothing.so", "cannot load"}),
                         [](const ::testing::TestParamInfo<RefusedModule>& info) { return info.param.name; });

TEST_F(LifetimeTest, TheSameModuleIsNotLoadedTwice)
{
    ASSERT_TRUE(loadQuorbel());
    std::string error;
    EXPECT_EQ(plugins.load(QUORBEL_MODULE, &error), nullptr);
    EXPECT_EQ(error, "that module is loaded already, as Quorbel");
    EXPECT_EQ(plugins.plugins().size(), 1u);
    EXPECT_TRUE(run("change_quorbel"));
}

TEST_F(LifetimeTest, TheObjectHasASettingsPanel)
{
    LoadedPlugin* p = loadQuorbel();
    ASSERT_TRUE(p);
    ASSERT_NE(p->panel, nullptr) << "the host did not find the PluginSettingsWindow part";
    EXPECT_EQ(p->panel->settingsTitle(), "Quorbel");
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
