// The match's records found by id, by car and by name, as records and cars
// come and go.
#include "match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrevin_host {
namespace {

// Each test gets its own fixture, so the 1000 records and their cars are rebuilt before every test
// and nothing carries over between tests.
class MatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The match is started before any record is added, because addPlayer on an ended match
        // gives nullptr, as EndingTheMatchForgetsEveryRecord checks.
        match.start(MatchMode::Server);
        for (int i = 0; i < 1000; ++i) {
            // Names run from p0 to p999 in the order they are added. Odd numbers go orange and
            // even ones blue, so p7 and p999 start orange while p0 and p500 start blue.
            PlayerRecord* r = match.addPlayer("p" + std::to_string(i), i % 2 ? TEAM_ORANGE : TEAM_BLUE);
            ASSERT_NE(r, nullptr);
            // Every third record gets no car. p0, p3 and p999 have none, while p1, p2, p4 and p500
            // have one, and later tests rely on this.
            if (i % 3 != 0) match.spawnCar(*r);
        }
    }

    // Every record is found by its id, its car and its name, and is the
    // record at its place in the list.
    void expectAllFound()
    {
        for (const PlayerRecord& r : match.records()) {
            // The checks compare addresses, not values, so the lookups must return pointers into
            // records() itself.
            EXPECT_EQ(match.findById(r.id), &r) << r.name;
            EXPECT_EQ(match.findByName(r.name), &r) << r.name;
            // A record without a car has nothing to be found by car, so only its id and name are
            // checked.
            if (r.car) {
                EXPECT_EQ(match.findByCar(r.car->id), &r) << r.name;
            }
        }
    }

    // Each side's list holds exactly the positions of its records, in order.
    void expectSidesTrue()
    {
        // There is one list per side, indexed by the Side value, so each Side must convert to 0, 1
        // or 2.
        std::vector<std::uint32_t> expected[3];
        for (std::size_t i = 0; i < match.records().size(); ++i)
            expected[std::size_t(sideOf(match.records()[i].team))].push_back(std::uint32_t(i));
        for (Side side : {Side::Blue, Side::Orange, Side::Neither})
            EXPECT_EQ(match.positionsOn(side), expected[std::size_t(side)]) << "side " << int(side);
    }

    Match match;
};

TEST_F(MatchTest, EachSideListsItsRecordsAsTheyComeGoAndChangeTeam)
{
    // Each row: a step on the match; after each, every side's list is checked.
    struct Step {
        const char* what;
        const char* name;
        int team;  // for "team" and "add"
    };
    // The order matters. p999 and p500 change team before p999 is removed, late joins as a
    // spectator and then moves to blue, and p0 is removed last, which shifts every position after
    // it.
    const Step steps[] = {
        {"team", "p999", TEAM_SPECTATOR}, {"team", "p0", TEAM_ORANGE}, {"team", "p500", 7},
        {"team", "p500", TEAM_SPECTATOR}, {"team", "p1", TEAM_ORANGE},  {"team", "p3", TEAM_BLUE},
        {"remove", "p2", 0},              {"remove", "p999", 0},         {"add", "late", TEAM_SPECTATOR},
        {"team", "late", TEAM_BLUE},      {"remove", "p0", 0},
    };
    expectSidesTrue();
    for (const Step& step : steps) {
        const std::string what = step.what;
        if (what == "team") {
            PlayerRecord* r = match.findByName(step.name);
            ASSERT_NE(r, nullptr) << step.name;
            match.setTeam(*r, std::uint8_t(step.team));
            // The record keeps the team number as given, 7 included.
            EXPECT_EQ(r->team, step.team);
        } else if (what == "remove") {
            ASSERT_TRUE(match.removePlayer(step.name)) << step.name;
        } else {
            ASSERT_NE(match.addPlayer(step.name, std::uint8_t(step.team)), nullptr);
        }
        expectSidesTrue();
        // HasFailure stays true once any check in this test has failed, so the loop stops at the
        // first step that broke a list and names that step.
        if (::testing::Test::HasFailure()) FAIL() << "after " << what << " " << step.name;
    }
    match.end();
    for (Side side : {Side::Blue, Side::Orange, Side::Neither}) EXPECT_TRUE(match.positionsOn(side).empty());
}

