// The console's commands: their errors, which change nothing.
#include "clock_fixture.h"
#include "game_commands.h"
#include "host_fixture.h"
#include "quorbel_version.h"

#include <fstream>

namespace ostrevin_host {
namespace testing {
namespace {

// A line the console must refuse, and the text its last reported error must have.
struct Refusal {
    const char* line;
    const char* error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.line; }

class RefusalTest : public HostFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, FailsWithAClearMessageAndChangesNothing)
{
    // Every refusal runs against the same state: Quorbel loaded, and a match with Ada (blue, with
    // a car) and Bo (orange, nocar). This is why "car destroy Bo" fails with "has no car".
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "player add Bo orange nocar"}));
    out.clear();
    // "cars; cvar list" prints every car and every variable. This output, taken before the line,
    // is what the line must leave unchanged.
    ASSERT_TRUE(run("cars; cvar list"));
    const std::vector<std::string> before = out;
    // Logs are cleared after the setup, so any log that shows up can only come from the refused
    // line.
    logs.clear();

    EXPECT_FALSE(run(GetParam().line));
    ASSERT_FALSE(errors.empty());
    // Only the last error is compared, so a line that reports more than one still passes when its
    // final message matches.
    EXPECT_EQ(errors.back(), GetParam().error);
    out.clear();
    ASSERT_TRUE(run("cars; cvar list"));
    // The state is checked only through what `cars` and `cvar list` print. A change that neither
    // prints would go unseen here.
    EXPECT_EQ(out, before) << "a failed line changed the match or a variable";
    EXPECT_TRUE(logs.empty());
}

// Team checks cover both ends of 0 to 255 (256 and -1), a word (purple) and a number with trailing
// text (3x). A bad value for a variable names the variable's range and its current value ("1.0").
// The `plugin`, `cvar` and `match` cases each show that a wrong word count or an unknown
// subcommand gets the usage line.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusalTest,
    ::testing::Values(
        Refusal{"nonsense", "unknown command or variable 'nonsense'; 'help' lists the commands"},
        Refusal{"player add Ada orange", "there is a player named 'Ada' already"},
        Refusal{"player add Cy purple", "bad team 'purple': use blue, orange, spectator or a number from 0 to 255"},
        Refusal{"player add Cy 256", "bad team '256': use blue, orange, spectator or a number from 0 to 255"},
        Refusal{"player add Cy -1", "bad team '-1': use blue, orange, spectator or a number from 0 to 255"},
        Refusal{"player add Cy blue car", "usage: player add NAME TEAM [nocar], player remove NAME, player team NAME TEAM"},
        Refusal{"player remove Zed", "no player named 'Zed'"},
        Refusal{"player team Zed blue", "no player named 'Zed'"},
        Refusal{"player team Ada 3x", "bad team '3x': use blue, orange, spectator or a number from 0 to 255"},
        Refusal{"car spawn Zed", "no player named 'Zed'"},
        Refusal{"car destroy Bo", "'Bo' has no car"},
        Refusal{"quorbel_scale_blue wide", "'wide' is not a number; quorbel_scale_blue takes a number from 0.1 to 5, "
                                           "and stays \"1.0\""},
        Refusal{"plugin unload Nothing", "no plugin named Nothing is loaded"},
        Refusal{"plugin frobnicate", "usage: plugin load NAME|PATH, plugin unload NAME, plugin list"},
        Refusal{"plugin load", "usage: plugin load NAME|PATH, plugin unload NAME, plugin list"},
        Refusal{"plugin list Quorbel", "usage: plugin load NAME|PATH, plugin unload NAME, plugin list"},
        Refusal{"cvar remove", "usage: cvar list, cvar remove NAME"},
        Refusal{"cvar remove quorbel_scale_blue quorbel_scale_orange", "usage: cvar list, cvar remove NAME"},
        Refusal{"cvar", "usage: cvar list, cvar remove NAME"},
        Refusal{"exec /nonexistent/file.cfg", "cannot read /nonexistent/file.cfg: No such file or directory"},
        Refusal{"echo \"open", "a double quote is not closed: echo \"open"},
        Refusal{"match start", "usage: match create, match join, match end"}));

