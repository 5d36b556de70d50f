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
class MinimalPlugin : public HostSidePlugin {
public:
    MinimalPlugin() : HostSidePlugin("MinimalPass")
    {
        cvars_->registerNotifier(kMinimalCommand, [this](std::vector<std::string>) { pass(); }, "", 0);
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

// The SDK calls of one pass.
std::vector<std::string> callsOfOnePass(const char* command)
{
    return sdkCallsOf([command] { sdk().runCommand(command, {command}); });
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
    requireSameCalls("pass", plugin, mine, 8 * 10);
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
