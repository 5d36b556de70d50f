// The stand-in pluginsdk as a plugin sees it: console variables with their
// bounds, commands, handles and their journal.
#include "host_fixture.h"
#include "language.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace ostrevin_host {
namespace testing {
namespace {

// The test plays a plugin: it holds a console and a game service of its own.
class SdkTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        owner = sdk().addOwner("probe");
        cvars = sdk().makeConsoleService(owner);
        game = sdk().makeGameService(owner);
        cvars->registerCvar("probe_scale", "1.0", "", true, true, 0.1f, true, 5.0f, true);
        cvars->registerCvar("probe_text", "hello");
    }
    void TearDown() override
    {
        cvars.reset();
        game.reset();
        HostFixture::TearDown();
    }
    std::string value(const char* name) { return cvars->getCvar(name).getStringValue(); }

    OwnerId owner = 0;
    std::shared_ptr<CVarManagerWrapper> cvars;
    std::shared_ptr<GameWrapper> game;
};

struct ConsoleWrite {
    const char* line;
    bool ok;
    const char* value;  // probe_scale afterwards
};

void PrintTo(const ConsoleWrite& w, std::ostream* os) { *os << w.line; }

class ConsoleWriteTest : public SdkTest, public ::testing::WithParamInterface<ConsoleWrite> {};

TEST_P(ConsoleWriteTest, ClampsNumbersAndRefusesTheRest)
{
    const ConsoleWrite& w = GetParam();
    EXPECT_EQ(run(w.line), w.ok) << w.line;
    EXPECT_EQ(value("probe_scale"), w.value) << w.line;
    EXPECT_EQ(errors.empty(), w.ok) << w.line;
}

INSTANTIATE_TEST_SUITE_P(Writes, ConsoleWriteTest,
                         ::testing::Values(ConsoleWrite{"probe_scale 2.5", true, "2.5"},
                                           ConsoleWrite{"probe_scale \" 3 \"", true, "3"},
                                           ConsoleWrite{"probe_scale +4", true, "+4"},
                                           ConsoleWrite{"probe_scale 5", true, "5"},
                                           ConsoleWrite{"probe_scale 9", true, "5"},
                                           ConsoleWrite{"probe_scale 1e9", true, "5"},
                                           ConsoleWrite{"probe_scale -2", true, "0.1"},
                                           ConsoleWrite{"probe_scale 0", true, "0.1"},
                                           ConsoleWrite{"probe_scale abc", false, "1.0"},
                                           ConsoleWrite{"probe_scale 2.5x", false, "1.0"},
                                           ConsoleWrite{"probe_scale 2,5", false, "1.0"},
                                           ConsoleWrite{"probe_scale nan", false, "1.0"},
                                           ConsoleWrite{"probe_scale inf", false, "1.0"},
                                           ConsoleWrite{"probe_scale -inf", false, "1.0"},
                                           ConsoleWrite{"probe_scale \"\"", false, "1.0"},
                                           ConsoleWrite{"probe_scale 1 2", false, "1.0"}));

