// The shrinker: the shortest sequence it finds still fails as the whole one
// did, within the tries it is given.
#include "shrink.h"

#include "checks/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace testing {
namespace {

std::vector<int> upTo(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

bool has(const std::vector<int>& v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

TEST(ShrinkTest, KeepsOnlyTheItemsThatTheFailureNeeds)
{
    int tries = 0;
    const std::vector<int> shortest = shrinkFailing(upTo(100), [&](const std::vector<int>& c) {
        ++tries;
        return has(c, 17) && has(c, 71);
    });
    EXPECT_EQ(shortest, (std::vector<int>{17, 71}));
    EXPECT_GT(tries, 0);
}

TEST(ShrinkTest, KeepsTheOrderOfTheItems)
{
    // Fails when "load" comes before "frame".
    const std::vector<std::string> steps = {"a", "load", "b", "c", "frame", "d", "frame"};
    const std::vector<std::string> shortest = shrinkFailing(steps, [](const std::vector<std::string>& c) {
        const auto load = std::find(c.begin(), c.end(), "load");
        return load != c.end() && std::find(load, c.end(), "frame") != c.end();
    });
    EXPECT_EQ(shortest, (std::vector<std::string>{"load", "frame"}));
}

TEST(ShrinkTest, TriesTheEmptySequenceLast)
{
    EXPECT_TRUE(shrinkFailing(upTo(9), [](const std::vector<int>&) { return true; }).empty());
    EXPECT_EQ(shrinkFailing(upTo(9), [](const std::vector<int>& c) { return !c.empty(); }).size(), 1u);
}

TEST(ShrinkTest, StopsAfterItsTries)
{
    for (int most : {0, 1, 3, 10}) {
        int tries = 0;
        const std::vector<int> shortest = shrinkFailing(
            upTo(64),
            [&](const std::vector<int>& c) {
                ++tries;
                return has(c, 5) && has(c, 60);
            },
            most);
        EXPECT_EQ(tries, most);
        EXPECT_TRUE(has(shortest, 5) && has(shortest, 60)) << "a shorter sequence that still fails";
    }
}

TEST(ShrinkTest, AnIndexOfTheFailureCutsWhatComesAfterIt)
{
    // Fails at the first 7 that comes after a 3; everything after it is
    // cut off with each try that fails.
    int longest = 0;
    const std::vector<int> items = {1, 3, 5, 7, 7, 8, 9, 3, 7, 2};
    const std::vector<int> shortest = shrinkFailing(items, [&](const std::vector<int>& c) -> long {
        longest = std::max(longest, static_cast<int>(c.size()));
        bool three = false;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (c[i] == 3) three = true;
            if (c[i] == 7 && three) return static_cast<long>(i);
        }
        return -1;
    });
    EXPECT_EQ(shortest, (std::vector<int>{3, 7}));
    EXPECT_LE(longest, static_cast<int>(items.size()) - 1);
}

// Each item in itself: a console line as its words, which the simpler
// candidates have fewer of.
std::vector<std::vector<std::string>> fewerWords(const std::vector<std::string>& words)
{
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::vector<std::string> w = words;
        w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(w);
    }
    return out;
}

TEST(ShrinkTest, ReducesEachItemToWhatTheFailureNeeds)
{
    typedef std::vector<std::string> Line;
    // Fails when a "hello" line has at least two arguments, one of them "\\".
    auto fails = [](const std::vector<Line>& c) {
        return std::any_of(c.begin(), c.end(), [](const Line& l) {
            return l[0] == "hello" && l.size() >= 3 && std::find(l.begin() + 1, l.end(), "\\") != l.end();
        });
    };
    const std::vector<Line> lines = {{"other", "1"}, {"hello", "1e", "\\", " 3 ", "0.93"}, {"other", "2", "3"}};
    const std::vector<Line> simplest = simplifyEach(lines, fewerWords, fails);
    ASSERT_EQ(simplest.size(), 3u);
    EXPECT_EQ(simplest[0], (Line{"other"}));
    EXPECT_EQ(simplest[1].size(), 3u);
    EXPECT_EQ(simplest[1][0], "hello");
    EXPECT_TRUE(std::find(simplest[1].begin(), simplest[1].end(), "\\") != simplest[1].end());
    EXPECT_EQ(simplest[2], (Line{"other"}));
    EXPECT_TRUE(fails(simplest));
}

TEST(ShrinkTest, ReducingEachItemStopsAfterItsTries)
{
    typedef std::vector<std::string> Line;
    int tries = 0;
    const std::vector<Line> lines = {{"a", "1", "2", "3", "4"}, {"b", "1", "2", "3", "4"}};
    const std::vector<Line> simpler = simplifyEach(lines, fewerWords,
                                                   [&](const std::vector<Line>&) {
                                                       ++tries;
                                                       return true;
                                                   },
                                                   3);
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(simpler[0].size(), 2u);  // three tries, each one word fewer
    EXPECT_EQ(simpler[1].size(), 5u);
}

// A fuzzer's match step, a line of 60 commands, among other steps.
std::vector<std::string> stepsWithAMatch()
{
    std::string match = "match create";
    for (int i = 1; i <= 59; ++i) match += "; player add p" + std::to_string(i) + " blue";
    return {"wait 1", match, "countdown", "stranger add 123456 abc", "wait 2"};
}

bool holds(const std::vector<std::string>& steps, const std::string& line)
{
    return std::find(steps.begin(), steps.end(), line) != steps.end();
}

// "stranger add N ...", N a number of two digits or more.
bool addsTens(const std::string& line)
{
    const std::string add = "stranger add ";
    if (line.rfind(add, 0) != 0) return false;
    std::size_t digits = 0;
    while (add.size() + digits < line.size() && std::isdigit(static_cast<unsigned char>(line[add.size() + digits])))
        ++digits;
    return digits >= 2 && (add.size() + digits == line.size() || line[add.size() + digits] == ' ');
}

TEST(ShrinkTest, AStepOfSeveralCommandsKeepsOnlyThoseTheFailureNeeds)
{
    // Fails when the seventh player joins a match before a command adds a
    // number of two digits or more: everything else goes, the other 58
    // players too, and the number is cut to half its digits while it
    // still has two.
    int tries = 0;
    auto fails = [&](const std::vector<std::string>& c) {
        ++tries;
        const auto match = std::find(c.begin(), c.end(), "match create");
        const auto player = std::find(match, c.end(), "player add p7 blue");
        return player != c.end() && std::any_of(player, c.end(), addsTens);
    };
    const std::vector<std::string> shortest =
        shrinkSteps(stepsWithAMatch(), validator::separateCommands, validator::simplerLines, fails, 400);
    EXPECT_EQ(shortest, (std::vector<std::string>{"match create", "player add p7 blue", "stranger add 123"}));
    EXPECT_LE(tries, 400);
}

TEST(ShrinkTest, AStepThatFailsOnlyWholeStaysWhole)
{
    const std::vector<std::string> steps = stepsWithAMatch();
    const std::string match = steps[1];
    const std::vector<std::string> shortest =
        shrinkSteps(steps, validator::separateCommands, validator::simplerLines,
                    [&](const std::vector<std::string>& c) { return holds(c, match); });
    EXPECT_EQ(shortest, (std::vector<std::string>{match}));
}

TEST(ShrinkTest, TheWholeShrinkStopsAfterItsTries)
{
    for (int most : {0, 1, 2, 5}) {
        int tries = 0;
        const std::vector<std::string> shortest =
            shrinkSteps(stepsWithAMatch(), validator::separateCommands, validator::simplerLines,
                        [&](const std::vector<std::string>& c) {
                            ++tries;
                            return holds(c, "countdown");
                        },
                        most);
        EXPECT_EQ(tries, most);
        EXPECT_TRUE(holds(shortest, "countdown"));
    }
}

// A console line, and the lines it becomes.
struct LineRow {
    std::string line;
    std::vector<std::string> becomes;
};

TEST(ShrinkTest, TheSimplerFormsOfAConsoleLine)
{
    const LineRow rows[] = {
        {"stranger add 123456",
         {"stranger 123456", "stranger add", "stranger a 123456", "stranger add 1", "stranger add 123"}},
        {"go \"a b\"", {"go", "go a"}},
        {"go x", {"go"}},
        {"wait", {}},
        // The host's lines that name what they work on keep their words whole.
        {"ui open \"Stranger\"", {"ui Stranger", "ui open"}},
        {"event \"Function A.B\"", {"event"}},
        {"one; two", {}},
    };
    for (const LineRow& r : rows) EXPECT_EQ(validator::simplerLines(r.line), r.becomes) << r.line;
}

TEST(ShrinkTest, ALineOfSeveralCommandsAsALineEach)
{
    const LineRow rows[] = {
        {"match create; player add p1 blue;player add \"p 2\" orange",
         {"match create", "player add p1 blue", "player add \"p 2\" orange"}},
        {"say \"a;b\"", {"say \"a;b\""}},
        {"// a; comment", {"// a; comment"}},
        {"open \"quote", {"open \"quote"}},
        {"one;", {"one;"}},
    };
    for (const LineRow& r : rows) EXPECT_EQ(validator::separateCommands(r.line), r.becomes) << r.line;
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
