// What the benchmarks share: a quiet host with the real module loaded
// through the host's loader, a match of N player records, and the medians
// that the summary is computed from.
#pragma once

#include "host.h"
#include "sdk_state.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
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

/// Checks, with the journal on, that the minimal pass makes the same SDK
/// calls in the same order as the plugin's pass; fails the program if not.
void checkMinimalPassMatchesPlugin();

} // namespace quorbel_bench
