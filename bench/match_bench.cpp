// Growth with the size of the match: the plugin's scale pass over 1 000,
// 10 000 and 100 000 player records (both teams switched on, every record
// with a car, run as the console command), and populating a match of that
// size through the console ("player add NAME TEAM", which gives the record
// a car and fires the AddCar event). Linear work grows tenfold per tenfold.
// And one frame of the overlay's match view of such a match, whose cost
// must not grow with it at all.
#include "bench_host.h"
#include "benchmarks.h"

#include "console.h"
#include "imgui_context.h"
#include "match_view.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace quorbel_bench {

using namespace ostrevin_host;

namespace {

void pass(benchmark::State& state, int records)
{
    QuietHost host;
    switchBothTeamsOn();
    startMatch(records);
    const std::vector<std::string> words = {"change_quorbel"};
    for (auto _ : state) {
        if (!sdk().runCommand("change_quorbel", words)) {
            state.SkipWithError("change_quorbel is not registered");
            break;
        }
    }
}

// Without the plugin: with it loaded, every AddCar would run its pass over
// the whole match, which is the plugin's work, and quadratic by design.
void populate(benchmark::State& state, int records)
{
    QuietHost host(false);
    Console& console = host.console;
    console.err = [](const std::string& message) { fail("populating: " + message); };
    std::vector<std::string> lines;
    for (int i = 0; i < records; ++i)
        lines.push_back("player add player" + std::to_string(i) + (i % 2 ? " orange" : " blue"));
    for (auto _ : state) {
        console.runLine("match create");
        for (const std::string& line : lines) console.runLine(line);
        state.PauseTiming();
        if (sdk().match.records().size() != std::size_t(records)) fail("the match was not populated");
        console.runLine("match end");
        state.ResumeTiming();
    }
}

// One headless frame with the match view over the match, its draw lists
// built and not drawn: every record blue but the last two, one orange and
// one spectator, so two lanes find their first records behind all of
// blue's.
void view(benchmark::State& state, int records)
{
    QuietHost host(false);
    Match& m = sdk().match;
    m.start(MatchMode::Server);
    for (int i = 0; i < records; ++i) {
        const std::uint8_t team = i == records - 2 ? TEAM_ORANGE : i == records - 1 ? TEAM_SPECTATOR : TEAM_BLUE;
        PlayerRecord* r = m.addPlayer("player" + std::to_string(i), team);
        if (!r) fail("cannot add a player");
        m.spawnCar(*r);
    }
    HeadlessContext context(ImVec2(1280.0f, 720.0f));
    ContextScope current(context.get());
    ImGui::GetIO().DeltaTime = 1.0f / 240.0f;
    MatchViewDrawn drawn;
    for (auto _ : state) {
        ImGui::NewFrame();
        drawMatchView(ImGui::GetBackgroundDrawList(), m, 1280.0f, 720.0f, 360.0f, &drawn);
        ImGui::Render();
        benchmark::DoNotOptimize(drawn.shown);
    }
    if (drawn.cars.size() < 3 || drawn.cars.back().name != "player" + std::to_string(records - 1))
        fail("the match view left out the last lanes' records");
}

} // namespace

const std::vector<int>& matchSizes()
{
    static const std::vector<int> sizes = {1000, 10000, 100000};
    return sizes;
}

void registerMatchBenchmarks()
{
    // Side by side: every size of one figure, then the next figure.
    for (int records : matchSizes())
        configure(benchmark::RegisterBenchmark(("match/pass/" + std::to_string(records)).c_str(),
                                               [records](benchmark::State& st) { pass(st, records); }));
    for (int records : matchSizes())
        configure(benchmark::RegisterBenchmark(("match/populate/" + std::to_string(records)).c_str(),
                                               [records](benchmark::State& st) { populate(st, records); }));
    for (int records : matchSizes())
        configure(benchmark::RegisterBenchmark(("match/view/" + std::to_string(records)).c_str(),
                                               [records](benchmark::State& st) { view(st, records); }));
}

} // namespace quorbel_bench
