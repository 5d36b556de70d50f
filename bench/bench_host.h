// What the benchmarks share: a quiet host with the real module loaded
// through the host's loader, a match of N player records, and the medians
// that the summary is computed from.
#pragma once

#include "host.h"
#include "sdk_state.h"

#include <benchmark/benchmark.h>

#include <ostrevin/cvar.h>
#include <ostrevin/game.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorbel_bench {

/// The frame budget the panel is measured against: one frame at 240 Hz.
constexpr double kFrameNs = 1e9 / 240.0;

/// The sizes of the scale pass, in player records.
const std::vector<int>& passSizes();
/// The sizes of the matches whose growth is measured: 1 000 to 100 000.
const std::vector<int>& matchSizes();

/// A host for one benchmark: a Host (an empty SDK state) with the journal
/// off, log lines and console output going to sinks that drop them, and the
/// Quorbel module loaded as the host loads it. When it goes, the Host
/// unloads it and empties the state.
class QuietHost : public ostrevin_host::Host {
public:
    explicit QuietHost(bool loadPlugin = true);

    ostrevin_host::LoadedPlugin* quorbel = nullptr;
};

/// Writes a console variable as the console would; aborts when it is missing.
void setVar(const std::string& name, const std::string& text);
/// Both teams switched on, blue at scale 1.5 and orange at 2.0.
void switchBothTeamsOn();
/// A new server match of `records` player records, blue and orange in turn,
/// each with a car.
void startMatch(int records);

/// Every benchmark's settings: a short minimum time per round (the rounds
/// give the repetitions) and wall-clock time.
benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b);

/// Stops the program with a message (a benchmark that cannot set up).
[[noreturn]] void fail(const std::string& message);

/// The median time of one iteration of each benchmark, in nanoseconds, over
/// the rounds of this run.
using Medians = std::map<std::string, double>;

/// A plugin written in the benchmark, on the host's side: an owner of its
/// own with the console and game services that a module gets. It makes its
/// SDK calls through the same wrappers as a module; when it goes, its
/// commands and hooks go with its owner.
class HostSidePlugin {
public:
    explicit HostSidePlugin(const std::string& name);
    ~HostSidePlugin();
    HostSidePlugin(const HostSidePlugin&) = delete;
    HostSidePlugin& operator=(const HostSidePlugin&) = delete;

protected:
    ostrevin_host::OwnerId owner_ = 0;
    std::shared_ptr<CVarManagerWrapper> cvars_;
    std::shared_ptr<GameWrapper> game_;
};

/// The SDK calls that `run` makes, recorded with the journal on, each as
/// kind.op(args): without what differs between two owners (their handle
/// numbers and owner ids). The journal is left off and empty.
std::vector<std::string> sdkCallsOf(const std::function<void()>& run);

/// Stops the program unless `mine` is `plugin`, call for call, naming the
/// first call that differs; `plugin` must hold at least `least` calls (a
/// plugin that did nothing would match an empty imitation).
void requireSameCalls(const std::string& what, const std::vector<std::string>& plugin,
                      const std::vector<std::string>& mine, std::size_t least);

/// Checks, with the journal on, that the minimal pass makes the same SDK
/// calls in the same order as the plugin's pass; fails the program if not.
void checkMinimalPassMatchesPlugin();
/// Likewise for the minimal panel against the plugin's panel, one frame each.
void checkMinimalPanelMatchesPlugin();

} // namespace quorbel_bench
