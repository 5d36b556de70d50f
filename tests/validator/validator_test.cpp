// The validator's checks, run in this process: Quorbel passes every one, a
// module with known faults fails exactly the checks those faults break, and
// the fuzzer's failure comes back as the few console lines that repeat it.
// (The program's report, its child processes and its options are tested
// through the built ostrevin-host by validator_check.py.)
#include "checks/check.h"
#include "sdk_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace ostrevin_host {
namespace testing {
namespace {

using validator::Check;
using validator::CheckResult;
using validator::checks;
using validator::runCheck;

class ValidatorTest : public ::testing::Test {
protected:
    void SetUp() override { sdk().reset(); }
    void TearDown() override
    {
        sdk().handles.clear();  // the broken module leaks one on purpose
        sdk().reset();
    }

    static ValidatorOptions small()
    {
        ValidatorOptions options;
        options.strictness = 2;
        options.seed = 4;
        return options;
    }
    CheckResult check(const std::string& name, const char* module)
    {
        steps.clear();
        return runCheck(name, module, small(), [this](const std::string& s) { steps.push_back(s); });
    }
    std::vector<std::string> steps;
};

std::string describe(const CheckResult& r)
{
    std::string text = (r.outcome == CheckResult::Passed ? "passed" : r.outcome == CheckResult::Failed ? "failed" : "skipped") +
                       std::string(r.why.empty() ? "" : ": ") + r.why;
    for (const std::string& d : r.details) text += "\n    " + d;
    return text;
}

TEST_F(ValidatorTest, EveryCheckHasANameOfItsOwnAndAPurpose)
{
    std::set<std::string> names;
    for (const Check& c : checks()) {
        EXPECT_TRUE(names.insert(c.info.name).second) << c.info.name;
        EXPECT_EQ(std::string(c.info.name).find(' '), std::string::npos) << c.info.name;
        EXPECT_GT(std::string(c.info.purpose).size(), 10u) << c.info.name;
    }
    EXPECT_EQ(runCheck("no-such-check", QUORBEL_MODULE, small(), nullptr).outcome, CheckResult::Failed);
}

TEST_F(ValidatorTest, QuorbelPassesEveryCheck)
{
    for (const Check& c : checks()) {
        const CheckResult r = check(c.info.name, QUORBEL_MODULE);
        // Without a decimal-comma locale the locale check is skipped, not passed.
        EXPECT_EQ(r.outcome, CheckResult::Passed) << c.info.name << ": " << describe(r);
        EXPECT_FALSE(steps.empty()) << c.info.name << " reported no step";
    }
}

TEST_F(ValidatorTest, ABrokenPluginFailsExactlyTheChecksItsFaultsBreak)
{
    // A new object per getPlugin, a leaked handle, an id never popped, and a
    // unique symbol that pins the module so that every load counts on (from
    // the loads of earlier tests too, in this process).
    const std::map<std::string, const char*> failing = {
        {"get-plugin", "a later call made a new object"},
        {"module-unloads", "it stayed mapped after it was closed"},
        {"handles", "cycle 1: 1 of its handles are still alive"},
        {"really-unloads", "cycle 1: the module stayed in memory after it was closed"},
        {"panel-stacks", "cycle 1, frame 1: drawSettings left ids 1 -> 2"},
        {"reload", "cycle 2: its log lines differ at line 1: \"load number "},
        // (The panel opened, the sweep fired its hooked event, a random step.)
        {"fuzz", "step 4 (ui frame): drawSettings left ids 1 -> 2"},
    };
    for (const Check& c : checks()) {
        const CheckResult r = check(c.info.name, BROKEN_MODULE);
        auto f = failing.find(c.info.name);
        if (f == failing.end()) {
            EXPECT_EQ(r.outcome, CheckResult::Passed) << c.info.name << ": " << describe(r);
        } else {
            EXPECT_EQ(r.outcome, CheckResult::Failed) << c.info.name << ": " << describe(r);
            EXPECT_EQ(r.why.substr(0, std::strlen(f->second)), f->second) << c.info.name << ": " << r.why;
        }
    }
}

TEST_F(ValidatorTest, APanelFaultTheSweepCanShowFailsAtEverySeed)
{
    // A tree node never popped, in every frame; and an ID left pushed once
    // the panel's tree node is opened and the button inside it pressed,
    // which random frames seldom do.
    const struct {
        const char* module;
        const char* why;
    } cases[] = {
        {OPENTREE_MODULE, "cycle 1, frame 1: drawSettings left ids 1 -> 2, tree depth 0 -> 1"},
        {HIDDENPANEL_MODULE, "(sweep: the widget \"Advanced/Arm\" clicked)"},
    };
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            ValidatorOptions options = small();
            options.seed = seed;
            const CheckResult r = runCheck("panel-stacks", c.module, options, [](const std::string&) {});
            EXPECT_EQ(r.outcome, CheckResult::Failed) << c.module << " at seed " << seed << ": " << describe(r);
            EXPECT_NE(r.why.find(c.why), std::string::npos) << c.module << " at seed " << seed << ": " << r.why;
            EXPECT_NE(r.why.find("drawSettings left ids 1 -> 2"), std::string::npos) << r.why;
        }
    }
}