TEST_F(MatchTest, FindsEveryRecordByIdCarAndName)
{
    expectAllFound();
    EXPECT_EQ(match.findByName("nobody"), nullptr);
    EXPECT_EQ(match.findById(0), nullptr);
    EXPECT_EQ(match.findByCar(0), nullptr);
    // A record's id is no car's, and a car's id is no record's.
    const PlayerRecord& withCar = match.records()[1];
    EXPECT_EQ(match.findByCar(withCar.id), nullptr);
    EXPECT_EQ(match.findById(withCar.car->id), nullptr);
}

TEST_F(MatchTest, RemovingARecordKeepsTheOthersFound)
{
    // p500 has a car because 500 is not a multiple of 3. Both ids are read before the removal,
    // since findByName finds nothing afterwards.
    const std::uint64_t car = match.findByName("p500")->car->id;
    const std::uint64_t id = match.findByName("p500")->id;
    ASSERT_TRUE(match.removePlayer("p500"));
    // A second removal by the same name finds nothing and returns false.
    EXPECT_FALSE(match.removePlayer("p500"));
    EXPECT_EQ(match.findByName("p500"), nullptr);
    EXPECT_EQ(match.findById(id), nullptr);
    EXPECT_EQ(match.findByCar(car), nullptr);
    EXPECT_EQ(match.records().size(), 999u);
    // Removing the first and last records as well moves the remaining records to new places, and
    // expectAllFound then checks them there.
    ASSERT_TRUE(match.removePlayer("p0"));
    ASSERT_TRUE(match.removePlayer("p999"));
    expectAllFound();
}

TEST_F(MatchTest, ACarReplacedOrTakenAwayIsNoLongerFound)
{
    PlayerRecord* r = match.findByName("p2");
    const std::uint64_t old = r->car->id;
    // Spawning on a record that already has a car replaces it. The returned car has a new id, and
    // the old id finds nothing.
    const std::uint64_t fresh = match.spawnCar(*r).id;
    EXPECT_EQ(match.findByCar(old), nullptr);
    EXPECT_EQ(match.findByCar(fresh), r);
    EXPECT_TRUE(match.destroyCar(*r));
    EXPECT_FALSE(match.destroyCar(*r));
    EXPECT_EQ(match.findByCar(fresh), nullptr);
    // Taken away through the record itself, as a caller may.
    PlayerRecord* q = match.findByName("p4");
    const std::uint64_t qCar = q->car->id;
    // The car is dropped without the match being told, yet findByCar must no longer return q.
    q->car.reset();
    EXPECT_EQ(match.findByCar(qCar), nullptr);
    expectAllFound();
}

TEST_F(MatchTest, TheFirstOfTwoRecordsWithOneNameIsFoundThenTheSecond)
{
    // A second record named p7 is accepted. The first p7 is orange because 7 is odd.
    PlayerRecord* second = match.addPlayer("p7", TEAM_SPECTATOR);
    const std::uint64_t secondId = second->id;
    EXPECT_EQ(match.findByName("p7")->team, TEAM_ORANGE);
    // removePlayer takes the first record with that name, so the spectator p7 is the one left.
    ASSERT_TRUE(match.removePlayer("p7"));
    ASSERT_NE(match.findByName("p7"), nullptr);
    EXPECT_EQ(match.findByName("p7")->id, secondId);
}

TEST_F(MatchTest, EndingTheMatchForgetsEveryRecord)
{
    const std::uint64_t id = match.records()[5].id;
    match.end();
    EXPECT_EQ(match.findByName("p5"), nullptr);
    EXPECT_EQ(match.findById(id), nullptr);
    EXPECT_EQ(match.addPlayer("late", TEAM_BLUE), nullptr);
    // Once started again, the match begins with no records, so the new p5 is at position 0.
    match.start(MatchMode::Client);
    ASSERT_NE(match.addPlayer("p5", TEAM_BLUE), nullptr);
    EXPECT_EQ(match.findByName("p5"), &match.records()[0]);
}

} // namespace
} // namespace ostrevin_host
