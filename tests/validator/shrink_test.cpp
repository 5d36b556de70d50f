// The shrinker: the shortest sequence it finds still fails as the whole one
// did, within the tries it is given.
#include "shrink.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
} // namespace testing
} // namespace ostrevin_host
