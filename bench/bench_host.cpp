/*
 * Shared setup and checks for the benchmarks. QuietHost silences the SDK journal and output sinks,
 * then loads the module through the host's loader; setVar, switchBothTeamsOn and startMatch
 * prepare console variables and a server match. HostSidePlugin gives benchmark code an owner with
 * its own services, and sdkCallsOf with requireSameCalls records and compares SDK call sequences.
 * Any setup failure ends the program through fail.
 */
#include "bench_host.h"

#include <cstdio>
#include <cstdlib>

namespace quorbel_bench {

using namespace ostrevin_host;

const std::vector<int>& passSizes()
{
    // Built once, on the first call; every later call returns the same vector.
    static const std::vector<int> sizes = {2, 8, 64};
    return sizes;
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "quorbel-bench: %s\n", message.c_str());
    std::exit(1);
}

benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b)
{
    return b->MinTime(0.05)->UseRealTime()->Unit(benchmark::kNanosecond);
}

QuietHost::QuietHost(bool loadPlugin) : Host("")
{
    // Recording stays off, so timed passes write no journal entries; sdkCallsOf turns it on only
    // around its own run.
    sdk().journal.setRecording(false);
    // Printing a line per car would cost more than the pass itself; the
    // benchmarks measure the plugin's work, not the terminal's.
    Sinks quiet = sinks();
    quiet.out = [](const std::string&) {};
    quiet.log = [](OwnerId, const std::string&) {};
    // Errors the host reports still reach stderr, so a failing plugin is not hidden by the silent
    // sinks.
    quiet.pluginError = [](OwnerId, const std::string& message) {
        std::fprintf(stderr, "quorbel-bench: host reports: %s\n", message.c_str());
    };
    setSinks(quiet);
    // With loadPlugin false, quorbel stays null and the caller loads the module itself.
    if (!loadPlugin) return;
    std::string error;
    quorbel = load(QUORBEL_MODULE, &error);
    if (!quorbel) fail("cannot load " + std::string(QUORBEL_MODULE) + ": " + error);
}

void setVar(const std::string& name, const std::string& text)
{
    ConsoleVariable* var = sdk().cvars.find(name);
    if (!var) fail("no console variable " + name);
    std::string error;
    // Only a Refused write stops the program; any other result is accepted.
    if (ConsoleVariables::writeText(*var, text, &error) == WriteResult::Refused) fail(error);
}

void switchBothTeamsOn()
{
    setVar("quorbel_enabled_blue", "1");
    setVar("quorbel_enabled_orange", "1");
    setVar("quorbel_scale_blue", "1.5");
    setVar("quorbel_scale_orange", "2.0");
}

void startMatch(int records)
{
    Match& m = sdk().match;
    m.start(MatchMode::Server);
    for (int i = 0; i < records; ++i) {
        // Teams alternate by index: 0 blue, 1 orange, 2 blue, so 8 records give four cars per
        // team.
        PlayerRecord* r = m.addPlayer("player" + std::to_string(i), i % 2 == 0 ? TEAM_BLUE : TEAM_ORANGE);
        if (!r) fail("cannot add a player");
        m.spawnCar(*r);
    }
}

HostSidePlugin::HostSidePlugin(const std::string& name)
{
    SdkState& s = sdk();
    owner_ = s.addOwner(name);
    cvars_ = s.makeConsoleService(owner_);
    game_ = s.makeGameService(owner_);
}

HostSidePlugin::~HostSidePlugin()
{
    // The owner's commands and hooks are dropped while its services still exist; the owner is
    // removed only after both services are released.
    sdk().dropOwner(owner_);
    game_.reset();
    cvars_.reset();
    sdk().removeOwner(owner_);
}

std::vector<std::string> sdkCallsOf(const std::function<void()>& run)
{
    SdkState& s = sdk();
    // Cleared before and after, so the result holds only this run's calls and the journal is left
    // empty.
    s.journal.clear();
    s.journal.setRecording(true);
    run();
    s.journal.setRecording(false);
    std::vector<std::string> calls;
    for (const JournalEntry& e : s.journal.entries())
        calls.push_back(std::string(kindName(e.kind)) + "." + e.op + "(" + e.args + ")");
    s.journal.clear();
    return calls;
}

void requireSameCalls(const std::string& what, const std::vector<std::string>& plugin,
                      const std::vector<std::string>& mine, std::size_t least)
{
    if (plugin.size() < least)
        fail("the plugin's " + what + " made only " + std::to_string(plugin.size()) + " SDK calls");
    // Runs to the longer list: with 5 plugin calls and 4 minimal ones, call 5 fails against
    // "(nothing)".
    for (std::size_t i = 0; i < plugin.size() || i < mine.size(); ++i) {
        const std::string a = i < plugin.size() ? plugin[i] : "(nothing)";
        const std::string b = i < mine.size() ? mine[i] : "(nothing)";
        if (a != b)
            fail("the minimal " + what + " differs from the plugin's at SDK call " + std::to_string(i + 1) +
                 ": plugin " + a + ", minimal " + b);
    }
}

} // namespace quorbel_bench