class ConsoleTest : public HostFixture {};

TEST_F(ConsoleTest, TeamsPrintByNameOrNumber)
{
    // Team numbers 0, 1 and 255 are added; 17 is added without a car; E starts as a spectator and
    // is then moved to team 2 by number.
    ASSERT_TRUE(runLines({"match create", "player add A 0", "player add B 1", "player add C 255", "player add D 17 nocar",
                     "player add E spectator"}));
    ASSERT_TRUE(run("player team E 2"));
    out.clear();
    ASSERT_TRUE(run("cars"));
    // Teams 0, 1 and 255 print as blue, orange and spectator, and any other number prints as
    // itself (D 17, E 2). A nocar player prints "nocar" in place of scale and mass. A new car
    // starts at scale 1 and mass 180.
    EXPECT_EQ(out, (std::vector<std::string>{
                       "A blue scale=1.000000 mass=180.000000", "B orange scale=1.000000 mass=180.000000",
                       "C spectator scale=1.000000 mass=180.000000", "D 17 nocar",
                       "E 2 scale=1.000000 mass=180.000000"}));
}

TEST_F(ConsoleTest, PlayersNeedAMatchAndEndingItClearsThem)
{
    // Without a match, `player add` fails with a hint, and so does `countdown`.
    EXPECT_FALSE(run("player add A blue"));
    EXPECT_EQ(errors.back(), "there is no match; start one with 'match create' or 'match join'");
    EXPECT_FALSE(run("countdown"));
    ASSERT_TRUE(runLines({"match create", "player add A blue", "match end"}));
    out.clear();
    ASSERT_TRUE(run("cars"));
    // After `match end`, `cars` prints "no match" rather than an empty roster, so ending the match
    // also dropped Ada.
    EXPECT_EQ(out, (std::vector<std::string>{"no match"}));
}

TEST_F(ConsoleTest, ALineGoesOnAfterAFailedCommand)
{
    // The line fails as a whole, but the semicolons split it into three commands, and the failed
    // middle one does not stop "two" from printing.
    EXPECT_FALSE(run("echo one; nonsense; echo two"));
    EXPECT_EQ(out, (std::vector<std::string>{"one", "two"}));
}

// A value out of a variable's range is clamped: the line succeeds, and
// what happened is a note, not an error.
TEST_F(ConsoleTest, AClampedValueIsANoteAndNoError)
{
    ASSERT_TRUE(loadQuorbel());
    std::vector<std::string> notes;
    // Notes go to this callback, apart from errors, so the test can check that the clamp produced
    // a note and no error.
    console->note = [&notes](const std::string& message) { notes.push_back(message); };
    EXPECT_TRUE(run("quorbel_scale_blue 7"));
    EXPECT_TRUE(errors.empty());
    // The upper end is 5 (as the refusal message for this variable says), so 7 is set to 5.
    EXPECT_EQ(notes, (std::vector<std::string>{"7 is out of the range of quorbel_scale_blue; set to 5"}));
}

