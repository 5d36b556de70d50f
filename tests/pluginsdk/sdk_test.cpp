// The stand-in pluginsdk as a plugin sees it: console variables with their
// bounds, commands, handles and their journal.
#include "console/clock_fixture.h"
#include "host_fixture.h"
#include "language.h"

#include <cmath>
#include <fstream>
#include <filesystem>
#include <limits>

namespace ostrevin_host {
namespace testing {
namespace {

// The test plays a plugin: it holds a console and a game service of its own.
class SdkTest : public HostFixture {
protected:
    // HostFixture::SetUp runs first because the owner and its services come from sdk(). The probe
    // owner then acts as a plugin with its own console and game service.
    void SetUp() override
    {
        HostFixture::SetUp();
        owner = sdk().addOwner("probe");
        cvars = sdk().makeConsoleService(owner);
        game = sdk().makeGameService(owner);
        // probe_scale has its minimum 0.1 and its maximum 5 switched on, as the refusal message in
        // RefusalSaysWhyAndWhatStays spells out.
        cvars->registerCvar("probe_scale", "1.0", "", true, true, 0.1f, true, 5.0f, true);
        // probe_text has no bounds and takes any text.
        cvars->registerCvar("probe_text", "hello");
    }
    void TearDown() override
    {
        // The plugin's services are let go before the host fixture tears down what they were made
        // from.
        cvars.reset();
        game.reset();
        HostFixture::TearDown();
    }
    // Each call makes a fresh handle, which lives only until the returned text is built.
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
    // An error is logged exactly when the write is refused.
    EXPECT_EQ(errors.empty(), w.ok) << w.line;
}

// Accepted texts within the bounds keep their spelling ("+4"). Values above 5 become "5", and
// values at or below 0 become "0.1". Trailing text, a comma, nan, infinities, an empty text and a
// second word all leave "1.0".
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
    // The message quotes the refused text and gives both bounds and the unchanged value in its
    // stored spelling.
    EXPECT_EQ(errors[0], "'big' is not a number; probe_scale takes a number from 0.1 to 5, and stays \"1.0\"");
}

TEST_F(SdkTest, SetValueClampsToTheBoundsThatAreOn)
{
    CVarWrapper scale = cvars->getCvar("probe_scale");
    scale.setValue(7.0f);
    EXPECT_EQ(scale.getFloatValue(), 5.0f);
    // 0 is below the minimum, so the stored value becomes exactly 0.1f.
    scale.setValue(0);
    EXPECT_EQ(scale.getFloatValue(), 0.1f);
    scale.setValue(2.25f);
    EXPECT_EQ(scale.getStringValue(), "2.25");
    // With bounds on, a NaN write is dropped and the previous value stays.
    scale.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(scale.getStringValue(), "2.25") << "a NaN was stored in a variable with bounds";
    // A text that is not a number is dropped in the same way.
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
    // A text that is not a number reads as 0 and as false.
    EXPECT_EQ(text.getFloatValue(), 0.0f);
    EXPECT_FALSE(text.getBoolValue());
    text.setValue(std::string("nan"));
    // Without bounds, "nan" is stored as given and reads back as NaN, unlike in probe_scale.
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
    // The integer read truncates toward zero, and the switch reads as on only where that integer
    // is nonzero. So "1.0" is on, while "0.5" and "0.99" are off.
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
    // This registration gives a different default, description and bounds (2 to 4) for a name that
    // is already registered.
    CVarWrapper again = cvars->registerCvar("probe_scale", "1.0", "another description", true, true, 2.0f, true, 4.0f);
    // The value written before stays, and the new default "1.0" is not applied.
    EXPECT_EQ(again.getStringValue(), "3");
    EXPECT_EQ(again.getDescription(), "");
    ASSERT_TRUE(run("probe_scale 1.5"));
    // 1.5 is outside 2 to 4 but inside 0.1 to 5, and it is kept, so the new bounds were not taken.
    EXPECT_EQ(again.getStringValue(), "1.5") << "the first registration's bounds hold";
}

TEST_F(SdkTest, AMissingVariableIsAFalseHandleThatReadsAsNothing)
{
    CVarWrapper none = cvars->getCvar("no_such_thing");
    // A name that does not exist gives a handle that tests false.
    EXPECT_FALSE(none);
    EXPECT_EQ(none.getFloatValue(), 0.0f);
    EXPECT_FALSE(none.getBoolValue());
    none.setValue(1);  // does nothing, and does not crash
    // Writing through that handle does not create the variable.
    EXPECT_EQ(sdk().cvars.find("no_such_thing"), nullptr);
}

TEST_F(SdkTest, HandlesAreCountedAcrossCopiesMovesAndScopes)
{
    HandleTable& h = sdk().handles;
    // Counts are compared with base rather than with 0.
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
        // Copy assignment releases b's own handle and takes a new one, so the count stays at two
        // above base.
        b = c;
        EXPECT_EQ(h.liveCount(owner), base + 2);
        // Move assignment releases c's handle and takes over b's, which leaves one.
        c = std::move(b);
        EXPECT_EQ(h.liveCount(owner), base + 1);
    }
    EXPECT_EQ(h.liveCount(owner), base);
    std::size_t from = mark();
    try {
        CVarWrapper held = cvars->getCvar("probe_scale");
        // The handle is destroyed while the exception unwinds the block.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(h.liveCount(owner), base) << "unwinding did not release the handle";
    // The journal entries since the mark must also pass balanced.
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
    // The player was added on blue, which reads as team 0.
    EXPECT_EQ(ada.GetTeamNum2(), 0);
    CarWrapper car = ada.GetCar();
    ASSERT_TRUE(car);
    // Get outside 0 to Count()-1 gives a false handle instead of failing.
    EXPECT_FALSE(records.Get(1)) << "an index out of range";
    EXPECT_FALSE(records.Get(-1));
    ASSERT_TRUE(run("car spawn Ada"));
    // Spawning the player's car again replaces it, and the handle to the old car goes false.
    EXPECT_FALSE(car) << "the old car was replaced";
    car.SetCarScale(3.0f);  // on a dead car: nothing
    // The call on the dead handle changed nothing, and the player's current car still has scale 1.
    EXPECT_EQ(carOf("Ada").scale, 1.0f);
    ASSERT_TRUE(run("match end"));
    EXPECT_FALSE(server);
    EXPECT_FALSE(ada);
    // The array follows the match rather than keeping its old records, so after the end it counts
    // none.
    EXPECT_EQ(records.Count(), 0);
    // A dead record handle reads team 255.
    EXPECT_EQ(ada.GetTeamNum2(), 255);
}

TEST_F(SdkTest, ExecuteRunsAfterTheLineNeverInsideTheCall)
{
    int ran = 0;
    GameWrapper* seen = nullptr;
    // Execute only queues the callable; nothing runs during this call.
    game->Execute([&](GameWrapper* g) {
        ++ran;
        seen = g;
    });
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(run("echo one"));
    // The callable runs once the next console line has finished, and it receives this game
    // service.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(seen, game.get());
    ASSERT_TRUE(run("echo two"));
    // Once it has run, it is gone from the queue.
    EXPECT_EQ(ran, 1) << "a callable ran twice";
}

TEST_F(SdkTest, ExecuteCommandFromAPluginRunsAtOnceAndNestsSafely)
{
    int runs = 0;
    cvars->registerNotifier("probe_cmd", [&](std::vector<std::string> words) {
        ++runs;
        // The words include the command's own name, and the quotes around "b c" are removed.
        EXPECT_EQ(words, (std::vector<std::string>{"probe_cmd", "a", "b c"}));
    }, "", 0);
    cvars->executeCommand("probe_cmd a \"b c\"");
    // Unlike Execute, executeCommand runs the command before it returns.
    EXPECT_EQ(runs, 1);
    // A command that executes itself stops instead of overflowing the stack;
    // the line fails, as the error about the stop says.
    int depth = 0;
    cvars->registerNotifier("probe_loop", [&](std::vector<std::string>) {
        ++depth;
        // Each call runs the command again from inside itself.
        cvars->executeCommand("probe_loop");
    }, "", 0);
    ASSERT_FALSE(run("probe_loop"));
    EXPECT_GT(depth, 1);
    // The chain went deeper than one level and was stopped before a hundred.
    EXPECT_LT(depth, 100);
}

TEST_F(SdkTest, ACommandOfAnotherPluginIsNotTakenOver)
{
    bool mine = false, theirs = false;
    cvars->registerNotifier("probe_cmd", [&](std::vector<std::string>) { mine = true; }, "", 0);
    OwnerId other = sdk().addOwner("other");
    std::shared_ptr<CVarManagerWrapper> otherCvars = sdk().makeConsoleService(other);
    // The second owner's registration of a name already taken does not replace the first owner's
    // command.
    otherCvars->registerNotifier("probe_cmd", [&](std::vector<std::string>) { theirs = true; }, "", 0);
    ASSERT_TRUE(run("probe_cmd"));
    EXPECT_TRUE(mine);
    EXPECT_FALSE(theirs);
    // Some error is reported for the clash.
    EXPECT_FALSE(errors.empty());
}

TEST_F(SdkTest, LogLinesGoOutExactlyAsGiven)
{
    cvars->log("  spaced  ");
    cvars->log("");
    // Neither the spaces nor the empty line are trimmed or dropped.
    EXPECT_EQ(logs, (std::vector<std::string>{"  spaced  ", ""}));
}

TEST_F(SdkTest, AVariableHandleFindsItsOwnVariableAmongMany)
{
    std::vector<CVarWrapper> handles;
    for (int i = 0; i < 200; ++i)
        handles.push_back(cvars->registerCvar("probe_many_" + std::to_string(i), std::to_string(i)));
    // Each of the 200 handles still reads the value of the variable it was made for.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(handles[i].getIntValue(), i) << i;
    EXPECT_EQ(cvars->getCvar("probe_many_137").getIntValue(), 137);

    // A removed variable is gone for its old handles, also once a variable
    // of the same name is registered again.
    ASSERT_TRUE(sdk().cvars.remove("probe_many_7"));
    EXPECT_FALSE(handles[7]);
    CVarWrapper again = cvars->registerCvar("probe_many_7", "70");
    EXPECT_TRUE(again);
    EXPECT_EQ(again.getIntValue(), 70);
    // The new variable of that name gets a new handle, and the old handle stays false.
    EXPECT_FALSE(handles[7]);
    // A neighbouring variable is untouched.
    EXPECT_EQ(handles[8].getIntValue(), 8);

    sdk().cvars.clear();
    // Clearing the table makes every handle false, new and old alike.
    EXPECT_FALSE(again);
    EXPECT_FALSE(handles[8]);
}

TEST_F(SdkTest, JournalTextsAreTheSameWhoeverReadsThem)
{
    // Recording off and no observer: nothing is kept.
    sdk().journal.setRecording(false);
    std::size_t from = mark();
    cvars->getCvar("probe_scale").setValue(2.0f);
    // mark() has not moved, so no entry was kept.
    EXPECT_EQ(mark(), from);

    // An observer alone sees the full texts.
    std::vector<std::string> seen;
    // The observer is called for each entry even while recording is off.
    sdk().journal.observer = [&](const JournalEntry& e) { seen.push_back(e.op + " " + e.args); };
    cvars->getCvar("probe_scale").setValue(2.5f);
    sdk().journal.observer = nullptr;
    // One setValue through a fresh handle gives four entries: the lookup, the acquire, the write
    // with the value in %f form, and the release, whose args are empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"getCvar \"probe_scale\"", "acquire cvar \"probe_scale\"",
                                              "setValue 2.500000", "release "}));

    sdk().journal.setRecording(true);
    from = mark();
    cvars->getCvar("no_such_thing");
    // With recording on again, a lookup of a missing name still journals an acquire as its second
    // entry, saying there is no such variable.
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

