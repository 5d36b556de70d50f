// The scale pass without force, driven through the command and the hooks:
// which cars change, to what, with which log lines, and the handles it
// takes and releases on the way.
#include "host_fixture.h"

namespace ostrevin_host {
namespace testing {
namespace {

// One row of the table: console lines that build the match, the line that runs the pass, the
// `cars` lines expected afterwards, and only the log lines written by the trigger, since the test
// clears the logs just before it.
struct PassCase {
    const char* name;
    std::vector<std::string> setup;  // console lines
    const char* trigger;             // the line that runs the pass
    std::vector<std::string> cars;   // `cars` afterwards
    std::vector<std::string> logs;   // the plugin's lines from the trigger
};

// GoogleTest calls this to print a parameter in messages, so a failing case shows its name rather
// than its vectors of lines.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class ScalePassTest : public HostFixture, public ::testing::WithParamInterface<PassCase> {};

TEST_P(ScalePassTest, ChangesExactlyTheCarsOfSwitchedOnTeams)
{
    const PassCase& c = GetParam();
    ASSERT_TRUE(loadQuorbel());
    // When a setup line is refused, the first recorded error is printed with the failure.
    ASSERT_TRUE(runLines(c.setup)) << (errors.empty() ? "" : errors.front());
    // Logs from loading and setup are dropped so that only the trigger's lines are compared with
    // `c.logs`.
    logs.clear();
    // The journal position before the trigger, so that the balance check looks only at handles
    // taken during the pass.
    std::size_t from = mark();
    ASSERT_TRUE(run(c.trigger));
    EXPECT_EQ(logs, c.logs);
    // `out` is emptied so that it holds just the `cars` listing.
    out.clear();
    ASSERT_TRUE(run("cars"));
    EXPECT_EQ(out, c.cars);
    // Whatever the path, every handle is released and no two variable
    // handles are alive at once.
    EXPECT_TRUE(balanced(since(from), 1));
}

// The default mass 185 is what a scale whose hundredths match no table row gets; 1.0 is 100
// hundredths, outside both 90 and 110 to 500.
const char* const kMass185At1 = "QUORBEL - Set mass 185.000000 for scale 1.000000";

// Each expected mass follows the table in steps of 0.1 starting at 1.1: for example 2.0 is 200
// hundredths, k = 20, rows[9] = 111.5; 1.5 gives rows[4] = 133.75; 2.3 gives rows[12] = 100. Only
// 0.9 has its own value, 195.5. A car left alone keeps its spawn mass of 180.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalePassTest,
    ::testing::Values(
        PassCase{"OneBlueCar",
                 {"match create", "player add Ada blue", "quorbel_enabled_blue 1", "quorbel_scale_blue 2.0"},
                 "change_quorbel",
                 {"Ada blue scale=2.000000 mass=111.500000"},
                 {"QUORBEL - Set mass 111.500000 for scale 2.000000"}},
        // A switched-off team's record is skipped, wherever it stands.
        PassCase{"SwitchedOffTeamFirstIsSkipped",
                 {"match create", "player add Ada blue", "player add Bruno orange", "quorbel_enabled_orange 1",
                  "quorbel_scale_orange 1.5"},
                 "change_quorbel",
                 {"Ada blue scale=1.000000 mass=180.000000", "Bruno orange scale=1.500000 mass=133.750000"},
                 {"QUORBEL - Set mass 133.750000 for scale 1.500000"}},
        PassCase{"SwitchedOffTeamLast",
                 {"match create", "player add Bruno orange", "player add Ada blue", "quorbel_enabled_orange 1",
                  "quorbel_scale_orange 1.5"},
                 "change_quorbel",
                 {"Bruno orange scale=1.500000 mass=133.750000", "Ada blue scale=1.000000 mass=180.000000"},
                 {"QUORBEL - Set mass 133.750000 for scale 1.500000"}},
        PassCase{"RecordsOfNeitherTeamAreLeftAlone",
                 {"match create", "player add Sam spectator", "player add Ada blue", "player add Xu 7",
                  "player add Bruno orange", "quorbel_enabled_blue 1", "quorbel_enabled_orange 1",
                  "quorbel_scale_blue 3.0", "quorbel_scale_orange 0.9"},
                 "countdown",
                 {"Sam spectator scale=1.000000 mass=180.000000", "Ada blue scale=3.000000 mass=81.000000",
                  "Xu 7 scale=1.000000 mass=180.000000", "Bruno orange scale=0.900000 mass=195.500000"},
                 {"QUORBEL - Set mass 81.000000 for scale 3.000000",
                  "QUORBEL - Set mass 195.500000 for scale 0.900000"}},
        // A record without a car is skipped too.
        PassCase{"FirstRecordWithoutACar",
                 {"match create", "player add Nobody blue nocar", "player add Ada blue", "quorbel_enabled_blue 1",
                  "quorbel_scale_blue 1.4"},
                 "change_quorbel",
                 {"Nobody blue nocar", "Ada blue scale=1.400000 mass=142.750000"},
                 {"QUORBEL - Set mass 142.750000 for scale 1.400000"}},
        PassCase{"DestroyedCar",
                 {"match create", "player add Ada blue", "player add Cleo blue", "car destroy Ada",
                  "quorbel_enabled_blue 1", "quorbel_scale_blue 2.3"},
                 "change_quorbel",
                 {"Ada blue nocar", "Cleo blue scale=2.300000 mass=100.000000"},
                 {"QUORBEL - Set mass 100.000000 for scale 2.300000"}},
        PassCase{"MissingScaleVariableGivesTheDefaultScale",
                 {"match create", "player add Bruno orange", "quorbel_enabled_orange 1",
                  "cvar remove quorbel_scale_orange"},
                 "change_quorbel",
                 {"Bruno orange scale=1.000000 mass=185.000000"},
                 {kMass185At1}},
        PassCase{"MissingSwitchVariableCountsAsOff",
                 {"match create", "player add Ada blue", "quorbel_scale_blue 2", "cvar remove quorbel_enabled_blue"},
                 "change_quorbel",
                 {"Ada blue scale=1.000000 mass=180.000000"},
                 {}},
        PassCase{"ClientOfAnOnlineMatchChangesNothing",
                 {"match join", "player add Ada blue", "quorbel_enabled_blue 1", "quorbel_scale_blue 2"},
                 "countdown",
                 {"Ada blue scale=1.000000 mass=180.000000"},
                 {}},
        PassCase{"NoMatch", {"quorbel_enabled_blue 1"}, "change_quorbel", {"no match"}, {}},
        // Without force, switching a team off leaves its cars as they are.
        PassCase{"SwitchedOffLaterKeepsItsSize",
                 {"match create", "player add Ada blue", "quorbel_enabled_blue 1", "quorbel_scale_blue 2",
                  "change_quorbel", "quorbel_enabled_blue 0", "quorbel_scale_blue 3"},
                 "change_quorbel",
                 {"Ada blue scale=2.000000 mass=111.500000"},
                 {}},
        PassCase{"MovedToASwitchedOnTeam",
                 {"match create", "player add Ada orange", "quorbel_enabled_blue 1", "quorbel_scale_blue 4.5",
                  "player team Ada blue"},
                 "countdown",
                 {"Ada blue scale=4.500000 mass=56.500000"},
                 {"QUORBEL - Set mass 56.500000 for scale 4.500000"}},
        PassCase{"AnAddedCarRunsThePassOverEveryRecord",
                 {"match create", "player add Ada blue", "quorbel_enabled_blue 1", "quorbel_scale_blue 1.6"},
                 "player add Dora blue",
                 {"Ada blue scale=1.600000 mass=129.500000", "Dora blue scale=1.600000 mass=129.500000"},
                 {"QUORBEL - Set mass 129.500000 for scale 1.600000",
                  "QUORBEL - Set mass 129.500000 for scale 1.600000"}},
        PassCase{"ARespawnedCarIsScaledAgain",
                 {"match create", "player add Ada blue", "quorbel_enabled_blue 1", "quorbel_scale_blue 5"},
                 "car spawn Ada",
                 {"Ada blue scale=5.000000 mass=51.500000"},
                 {"QUORBEL - Set mass 51.500000 for scale 5.000000"}}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return info.param.name; });

// Tests that read the journal step by step rather than only checking that it is balanced.
class ScalePassWalkTest : public HostFixture {};

// With one record, the exact order of SDK calls shows where each handle is taken and where it is
// released.
TEST_F(ScalePassWalkTest, OneRecordTakesAndReleasesItsHandlesInOrder)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "quorbel_enabled_blue 1", "quorbel_scale_blue 2"}));
    // Only entries after this mark are turned into steps.
    std::size_t from = mark();
    ASSERT_TRUE(run("change_quorbel"));
    std::vector<std::string> steps;
    // Acquire and release entries become their op plus the handle kind, so the expected list can
    // tell the handles apart; every other entry is kept as its op name.
    for (const JournalEntry& e : since(from))
        steps.push_back(e.op == "acquire" || e.op == "release" ? e.op + " " + kindName(e.kind) : e.op);
    // The server and list handles enclose the whole walk. The player and car handles enclose the
    // work on one record, and each variable handle is released before the next one is taken. Count
    // is read before the record and once more after it; that second read ends the walk, because
    // the list holds one record.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "GetGameEventAsServer", "acquire ServerWrapper", "operator bool",
                         "GetPRIs", "acquire ArrayWrapper<PriWrapper>",
                         "Count", "Get", "acquire PriWrapper", "GetTeamNum2",
                         "getCvar", "acquire CVarWrapper", "operator bool", "getBoolValue", "release CVarWrapper",
                         "GetCar", "acquire CarWrapper", "operator bool",
                         "getCvar", "acquire CVarWrapper", "operator bool", "getFloatValue", "release CVarWrapper",
                         "SetCarScale", "log", "SetMass",
                         "release CarWrapper", "release PriWrapper",
                         "Count", "release ArrayWrapper<PriWrapper>", "release ServerWrapper",
                     }));
}