// The window's log shows a script's lines through this hook: every line
// that runs, trimmed, with its depth; an exec'd file's one deeper; never a
// comment, a blank line, or a line outside a script.
TEST_F(ConsoleTest, EachScriptLineIsReportedWithItsDepthAsItStarts)
{
    const std::string folder = ::testing::TempDir();
    const std::string inner = folder + "/inner-lines.cfg", outer = folder + "/outer-lines.cfg";
    {
        std::ofstream(inner) << "echo in\n";
        std::ofstream(outer) << "  echo one  \n// a comment\n\nexec " << inner << "\necho two\n";
    }
    std::vector<std::string> seen;
    // Each entry records how many lines were output when the hook fired. This shows the hook fires
    // before its line runs: "echo one" is seen with only "before" output (1 out).
    console->scriptLine = [&](const std::string& line, std::size_t depth) {
        seen.push_back(std::to_string(depth) + " " + line + " (" + std::to_string(out.size()) + " out)");
    };
    ASSERT_TRUE(run("echo before"));
    // The top-level `exec outer` line and `echo before` are outside any script and are not
    // reported. Reporting starts at depth 1 for the lines of outer.
    ASSERT_TRUE(run("exec " + outer));
    // "  echo one  " is reported trimmed. The comment and the blank line are missing. The exec'd
    // file's line is reported at depth 2 and comes between the exec line and "echo two".
    EXPECT_EQ(seen, (std::vector<std::string>{"1 echo one (1 out)", "1 exec " + inner + " (2 out)",
                                              "2 echo in (2 out)", "1 echo two (3 out)"}));
    EXPECT_EQ(out, (std::vector<std::string>{"before", "one", "in", "two"}));
}

TEST_F(ConsoleTest, CommentsAndBlankLinesAreSkipped)
{
    // Everything after // is skipped, the semicolon included, so "more nonsense" never runs as a
    // command.
    EXPECT_TRUE(run("// nonsense; more nonsense"));
    EXPECT_TRUE(run("   // indented"));
    // An empty line counts as success and prints nothing.
    EXPECT_TRUE(run(""));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConsoleTest, PluginListShowsNameVersionAndTitle)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(run("plugin list"));
    // Each entry prints the name, the version and the title in double quotes, separated by single
    // spaces.
    EXPECT_EQ(out, (std::vector<std::string>{
                       "Quorbel " QUORBEL_VERSION_TEXT " \"This plugins lets you change the scale of all the cars in the lobby\""}));
}

TEST_F(ConsoleTest, ResolvesPluginNamesInTheFolderInAnyCase)
{
    // The folder is QUORBEL_MODULE up to its last '/', which is where the plugin names are looked
    // up.
    const std::string folder = std::string(QUORBEL_MODULE).substr(0, std::string(QUORBEL_MODULE).rfind('/'));
    // A bare name and a name with the module suffix, in any letter case, all resolve to the same
    // module path.
    for (const char* name : {"Quorbel", "quorbel", "Quorbel.so", "QUORBEL.SO"})
        EXPECT_EQ(PluginManager::resolve(folder, name), QUORBEL_MODULE) << name;
    // A path given with its folder comes back as it was given, even when nothing exists there.
    EXPECT_EQ(PluginManager::resolve(folder, "/some/where/X.so"), "/some/where/X.so");
}

// `event list` and `help events` print the same lines: every event the game
// fires by itself, each followed by when it fires.
TEST_F(ConsoleTest, EventListAndHelpEventsNameEveryGameEvent)
{
    ASSERT_TRUE(run("event list"));
    const std::vector<std::string> listed = out;
    out.clear();
    ASSERT_TRUE(run("help events"));
    EXPECT_EQ(out, listed);
    // The header, then two lines per event: the name indented by two spaces and its "when" text by
    // six.
    std::vector<std::string> expected{"The events the game fires by itself (`event NAME` fires any name):"};
    for (const GameEvent& e : gameEvents()) {
        expected.push_back("  " + std::string(e.name));
        expected.push_back("      " + std::string(e.when));
    }
    EXPECT_EQ(listed, expected);
    // Requiring at least two events keeps the comparison from passing with the header alone.
    EXPECT_GE(gameEvents().size(), 2u);
}

struct HookCase {
    const char* event;
    // An empty note means no note is expected at all. The note is checked with the plugin's name
    // and ": " in front of it.
    const char* note;  ///< what the console notes when the hook is made ("" for nothing)
};

class HookNoteTest : public HostFixture, public ::testing::WithParamInterface<HookCase> {};