// Each line runs twice: once with the console's command runner in place and once without it.
class PluginLineTest : public HostFixture, public ::testing::WithParamInterface<std::tuple<PluginLine, bool>> {};

TEST_P(PluginLineTest, SplitsAsTheConsoleDoes)
{
    const PluginLine& c = std::get<0>(GetParam());
    const bool withConsole = std::get<1>(GetParam());
    const std::string module =
        (std::filesystem::path(HOOKNAMES_MODULE).parent_path() / (std::string("commandwords") + Module::suffix())).string();
    std::string error;
    ASSERT_TRUE(plugins.load(module, &error)) << error;
    // The line is first handed to the module as one word, and words_run then has the module
    // execute it.
    ASSERT_TRUE(run("words_line " + asWord(c.line)));
    std::function<void(OwnerId, const std::string&)> runner = sdk().commandRunner;
    // Without a runner, the SDK library has to split and run the line itself.
    if (!withConsole) sdk().commandRunner = nullptr;
    const bool ok = run("words_run");
    // The console's runner is put back at once, so later lines and teardown use it.
    sdk().commandRunner = runner;
    EXPECT_EQ(logs, c.logs);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(errors.empty(), c.ok);
}

// The rows cover tabs and ';' between words and commands, and a ';' kept inside quotes. They cover
// quoted parts joined to the words they touch, an empty quoted word, and an escaped quote and
// backslash. They cover '//' kept as a word after a command but hiding a line that starts with it.
// They cover an unclosed quote failing the whole line before anything runs, and empty commands
// being skipped.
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