TEST_F(ValidatorTest, EachBrokenPanelFailsPanelStacksWithWhatWasFoundAtEverySeed)
{
    // The act that the module's panel starts with, and what the check
    // must quote.
    const struct {
        const char* act;
        const char* found;
    } cases[] = {
        {"tree", "ids 1 -> 2, tree depth 0 -> 1"},
        {"stylevar", "style vars 0 -> 1"},
        {"colour", "colours 0 -> 1"},
        {"id", "ids 1 -> 2"},
        {"popid", "ids 1 -> 0"},
        {"popcolour", "colours 0 -> -1"},
        {"end", "windows 2 -> 1"},
        {"begin", "windows 2 -> 3"},
        {"straytree", "windows 2 -> 3"},
        {"throw", "a throw: the panel gave up"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(setenv("BADPANEL_ACT", c.act, 1), 0);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            ValidatorOptions options = small();
            options.seed = seed;
            const CheckResult r = runCheck("panel-stacks", BADPANEL_MODULE, options, [](const std::string&) {});
            EXPECT_EQ(r.outcome, CheckResult::Failed) << c.act << " at seed " << seed << ": " << describe(r);
            EXPECT_NE(r.why.find(std::string("cycle 1, frame 1: drawSettings left ") + c.found), std::string::npos)
                << c.act << " at seed " << seed << ": " << r.why;
        }
    }
    unsetenv("BADPANEL_ACT");
    // Without an act the same panel passes.
    EXPECT_EQ(runCheck("panel-stacks", BADPANEL_MODULE, small(), [](const std::string&) {}).outcome,
              CheckResult::Passed);
}

TEST_F(ValidatorTest, TheFuzzersFailureIsTheShortestStepsThatRepeatIt)
{
    const CheckResult r = check("fuzz", BROKEN_MODULE);
    ASSERT_EQ(r.outcome, CheckResult::Failed) << describe(r);
    EXPECT_EQ(r.details, (std::vector<std::string>{"the shortest steps that still fail, as console lines for ostrevin-host:",
                                                  "plugin load \"" BROKEN_MODULE "\"", "ui open \"Broken\"", "ui frame"}));
}

TEST_F(ValidatorTest, AModuleThatIsNoPluginFailsEveryCheck)
{
    for (const Check& c : checks()) {
        const CheckResult r = check(c.info.name, NOTAPLUGIN_MODULE);
        if (std::string(c.info.name) == "locale" && r.outcome == CheckResult::Skipped) continue;
        EXPECT_EQ(r.outcome, CheckResult::Failed) << c.info.name << ": " << describe(r);
    }
    EXPECT_EQ(check("exports", NOTAPLUGIN_MODULE).why, "no 'exports' symbol");
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
