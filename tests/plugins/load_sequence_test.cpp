// onLoad: every registration with every argument, in order; and the command
// and the two hooks, each running exactly one scale pass.
#include "host_fixture.h"

namespace ostrevin_host {
namespace testing {
namespace {

class LoadSequenceTest : public HostFixture {
protected:
    // Scale passes since a mark: each begins by asking for the game event.
    std::size_t passesSince(std::size_t from) const
    {
        // Keeps only the GetGameEventAsServer entries since the mark; each pass starts with one,
        // so their count is the number of passes.
        return only(since(from), {"GetGameEventAsServer"}).size();
    }
};

TEST_F(LoadSequenceTest, RegistersFourVariablesTheCommandAndTwoHooksInOrder)
{
    // The mark comes before loading, so onLoad's registrations fall inside the journal read below.
    std::size_t from = mark();
    ASSERT_TRUE(loadQuorbel());
    std::vector<std::string> calls;
    // getCvar, GetGameEventAsServer, SetCarScale, SetMass and Execute are kept by the filter but
    // are absent from the expected list, so this also proves onLoad starts no scale pass.
    for (const JournalEntry& e : only(since(from), {"registerCvar", "registerNotifier", "HookEvent", "getCvar",
                                                    "GetGameEventAsServer", "SetCarScale", "SetMass", "Execute"}))
        calls.push_back(e.op + "(" + e.args + ")");
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "registerCvar(\"quorbel_enabled_blue\", \"0\", \"Enable Quorbel for blue\", true, true, "
                         "0.000000, true, 1.000000, true)",
                         "registerCvar(\"quorbel_enabled_orange\", \"0\", \"Enable Quorbel for orange\", true, true, "
                         "0.000000, true, 1.000000, true)",
                         "registerCvar(\"quorbel_scale_blue\", \"1.0\", \"The scale of the cars (Default: 1x) for team "
                         "blue\", true, true, 0.100000, true, 5.000000, true)",
                         "registerCvar(\"quorbel_scale_orange\", \"1.0\", \"The scale of the cars (Default: 1x) for "
                         "team orange\", true, true, 0.100000, true, 5.000000, true)",
                         "registerNotifier(\"change_quorbel\", <callable>, \"\", 0)",
                         "HookEvent(\"Function GameEvent_TA.Countdown.BeginState\", <callable>)",
                         "HookEvent(\"Function TAGame.GameEvent_TA.AddCar\", <callable>)",
                     }));
    // The handle each registerCvar returns is released at once, unread.
    std::vector<JournalEntry> variableHandles;
    for (const JournalEntry& e : only(since(from), {"acquire", "release"}))
        if (e.kind == HandleKind::CVar) variableHandles.push_back(e);
    // Four variables give four acquisitions and four releases, eight entries in all.
    EXPECT_EQ(variableHandles.size(), 8u);
    EXPECT_TRUE(balanced(variableHandles, 1));
    // No value-reading call at all: the handles returned during load are never read.
    EXPECT_TRUE(only(since(from), {"getFloatValue", "getBoolValue", "getStringValue"}).empty());
}

TEST_F(LoadSequenceTest, VariablesExistWithTheirDefaultsAndBounds)
{
    ASSERT_TRUE(loadQuorbel());
    struct Expected {
        const char* name;
        const char* value;
        float min, max;
    };
    // The defaults are the texts given to registerCvar, "0" for the switches and "1.0" for the
    // scales, with bounds 0 to 1 and 0.1 to 5.
    for (const Expected& e : {Expected{"quorbel_enabled_blue", "0", 0.0f, 1.0f},
                              Expected{"quorbel_enabled_orange", "0", 0.0f, 1.0f},
                              Expected{"quorbel_scale_blue", "1.0", 0.1f, 5.0f},
                              Expected{"quorbel_scale_orange", "1.0", 0.1f, 5.0f}}) {
        const ConsoleVariable* v = sdk().cvars.find(e.name);
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_EQ(v->value, e.value) << e.name;
        EXPECT_TRUE(v->hasMin && v->hasMax) << e.name;
        EXPECT_EQ(v->min, e.min) << e.name;
        EXPECT_EQ(v->max, e.max) << e.name;
        // Set by the save flag passed at registration, so these settings persist.
        EXPECT_TRUE(v->save) << e.name;
    }
}

TEST_F(LoadSequenceTest, TheCommandRunsOnePassWhateverItsWords)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(run("match create"));
    // No words, one word, and three words with a quoted pair: the command's arguments do not
    // change the count, one pass each time.
    for (const char* line : {"change_quorbel", "change_quorbel now", "change_quorbel a b \"c d\""}) {
        std::size_t from = mark();
        ASSERT_TRUE(run(line));
        EXPECT_EQ(passesSince(from), 1u) << line;
    }
}

TEST_F(LoadSequenceTest, EachHookedEventRunsOnePassAndOtherNamesNone)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(run("match create"));
    struct Fired {
        const char* line;
        std::size_t passes;
    };
    // The bare countdown line and both exact hooked names, quoted or not, give one pass. Moving
    // the TAGame prefix between the two names or changing its case gives none, so event names must
    // match exactly.
    for (const Fired& f : {Fired{"countdown", 1}, Fired{"event Function GameEvent_TA.Countdown.BeginState", 1},
                           Fired{"event \"Function TAGame.GameEvent_TA.AddCar\"", 1},
                           Fired{"event Function TAGame.GameEvent_TA.Countdown.BeginState", 0},
                           Fired{"event Function GameEvent_TA.AddCar", 0},
                           Fired{"event function tagame.gameevent_ta.addcar", 0}}) {
        std::size_t from = mark();
        ASSERT_TRUE(run(f.line));
        EXPECT_EQ(passesSince(from), f.passes) << f.line;
    }
}

TEST_F(LoadSequenceTest, GlobalCvarsSharesTheConsoleServiceOfTheObject)
{
    LoadedPlugin* p = loadQuorbel();
    ASSERT_TRUE(p);
    // The object's cvars, globalCvars and nothing else.
    EXPECT_EQ(p->cvars.use_count(), 2);
    // The game service has no module-wide copy, so the object is its only holder.
    EXPECT_EQ(p->game.use_count(), 1);
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