TEST_F(SdkTest, RefusalSaysWhyAndWhatStays)
{
    EXPECT_FALSE(run("probe_scale big"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'big' is not a number; probe_scale takes a number from 0.1 to 5, and stays \"1.0\"");
}

TEST_F(SdkTest, SetValueClampsToTheBoundsThatAreOn)
{
    CVarWrapper scale = cvars->getCvar("probe_scale");
    scale.setValue(7.0f);
    EXPECT_EQ(scale.getFloatValue(), 5.0f);
    scale.setValue(0);
    EXPECT_EQ(scale.getFloatValue(), 0.1f);
    scale.setValue(2.25f);
    EXPECT_EQ(scale.getStringValue(), "2.25");
    scale.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(scale.getStringValue(), "2.25") << "a NaN was stored in a variable with bounds";
    scale.setValue(std::string("x"));
    EXPECT_EQ(scale.getStringValue(), "2.25");
    // Only the maximum on: nothing below is clamped.
    CVarWrapper upper = cvars->registerCvar("probe_upper", "0", "", true, false, 0.0f, true, 1.0f);
    upper.setValue(-3);
    EXPECT_EQ(upper.getIntValue(), -3);
    upper.setValue(3);
    EXPECT_EQ(upper.getIntValue(), 1);
}

TEST_F(SdkTest, AVariableWithoutBoundsTakesAnyText)
{
    EXPECT_TRUE(run("probe_text \"two words\""));
    EXPECT_EQ(value("probe_text"), "two words");
    CVarWrapper text = cvars->getCvar("probe_text");
    EXPECT_EQ(text.getFloatValue(), 0.0f);
    EXPECT_FALSE(text.getBoolValue());
    text.setValue(std::string("nan"));
    EXPECT_TRUE(std::isnan(text.getFloatValue()));
}

TEST_F(SdkTest, ReadsOfSwitchValues)
{
    CVarWrapper s = cvars->registerCvar("probe_switch", "0", "", true, true, 0.0f, true, 1.0f);
    struct Read {
        const char* text;
        bool on;
        int number;
    };
    for (const Read& r : {Read{"0", false, 0}, Read{"1", true, 1}, Read{"1.0", true, 1}, Read{"0.5", false, 0},
                          Read{"0.99", false, 0}}) {
        ASSERT_TRUE(run(std::string("probe_switch ") + r.text));
        EXPECT_EQ(s.getBoolValue(), r.on) << r.text;
        EXPECT_EQ(s.getIntValue(), r.number) << r.text;
    }
}

TEST_F(SdkTest, RegisteringANameAgainReturnsTheExistingVariable)
{
    ASSERT_TRUE(run("probe_scale 3"));
    CVarWrapper again = cvars->registerCvar("probe_scale", "1.0", "another description", true, true, 2.0f, true, 4.0f);
    EXPECT_EQ(again.getStringValue(), "3");
    EXPECT_EQ(again.getDescription(), "");
    ASSERT_TRUE(run("probe_scale 1.5"));
    EXPECT_EQ(again.getStringValue(), "1.5") << "the first registration's bounds hold";
}

TEST_F(SdkTest, AMissingVariableIsAFalseHandleThatReadsAsNothing)
{
    CVarWrapper none = cvars->getCvar("no_such_thing");
    EXPECT_FALSE(none);
    EXPECT_EQ(none.getFloatValue(), 0.0f);
    EXPECT_FALSE(none.getBoolValue());
    none.setValue(1);  // does nothing, and does not crash
    EXPECT_EQ(sdk().cvars.find("no_such_thing"), nullptr);
}

TEST_F(SdkTest, HandlesAreCountedAcrossCopiesMovesAndScopes)
{
    HandleTable& h = sdk().handles;
    const std::size_t base = h.liveCount(owner);
    {
        CVarWrapper a = cvars->getCvar("probe_scale");
        EXPECT_EQ(h.liveCount(owner), base + 1);
        CVarWrapper b = a;  // a copy is a handle of its own
        EXPECT_EQ(h.liveCount(owner), base + 2);
        CVarWrapper c = std::move(a);  // a move hands the handle over
        EXPECT_EQ(h.liveCount(owner), base + 2);
        EXPECT_FALSE(a);
        EXPECT_TRUE(c);
        b = c;
        EXPECT_EQ(h.liveCount(owner), base + 2);
        c = std::move(b);
        EXPECT_EQ(h.liveCount(owner), base + 1);
    }
    EXPECT_EQ(h.liveCount(owner), base);
    std::size_t from = mark();
    try {
        CVarWrapper held = cvars->getCvar("probe_scale");
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(h.liveCount(owner), base) << "unwinding did not release the handle";
    EXPECT_TRUE(balanced(since(from)));
}

TEST_F(SdkTest, ActorHandlesGoFalseWhenTheirObjectIsGone)
{
    ASSERT_TRUE(runLines({"match create", "player add Ada blue"}));
    ServerWrapper server = game->GetGameEventAsServer();
    ASSERT_TRUE(server);
    ArrayWrapper<PriWrapper> records = server.GetPRIs();
    ASSERT_EQ(records.Count(), 1);
    PriWrapper ada = records.Get(0);
    EXPECT_EQ(ada.GetTeamNum2(), 0);
    CarWrapper car = ada.GetCar();
    ASSERT_TRUE(car);
    EXPECT_FALSE(records.Get(1)) << "an index out of range";
    EXPECT_FALSE(records.Get(-1));
    ASSERT_TRUE(run("car spawn Ada"));
    EXPECT_FALSE(car) << "the old car was replaced";
    car.SetCarScale(3.0f);  // on a dead car: nothing
    EXPECT_EQ(carOf("Ada").scale, 1.0f);
    ASSERT_TRUE(run("match end"));
    EXPECT_FALSE(server);
    EXPECT_FALSE(ada);
    EXPECT_EQ(records.Count(), 0);
    EXPECT_EQ(ada.GetTeamNum2(), 255);
}

TEST_F(SdkTest, ExecuteRunsAfterTheLineNeverInsideTheCall)
{
    int ran = 0;
    GameWrapper* seen = nullptr;
    game->Execute([&](GameWrapper* g) {
        ++ran;
        seen = g;
    });
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(run("echo one"));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(seen, game.get());
    ASSERT_TRUE(run("echo two"));
    EXPECT_EQ(ran, 1) << "a callable ran twice";
}

TEST_F(SdkTest, ExecuteCommandFromAPluginRunsAtOnceAndNestsSafely)
{
    int runs = 0;
    cvars->registerNotifier("probe_cmd", [&](std::vector<std::string> words) {
        ++runs;
        EXPECT_EQ(words, (std::vector<std::string>{"probe_cmd", "a", "b c"}));
    }, "", 0);
    cvars->executeCommand("probe_cmd a \"b c\"");
    EXPECT_EQ(runs, 1);
    // A command that executes itself stops instead of overflowing the stack;
    // the line fails, as the error about the stop says.
    int depth = 0;
    cvars->registerNotifier("probe_loop", [&](std::vector<std::string>) {
        ++depth;
        cvars->executeCommand("probe_loop");
    }, "", 0);
    ASSERT_FALSE(run("probe_loop"));
    EXPECT_GT(depth, 1);
    EXPECT_LT(depth, 100);
}

TEST_F(SdkTest, ACommandOfAnotherPluginIsNotTakenOver)
{
    bool mine = false, theirs = false;
    cvars->registerNotifier("probe_cmd", [&](std::vector<std::string>) { mine = true; }, "", 0);
    OwnerId other = sdk().addOwner("other");
    std::shared_ptr<CVarManagerWrapper> otherCvars = sdk().makeConsoleService(other);
    otherCvars->registerNotifier("probe_cmd", [&](std::vector<std::string>) { theirs = true; }, "", 0);
    ASSERT_TRUE(run("probe_cmd"));
    EXPECT_TRUE(mine);
    EXPECT_FALSE(theirs);
    EXPECT_FALSE(errors.empty());
}

TEST_F(SdkTest, LogLinesGoOutExactlyAsGiven)
{
    cvars->log("  spaced  ");
    cvars->log("");
    EXPECT_EQ(logs, (std::vector<std::string>{"  spaced  ", ""}));
}

TEST_F(SdkTest, AVariableHandleFindsItsOwnVariableAmongMany)
{
    std::vector<CVarWrapper> handles;
    for (int i = 0; i < 200; ++i)
        handles.push_back(cvars->registerCvar("probe_many_" + std::to_string(i), std::to_string(i)));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(handles[i].getIntValue(), i) << i;
    EXPECT_EQ(cvars->getCvar("probe_many_137").getIntValue(), 137);

    // A removed variable is gone for its old handles, also once a variable
    // of the same name is registered again.
    ASSERT_TRUE(sdk().cvars.remove("probe_many_7"));
    EXPECT_FALSE(handles[7]);
    CVarWrapper again = cvars->registerCvar("probe_many_7", "70");
    EXPECT_TRUE(again);
    EXPECT_EQ(again.getIntValue(), 70);
    EXPECT_FALSE(handles[7]);
    EXPECT_EQ(handles[8].getIntValue(), 8);

    sdk().cvars.clear();
    EXPECT_FALSE(again);
    EXPECT_FALSE(handles[8]);
}

TEST_F(SdkTest, JournalTextsAreTheSameWhoeverReadsThem)
{
    // Recording off and no observer: nothing is kept.
    sdk().journal.setRecording(false);
    std::size_t from = mark();
    cvars->getCvar("probe_scale").setValue(2.0f);
    EXPECT_EQ(mark(), from);

    // An observer alone sees the full texts.
    std::vector<std::string> seen;
    sdk().journal.observer = [&](const JournalEntry& e) { seen.push_back(e.op + " " + e.args); };
    cvars->getCvar("probe_scale").setValue(2.5f);
    sdk().journal.observer = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"getCvar \"probe_scale\"", "acquire cvar \"probe_scale\"",
                                              "setValue 2.500000", "release "}));

    sdk().journal.setRecording(true);
    from = mark();
    cvars->getCvar("no_such_thing");
    EXPECT_EQ(texts(since(from)).at(1).substr(0, 7), "acquire");
    EXPECT_EQ(since(from).at(1).args, "no cvar \"no_such_thing\"");
}

