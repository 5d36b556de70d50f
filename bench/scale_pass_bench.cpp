// The scale pass per car, for 2, 8 and 64 player records (both teams
// switched on, every record with a car), beside a minimal pass written
// here that makes the same SDK calls in the same order. Both run as a
// console command through the host's dispatch, so the ratio is the cost of
// the plugin's own code around those calls.
#include "bench_host.h"
#include "benchmarks.h"

#include <ostrevin/cvar.h>
#include <ostrevin/game.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace quorbel_bench {

using namespace ostrevin_host;

namespace {

const char* const kMinimalCommand = "minimal_pass";

// A host-side plugin with the least code a pass can have: it reads the same
// variables with the same calls, and knows beforehand the mass and the log
// line for the two scales that the benchmark sets (blue 1.5, orange 2.0),
// so it does no table lookup and formats no number.
class MinimalPlugin {
public:
    MinimalPlugin()
    {
        SdkState& s = sdk();
        owner_ = s.addOwner("MinimalPass");
        cvars_ = s.makeConsoleService(owner_);
        game_ = s.makeGameService(owner_);
        cvars_->registerNotifier(kMinimalCommand, [this](std::vector<std::string>) { pass(); }, "", 0);
    }
    ~MinimalPlugin()
    {
        sdk().dropOwner(owner_);
        game_.reset();
        cvars_.reset();
        sdk().removeOwner(owner_);
    }

    void pass()
    {
        ServerWrapper server = game_->GetGameEventAsServer();
        if (!server) return;
        ArrayWrapper<PriWrapper> records = server.GetPRIs();
        for (int index = 0; index < records.Count(); ++index) {
            PriWrapper record = records.Get(index);
            const bool blue = record.GetTeamNum2() == 0;
            {
                CVarWrapper enabled = cvars_->getCvar(blue ? "quorbel_enabled_blue" : "quorbel_enabled_orange");
                if (!enabled || !enabled.getBoolValue()) continue;
            }
            CarWrapper car = record.GetCar();
            if (!car) continue;
            float scale = 1.0f;
            {
                CVarWrapper scaleVar = cvars_->getCvar(blue ? "quorbel_scale_blue" : "quorbel_scale_orange");
                if (scaleVar) scale = scaleVar.getFloatValue();
            }
            car.SetCarScale(scale);
            cvars_->log(blue ? blueLine_ : orangeLine_);
            car.SetMass(blue ? 133.75f : 111.5f);
        }
    }

private:
    OwnerId owner_ = 0;
    std::shared_ptr<CVarManagerWrapper> cvars_;
    std::shared_ptr<GameWrapper> game_;
    const std::string blueLine_ = "QUORBEL - Set mass 133.750000 for scale 1.500000";
    const std::string orangeLine_ = "QUORBEL - Set mass 111.500000 for scale 2.000000";
};

void runPass(benchmark::State& state, const char* command, int records)
{
    QuietHost host;
    MinimalPlugin minimal;
    switchBothTeamsOn();
    startMatch(records);
    const std::vector<std::string> words = {command};
    for (auto _ : state) {
        if (!sdk().runCommand(command, words)) {
            state.SkipWithError("the command is not registered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
}

// The journal of one pass, without what differs between two owners (their
// handle numbers and owner ids).
std::vector<std::string> callsOfOnePass(const char* command)
{
    SdkState& s = sdk();
    s.journal.clear();
    s.journal.setRecording(true);
    s.runCommand(command, {command});
    s.journal.setRecording(false);
    std::vector<std::string> calls;
    for (const JournalEntry& e : s.journal.entries())
        calls.push_back(std::string(kindName(e.kind)) + "." + e.op + "(" + e.args + ")");
    s.journal.clear();
    return calls;
}

} // namespace

void checkMinimalPassMatchesPlugin()
{
    QuietHost host;
    MinimalPlugin minimal;
    switchBothTeamsOn();
    startMatch(8);
    std::vector<std::string> plugin = callsOfOnePass("change_quorbel");
    std::vector<std::string> mine = callsOfOnePass(kMinimalCommand);
    if (plugin.size() < 8 * 10) fail("the plugin's pass made only " + std::to_string(plugin.size()) + " calls");
    for (std::size_t i = 0; i < plugin.size() || i < mine.size(); ++i) {
        const std::string a = i < plugin.size() ? plugin[i] : "(nothing)";
        const std::string b = i < mine.size() ? mine[i] : "(nothing)";
        if (a != b)
            fail("the minimal pass differs from the plugin's at SDK call " + std::to_string(i + 1) + ": plugin " + a +
                 ", minimal " + b);
    }
}

void registerScalePassBenchmarks()
{
    // Side by side for each size: the plugin's pass, then the minimal one.
    for (int records : passSizes()) {
        const std::string size = std::to_string(records);
        configure(benchmark::RegisterBenchmark(("scale_pass/quorbel/" + size).c_str(),
                                     [records](benchmark::State& st) { runPass(st, "change_quorbel", records); }));
        configure(benchmark::RegisterBenchmark(("scale_pass/minimal/" + size).c_str(),
                                     [records](benchmark::State& st) { runPass(st, kMinimalCommand, records); }));
    }
}

} // namespace quorbel_bench