// A hook on an event that the game never fires by itself is made, with a
// note naming the nearest game event; `event NAME` still fires it.
TEST_P(HookNoteTest, AHookOnAnEventTheGameNeverFiresIsNoted)
{
    const HookCase& c = GetParam();
    std::vector<std::string> notes;
    console->note = [&notes](const std::string& message) { notes.push_back(message); };
    // The module is loaded by its quoted full path, not by name.
    ASSERT_TRUE(run("plugin load \"" HOOKNAMES_MODULE "\""));
    ASSERT_TRUE(run(std::string("hook_event \"") + c.event + "\""));
    std::vector<std::string> expected;
    if (*c.note) expected.push_back(std::string("HookNames: ") + c.note);
    EXPECT_EQ(notes, expected);
    EXPECT_TRUE(errors.empty());
    // Whether or not a note was given, `event NAME` fires the hook, and the plugin then logs
    // "fired: " followed by the event.
    ASSERT_TRUE(run(std::string("event \"") + c.event + "\""));
    EXPECT_EQ(logs, (std::vector<std::string>{std::string("fired: ") + c.event}));
}

// Names that are exact get no note. A name one letter short, or the right name in other letter
// case, gets the nearest game event as a suggestion, so the match between names is case-sensitive.
// A name near no game event gets the `event list` hint instead.
INSTANTIATE_TEST_SUITE_P(
    Events, HookNoteTest,
    ::testing::Values(
        HookCase{"Function TAGame.GameEvent_TA.AddCar", ""},
        HookCase{"Function GameEvent_TA.Countdown.BeginState", ""},
        HookCase{"Function GameEvent_TA.Countdown.BeginStat",
                 "a hook on 'Function GameEvent_TA.Countdown.BeginStat', which this host fires only by `event NAME`; "
                 "did you mean 'Function GameEvent_TA.Countdown.BeginState'?"},
        HookCase{"function tagame.gameevent_ta.addcar",
                 "a hook on 'function tagame.gameevent_ta.addcar', which this host fires only by `event NAME`; "
                 "did you mean 'Function TAGame.GameEvent_TA.AddCar'?"},
        HookCase{"Function TAGame.Ball_TA.OnHitGoal",
                 "a hook on 'Function TAGame.Ball_TA.OnHitGoal', which this host fires only by `event NAME`; "
                 "`event list` lists the events it fires by itself"}));


// The game clock: timers run at the first step that reaches their time, by
// time and then by order of setting, after the Execute queue of the step;
// `wait` and each headless frame are its steps.
class ClockTest : public ClockFixture, public ::testing::WithParamInterface<ClockCase> {};

// runCase checks the lines, the logs and the errors together. A line must fail exactly when it
// adds an error.
TEST_P(ClockTest, TimersRunAsTheClockReachesThem) { runCase(GetParam()); }

// One message for every place `wait` is refused: a plugin's command, a timer, a queued callable, a
// hook and the panel.
const char* const kWaitRefused =
    "wait cannot run inside a frame or a plugin's code (its command, hook, callable, timer, change callback or panel); "
    "the game clock steps only at the console's own lines";