// In a joined match the server lookup finds no event, so the walk must stop before any list is
// taken.
TEST_F(ScalePassWalkTest, WithoutAServerEventNoListIsTaken)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match join", "player add Ada blue", "quorbel_enabled_blue 1"}));
    std::size_t from = mark();
    ASSERT_TRUE(run("change_quorbel"));
    // Of the four list-walk calls, just one entry is journalled.
    EXPECT_EQ(texts(only(since(from), {"GetGameEventAsServer", "GetPRIs", "Count", "Get"})).size(), 1u);
    // Here the balance check has no limit on how many variable handles are alive at once.
    EXPECT_TRUE(balanced(since(from)));
}

// The list changes while the pass runs: the count read before each record
// bounds the walk from there on.
TEST_F(ScalePassWalkTest, AListThatShrinksOrGrowsBetweenRecordsBoundsTheWalk)
{
    ASSERT_TRUE(loadQuorbel());
    ASSERT_TRUE(runLines({"match create", "player add Ada blue", "player add Bruno blue", "player add Cleo blue",
                     "quorbel_enabled_blue 1", "quorbel_scale_blue 2"}));
    // After the first car is done, Ada leaves (everyone moves up one place,
    // so index 1 is now Cleo) and Late joins at the end.
    bool changed = false;
    // The observer sees every journal entry. The first release of a car handle comes once Ada's
    // car is done, so the list changes between the first and second records.
    sdk().journal.observer = [&](const JournalEntry& e) {
        // `changed` makes the change happen once; without it the releases for Cleo's and Late's
        // cars would remove and add players again.
        if (changed || e.op != "release" || e.kind != HandleKind::Car) return;
        changed = true;
        // Removing Ada moves Bruno to index 0 and Cleo to index 1, while the walk moves on to
        // index 1.
        Match& m = sdk().match;
        m.removePlayer("Ada");
        // Late gets a car, so the pass can scale it once the walk reaches index 2.
        m.spawnCar(*m.addPlayer("Late", TEAM_BLUE));
    };
    logs.clear();
    ASSERT_TRUE(run("change_quorbel"));
    // The observer captures locals by reference, so it is cleared before `cars` and the fixture's
    // teardown write further journal entries.
    sdk().journal.observer = nullptr;
    // Ada at index 0 before the change, then Cleo at index 1, then Late at index 2, reached
    // because the count is read again before each record.
    EXPECT_EQ(logs.size(), 3u) << "Ada, Cleo and Late";
    out.clear();
    ASSERT_TRUE(run("cars"));
    // Bruno keeps 180: he moved to index 0 after the walk had passed it. Ada's car was scaled but
    // she is no longer listed.
    EXPECT_EQ(out, (std::vector<std::string>{"Bruno blue scale=1.000000 mass=180.000000",
                                             "Cleo blue scale=2.000000 mass=111.500000",
                                             "Late blue scale=2.000000 mass=111.500000"}));
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
