// Loading the module up to its first event: the host's whole load (dlopen,
// the exports check, getPlugin, the services, onLoad), one AddCar event on
// a match of two switched-on records, and the host's whole unload (down to
// dlclose and the check that the module is gone); beside dlopen and dlclose
// of the same file alone.
#include "bench_host.h"
#include "benchmarks.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace quorbel_bench {

using namespace ostrevin_host;

namespace {

void loadToFirstEvent(benchmark::State& state)
{
    QuietHost host(false);
    {
        // The variables outlive the plugin, as the player's settings do:
        // switch both teams on once, so that the first event changes cars.
        std::string error;
        if (!host.plugins.load(QUORBEL_MODULE, &error)) fail(error);
        switchBothTeamsOn();
        if (!host.plugins.unload("Quorbel", &error)) fail(error);
    }
    startMatch(2);
    std::string error;
    for (auto _ : state) {
        if (!host.plugins.load(QUORBEL_MODULE, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (sdk().fireEvent("Function TAGame.GameEvent_TA.AddCar") != 1) {
            state.SkipWithError("the event ran no hook");
            break;
        }
        UnloadReport report;
        if (!host.plugins.unload("Quorbel", &error, &report) || !report.problems().empty()) {
            state.SkipWithError("the unload was not clean");
            break;
        }
    }
}

void dlopenAlone(benchmark::State& state)
{
    QuietHost host(false);
    for (auto _ : state) {
        // The host's flags (module_loader_posix.cpp).
        void* module = dlopen(QUORBEL_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            state.SkipWithError(dlerror());
            break;
        }
        dlclose(module);
    }
}

} // namespace

void registerLoadBenchmarks()
{
    configure(benchmark::RegisterBenchmark("load/quorbel_to_first_event", loadToFirstEvent));
    configure(benchmark::RegisterBenchmark("load/dlopen_alone", dlopenAlone));
}

} // namespace quorbel_bench
