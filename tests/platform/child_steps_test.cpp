// A child's three steps (spawnChild, watchChild, reapChild) on real
// processes, each case a shell line, and runChild as the same three in a row.
#include "process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrevin_host {
namespace {

// One shell line and what must come of it: how it ends and with what code, the text describe()
// gives, and the lines seen on the report channel and on the console.
struct Case {
    const char* name;
    const char* line;  // run by /bin/sh -c
    // The limit given to watchChild and runChild; the hanging case uses 3 so it is judged hung
    // long before its sleep 60 ends.
    double silenceSeconds;
    ChildEnd::How how;
    unsigned long code;
    const char* describe;
    std::vector<std::string> report, console;
};

const std::vector<Case>& cases()
{
    // The second case writes to the descriptor numbered by OSTREVIN_VALIDATOR_CHANNEL, so that
    // variable must be set in the child, and its line lands in report, not console; the third
    // checks that output lacking a final newline still arrives as a line.
    static const std::vector<Case> all = {
        {"exits with its status", "echo one; echo two >&2; exit 3", 30, ChildEnd::Exited, 3, "exit status 3",
         {}, {"one", "two"}},
        {"reports on its channel", "echo step >/proc/self/fd/$OSTREVIN_VALIDATOR_CHANNEL; echo said", 30, ChildEnd::Exited, 0,
         "exit status 0", {"step"}, {"said"}},
        {"a last line without its end", "printf 'no end'", 30, ChildEnd::Exited, 0, "exit status 0", {}, {"no end"}},
        {"crashes by a signal", "kill -SEGV $$", 30, ChildEnd::Crashed, 11, "signal 11 (SIGSEGV)", {}, {}},
        {"hangs without progress", "echo waiting; exec sleep 60", 3, ChildEnd::Hung, 0, "no progress", {},
         {"waiting"}},
    };
    return all;
}

struct Seen {
    std::vector<std::string> report, console;
};

void expectEnd(const Case& c, const ChildEnd& end, const Seen& seen)
{
    EXPECT_EQ(end.how, c.how) << c.name;
    EXPECT_EQ(end.code, c.code) << c.name;
    EXPECT_EQ(end.describe(), c.describe) << c.name;
    // No case expects any output to be cut.
    EXPECT_EQ(end.cutBytes, 0u) << c.name;
    EXPECT_EQ(seen.report, c.report) << c.name;
    EXPECT_EQ(seen.console, c.console) << c.name;
}

TEST(ChildSteps, EachStepInTurnTellsHowTheChildEnded)
{
    for (const Case& c : cases()) {
        ChildOptions options;
        options.program = "/bin/sh";
        options.args = {"-c", c.line};
        Child child;
        std::string error;
        ASSERT_TRUE(spawnChild(options, &child, &error)) << c.name << ": " << error;
        Seen seen;
        ChildOutput output([&seen](const std::string& l) { seen.report.push_back(l); return true; },
                           [&seen](const std::string& l) { seen.console.push_back(l); });
        const Watched watched = watchChild(child, output, c.silenceSeconds);
        // Only the hanging case is expected to watch as Hung; that result is passed to reapChild,
        // which must then report ChildEnd::Hung with code 0.
        EXPECT_EQ(watched, c.how == ChildEnd::Hung ? Watched::Hung : Watched::Ended) << c.name;
        expectEnd(c, reapChild(child, output, watched), seen);
    }
}

TEST(ChildSteps, RunChildIsTheThreeStepsInARow)
{
    for (const Case& c : cases()) {
        Seen seen;
        // The same program, arguments and callbacks as the stepwise test, so both tests share
        // expectEnd and the case table.
        const ChildEnd end = runChild(
            "/bin/sh", {"-c", c.line}, c.silenceSeconds,
            [&seen](const std::string& l) { seen.report.push_back(l); return true; },
            [&seen](const std::string& l) { seen.console.push_back(l); });
        expectEnd(c, end, seen);
    }
}

TEST(ChildSteps, AProgramThatCannotRunEndsWithStatus127AndSaysWhy)
{
    Seen seen;
    const ChildEnd end = runChild(
        "/nonexistent/program", {}, 30, [](const std::string&) { return true; },
        [&seen](const std::string& l) { seen.console.push_back(l); });
    EXPECT_EQ(end.how, ChildEnd::Exited);
    // A program that cannot be started is reported as an ordinary exit with status 127, not as a
    // failure to spawn.
    EXPECT_EQ(end.code, 127u);
    ASSERT_EQ(seen.console.size(), 1u);
    // rfind from position 0 tests only the prefix, since the reason that follows it is not fixed.
    EXPECT_EQ(seen.console[0].rfind("error: cannot run /nonexistent/program: ", 0), 0u) << seen.console[0];
}

} // namespace
} // namespace ostrevin_host