// A plugin's executeCommand reads its line as the console reads one: quotes,
// ';' between commands, a comment. With the console, the console runs the
// line; without one (the SDK library alone), the library splits it by the
// same rules and runs the plugins' commands.
struct PluginLine {
    const char* line;
    std::vector<std::string> logs;  // what words_show logged, in order
    bool ok;
};

void PrintTo(const PluginLine& l, std::ostream* os) { *os << l.line; }

class PluginLineTest : public HostFixture, public ::testing::WithParamInterface<std::tuple<PluginLine, bool>> {};

TEST_P(PluginLineTest, SplitsAsTheConsoleDoes)
{
    const PluginLine& c = std::get<0>(GetParam());
    const bool withConsole = std::get<1>(GetParam());
    const std::string module =
        (std::filesystem::path(HOOKNAMES_MODULE).parent_path() / (std::string("commandwords") + Module::suffix())).string();
    std::string error;
    ASSERT_TRUE(plugins.load(module, &error)) << error;
    ASSERT_TRUE(run("words_line " + asWord(c.line)));
    std::function<void(OwnerId, const std::string&)> runner = sdk().commandRunner;
    if (!withConsole) sdk().commandRunner = nullptr;
    const bool ok = run("words_run");
    sdk().commandRunner = runner;
    EXPECT_EQ(logs, c.logs);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(errors.empty(), c.ok);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PluginLineTest,
    ::testing::Combine(
        ::testing::Values(
            PluginLine{"words_show a \"b c\"\td", {"[words_show] [a] [b c] [d]"}, true},
            PluginLine{"words_show x;words_show y", {"[words_show] [x]", "[words_show] [y]"}, true},
            PluginLine{"words_show \"x;y\"", {"[words_show] [x;y]"}, true},
            PluginLine{"words_show \"a\"b \"\" \"q\\\"\\\\\"", {"[words_show] [ab] [] [q\"\\]"}, true},
            PluginLine{"words_show a // b", {"[words_show] [a] [//] [b]"}, true},
            PluginLine{"  // words_show hidden", {}, true},
            PluginLine{"words_show \"open", {}, false},
            PluginLine{" ; ;", {}, true}),
        ::testing::Bool()));

} // namespace
} // namespace testing
} // namespace ostrevin_host