// Each headless frame is 1000/60 ms. So 59 frames give 983 ms and the 60th gives 1000 ms, and
// after `wait 0.1` (100 ms), 5 frames give 183 ms and one more gives 200 ms. A timer set for 0 s
// from a timer runs one step later: 17 ms, then 33 ms within `wait 0.05`. Ordering is by time,
// then by order of setting, so a and a2 (1 s) run before b (2 s). A timer that throws reports an
// error and the others still run. The lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Timers, ClockTest,
    ::testing::Values(
        ClockCase{"by_time_then_by_setting",
                  {"clock_after 2 b; clock_after 1 a; clock_after 1 a2", "wait 3"},
                  {"a at 1000 ms", "a2 at 1000 ms", "b at 2000 ms"}, {}},
        ClockCase{"not_before_its_time", {"clock_after 1 a", "wait 0.99", "clock_now", "wait 0.01"},
                  {"now 990 ms", "a at 1000 ms"}, {}},
        ClockCase{"re_arming_every_second_runs_ten_times_in_wait_10",
                  {"clock_every 1 t", "wait 10"},
                  {"t 1 at 1000 ms", "t 2 at 2000 ms", "t 3 at 3000 ms", "t 4 at 4000 ms", "t 5 at 5000 ms",
                   "t 6 at 6000 ms", "t 7 at 7000 ms", "t 8 at 8000 ms", "t 9 at 9000 ms", "t 10 at 10000 ms"},
                  {}},
        ClockCase{"zero_seconds_from_a_timer_waits_for_the_next_step",
                  {"clock_zero z", "wait 0", "clock_now", "wait 0", "wait 0.05"},
                  {"z outer at 0 ms", "now 0 ms", "z inner at 0 ms"}, {}},
        ClockCase{"zero_seconds_from_a_timer_in_a_long_wait",
                  {"clock_zero z", "wait 0.05"}, {"z outer at 17 ms", "z inner at 33 ms"}, {}},
        ClockCase{"a_command_s_timer_waits_for_a_step", {"clock_after 0 a", "echo x", "wait 0"}, {"a at 0 ms"}, {}},
        ClockCase{"the_queue_of_a_step_runs_before_its_timers",
                  {"clock_later 0.5 \"clock_both x\"", "wait 0.52"},
                  {"x queued at 517 ms", "x timer at 517 ms"}, {}},
        ClockCase{"below_zero_or_no_number_counts_as_zero",
                  {"clock_after -5 negative; clock_after nan nan", "wait 0"},
                  {"negative at 0 ms", "nan at 0 ms"}, {}},
        ClockCase{"infinite_never_falls_due", {"clock_after inf never; clock_after 1e30 later", "wait 60"}, {}, {}},
        ClockCase{"a_tenth_of_a_second_falls_due_at_wait_0_1",
                  {"clock_after 0.1 a", "wait 0.1", "clock_after 0.1 b", "ui frame 5", "clock_now", "ui frame"},
                  {"a at 100 ms", "now 183 ms", "b at 200 ms"}, {}},
        // The frames the host draws to find a widget are no game time: a
        // search of hundreds of frames fires no timer; the gesture's own
        // frames (the mouse onto it, press, release, the mouse away) are a
        // sixtieth each.
        ClockCase{"looking_for_a_widget_is_no_time",
                  {"ui open Clock", "clock_after 0.01 a", "ui where Nowhere", "ui click Nowhere", "ui where Level",
                   "clock_now", "ui click Level", "clock_now"},
                  {"now 0 ms", "a at 17 ms", "clock_level: 1 -> 5", "now 67 ms"},
                  {"ui where: the window 'Clock' has no widget labelled 'Nowhere'",
                   "ui click: the window 'Clock' has no widget labelled 'Nowhere'"}},
        // Nor are they steps: a timer that sets itself again for 0 s runs
        // once a step, and looking runs it not at all.
        ClockCase{"looking_for_a_widget_runs_no_timer",
                  {"ui open Clock", "clock_every 0 z", "ui where Level", "ui where Nowhere", "clock_now"},
                  {"now 0 ms"}, {"ui where: the window 'Clock' has no widget labelled 'Nowhere'"}},
        ClockCase{"each_headless_frame_is_a_sixtieth_of_a_second",
                  {"clock_after 1 a", "ui frame 59", "clock_now", "ui frame"}, {"now 983 ms", "a at 1000 ms"}, {}},
        ClockCase{"a_throw_is_reported_and_the_others_run",
                  {"clock_after 1 throw; clock_after 1 after", "wait 2"},
                  {"after at 1000 ms"}, {"timer callable threw: the timer gave up"}},
        ClockCase{"unloaded_with_timers_pending_none_runs",
                  {"clock_after 1 a; clock_every 0.5 e; clock_after inf never", "plugin unload Clock", "wait 2"},
                  {}, {}},
        ClockCase{"what_its_destructor_hands_over_is_dropped_with_it",
                  {"clock_teardown", "plugin unload Clock", "wait 2", "clock_level 3", "ui frame"}, {}, {}},
        // (and the host runs no more lines: clock_now does not run)
        ClockCase{"quit_stops_a_long_wait_between_steps",
                  {"clock_every 1 t; clock_later 3 quit", "wait 100", "clock_now"},
                  {"t 1 at 1000 ms", "t 2 at 2000 ms", "t 3 at 3000 ms"}, {}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// `wait` is the console's: a number of seconds from 0 up, and never from
// inside a frame or a plugin's code; a refused wait moves nothing.
INSTANTIATE_TEST_SUITE_P(
    WaitRefusals, ClockTest,
    ::testing::Values(
        ClockCase{"below_zero", {"wait -1", "clock_now"}, {"now 0 ms"},
                  {"wait: -1 is below 0; the game clock runs only forward"}},
        ClockCase{"above_a_day", {"wait 1e9", "wait 86400.5", "clock_now"}, {"now 0 ms"},
                  {"wait: 1e9 is above a day (86400 seconds); wait takes at most that at once",
                   "wait: 86400.5 is above a day (86400 seconds); wait takes at most that at once"}},
        ClockCase{"no_number", {"wait soon", "clock_now"}, {"now 0 ms"},
                  {"wait: 'soon' is not a number of seconds; wait takes 0 or more"}},
        ClockCase{"a_decimal_comma", {"wait 1,5"}, {},
                  {"wait: '1,5' is not a number of seconds (the decimal separator is a point: 1.5); wait takes 0 or "
                   "more"}},
        ClockCase{"infinity", {"wait inf"}, {},
                  {"wait: 'inf' is not a number of seconds (infinity and nan are no values here); wait takes 0 or "
                   "more"}},
        ClockCase{"no_or_two_words", {"wait", "wait 1 2"}, {}, {"usage: wait SECONDS", "usage: wait SECONDS"}},
        ClockCase{"from_a_plugin_s_command", {"clock_after 1 a", "clock_run \"wait 1\"", "clock_now"}, {"now 0 ms"},
                  {kWaitRefused}},
        ClockCase{"from_a_timer", {"clock_later 0 \"wait 1\"", "wait 0", "clock_now"}, {"now 0 ms"}, {kWaitRefused}},
        ClockCase{"from_a_queued_callable", {"clock_queue \"wait 1\"", "clock_now"}, {"now 0 ms"}, {kWaitRefused}},
        ClockCase{"from_a_hook", {"clock_line \"wait 1\"", "match create", "countdown", "clock_now"}, {"now 0 ms"},
                  {kWaitRefused}},
        ClockCase{"from_the_panel", {"clock_line \"wait 1\"", "ui open Clock", "ui click \"Run line\""}, {},
                  {kWaitRefused}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// What a plugin set on the clock goes with it: nothing of it is left to run.
TEST_F(ClockFixture, UnloadDropsTimersAndChangeCallbacks)
{
    // The owner is read before the unload, so the counts can be taken per plugin.
    const OwnerId owner = clock->owner;
    ASSERT_TRUE(run("clock_after 1 a; clock_after inf never; clock_every 0.5 e"));
    // The three timers include the one set to infinity, which never falls due but still counts.
    EXPECT_EQ(sdk().timers.count(owner), 3u);
    EXPECT_EQ(sdk().changeCallbacks.count(owner), 3u);
    ASSERT_TRUE(run("plugin unload Clock"));
    // The counts are checked over all owners, not just this one, so nothing is left behind by any
    // plugin.
    EXPECT_EQ(sdk().timers.size(), 0u);
    EXPECT_EQ(sdk().changeCallbacks.count(), 0u);
    logs.clear();
    // Time moving past each timer's due time, and a change to clock_level, are what would run a
    // leftover timer or change callback.
    ASSERT_TRUE(runLines({"wait 2", "clock_level 4"}));
    // When logs is not empty, its first line is shown with the failure.
    EXPECT_TRUE(logs.empty()) << logs.front();
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