// A variable's change callbacks run after every write that changed its
// stored text, whoever wrote it, and after no other: the console's, a
// plugin's setValue of each overload, the panel's, a config.cfg run with
// exec. The clock module's callbacks log "NAME: OLD -> NEW"; clock_name's
// first ends the value with '!' itself, and its second throws on "throw!".
class ChangeCallbackTest : public ClockFixture, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ChangeCallbackTest, RunAfterAWriteThatChangedTheText)
{
    // The count is taken before the writes, so the handles each callback received can be shown to
    // be released.
    const std::size_t handles = sdk().handles.liveCount(clock->owner);
    runCase(GetParam());
    // The handle that each callback was given is gone with its call.
    EXPECT_EQ(sdk().handles.liveCount(clock->owner), handles);
}

// A write that keeps the stored text calls nothing, even after clamping (30 after 10). "1.0" over
// "1" calls even though the number is equal. Refused writes call nothing and give the error.
INSTANTIATE_TEST_SUITE_P(
    Writes, ChangeCallbackTest,
    ::testing::Values(
        ClockCase{"console", {"clock_level 3"}, {"clock_level: 1 -> 3"}, {}},
        ClockCase{"console_the_same_text", {"clock_level 1"}, {}, {}},
        ClockCase{"console_another_text_of_the_same_number", {"clock_level 1.0"}, {"clock_level: 1 -> 1.0"}, {}},
        ClockCase{"console_clamped", {"clock_level 30"}, {"clock_level: 1 -> 10"}, {}},
        ClockCase{"console_clamped_back_to_the_same", {"clock_level 10", "clock_level 30"}, {"clock_level: 1 -> 10"},
                  {}},
        ClockCase{"console_refused", {"clock_level abc"}, {},
                  {"'abc' is not a number; clock_level takes a number from 0 to 10, and stays \"1\""}},
        ClockCase{"set_value_int", {"clock_set clock_level int 4", "clock_set clock_level int 1"},
                  {"clock_level: 1 -> 4", "clock_level: 4 -> 1"}, {}},
        ClockCase{"set_value_int_the_same", {"clock_set clock_level int 1"}, {}, {}},
        ClockCase{"set_value_float", {"clock_set clock_level float 4.5", "clock_set clock_level float 99"},
                  {"clock_level: 1 -> 4.5", "clock_level: 4.5 -> 10"}, {}},
        ClockCase{"set_value_text", {"clock_set clock_level text 6"}, {"clock_level: 1 -> 6"}, {}},
        ClockCase{"set_value_text_refused", {"clock_set clock_level text abc"}, {},
                  {"'abc' is not a number; clock_level takes a number from 0 to 10, and stays \"1\""}},
        ClockCase{"the_panel", {"ui open Clock", "ui set Level 3"}, {"clock_level: 1 -> 3"}, {}},
        ClockCase{"a_write_from_its_own_callback_is_stored_and_calls_none",
                  {"clock_name bob", "clock_name"}, {"clock_name: none -> bob", "clock_name second: bob!"}, {}},
        ClockCase{"a_text_the_callback_leaves", {"clock_name bob!"},
                  {"clock_name: none -> bob!", "clock_name second: bob!"}, {}},
        ClockCase{"a_throw_fails_the_line_and_the_value_stays", {"clock_name throw", "echo after"},
                  {"clock_name: none -> throw"}, {"change callback of \"clock_name\" threw: the callback gave up"}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST_F(ChangeCallbackTest, TheValueOfAThrowingCallbacksWriteStaysWritten)
{
    // The line fails because the second callback threw.
    EXPECT_FALSE(run("clock_name throw"));
    out.clear();
    ASSERT_TRUE(run("clock_name"));
    // The first callback's "throw!" stays stored despite the throw.
    EXPECT_EQ(out, (std::vector<std::string>{"clock_name = \"throw!\""}));
}

// A config.cfg given after the plugin registered its variables (run with
// exec, as it is a script of `NAME "VALUE"` lines) is the console's write.
TEST_F(ChangeCallbackTest, AConfigGivenAfterRegistrationCallsThem)
{
    const std::string config = ::testing::TempDir() + "/clock-config.cfg";
    // clock_level gets "5" twice. The second write keeps the same text and calls nothing, so three
    // lines are logged.
    std::ofstream(config) << "clock_level \"5\"\nclock_name \"x\"\nclock_level \"5\"\n";
    ASSERT_TRUE(run("exec " + config));
    EXPECT_EQ(logs, (std::vector<std::string>{"clock_level: 1 -> 5", "clock_name: none -> x", "clock_name second: x!"}));
}

// The host's handle for each call, and each call of the SDK, in the journal
// (what --trace prints).
TEST_F(ChangeCallbackTest, TheJournalShowsTheCallsAndTheCallbacksHandles)
{
    const std::size_t from = mark();
    // Two commands share one line: a delayed callable, and a write that triggers clock_level's
    // callback.
    ASSERT_TRUE(run("clock_after 1.5 a; clock_level 2"));
    // Only these three operations are kept from the journal, in order.
    const std::vector<std::string> seen = texts(only(since(from), {"ExecuteAfter", "acquire", "release"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "GameWrapper#2.ExecuteAfter(1.500000, <callable>)");
    // The callback's handle to clock_level is acquired and then released within the line.
    EXPECT_EQ(seen[1].substr(0, 19), "acquire CVarWrapper");
    EXPECT_NE(seen[1].find("\"clock_level\""), std::string::npos) << seen[1];
    EXPECT_EQ(seen[2].substr(0, 19), "release CVarWrapper");
    EXPECT_TRUE(balanced(since(from)));
    // Made at load: one on clock_level, two on clock_name.
    std::size_t added = 0;
    // The count runs over the whole journal, because the callbacks were added when the module
    // loaded, before the mark.
    for (const JournalEntry& e : sdk().journal.entries()) added += e.op == "addChangeCallback";
    EXPECT_EQ(added, 3u);
}
} // namespace
} // namespace testing
} // namespace ostrevin_host
