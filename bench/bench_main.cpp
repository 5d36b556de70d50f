// quorbel-bench: the benchmarks of make bench.
//
// Every benchmark runs once per round, in registration order, and the
// rounds repeat the whole set; so a figure and its reference are measured
// side by side, interleaved, in the same run. Each figure is computed per
// round from that round's pair, and the median over the rounds is reported.
// The run ends with one summary line per figure.
//
//   quorbel-bench [--rounds=N] [--verbose] [Google Benchmark flags]
#include "bench_host.h"
#include "benchmarks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace quorbel_bench;

namespace {

// Collects the time of one iteration of every benchmark, round by round.
class Collector : public benchmark::ConsoleReporter {
public:
    bool verbose = false;
    int round = 0;
    std::map<std::string, std::map<int, double>> nsPerIteration;  // name -> round -> ns

    bool ReportContext(const Context& context) override
    {
        return round == 0 ? benchmark::ConsoleReporter::ReportContext(context) : true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) fail(name + ": " + run.error_message);
            if (run.iterations > 0)
                nsPerIteration[name][round] =
                    run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        }
        if (verbose) benchmark::ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// A figure computed in each round from that round's times; the median over
// the rounds in which every benchmark it needs ran. Empty when none did.
std::vector<double> perRound(const Collector& c, const std::vector<std::string>& names,
                             const std::function<double(const std::vector<double>&)>& figure)
{
    std::vector<double> out;
    for (int r = 0; r < c.round; ++r) {
        std::vector<double> t;
        for (const std::string& n : names) {
            auto it = c.nsPerIteration.find(n);
            if (it == c.nsPerIteration.end() || !it->second.count(r)) break;
            t.push_back(it->second.at(r));
        }
        if (t.size() == names.size()) out.push_back(figure(t));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    bool verbose = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (i > 0 && std::strcmp(argv[i], "--verbose") == 0) verbose = true;
        else args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    // The minimal pass and panel must make exactly the plugin's SDK calls,
    // or their ratios mean nothing.
    checkMinimalPassMatchesPlugin();
    checkMinimalPanelMatchesPlugin();

    registerPanelBenchmarks();
    registerScalePassBenchmarks();
    registerLoadBenchmarks();
    registerMatchBenchmarks();
    registerSettingsBenchmarks();
    registerValidateBenchmarks();

    Collector c;
    c.verbose = verbose;
    for (c.round = 0; c.round < rounds;) {
        std::fprintf(stderr, "round %d of %d\n", c.round + 1, rounds);
        benchmark::RunSpecifiedBenchmarks(&c);
        ++c.round;
    }

    std::printf("\nmedian time of one iteration over %d rounds (min .. max)\n", rounds);
    for (const auto& kv : c.nsPerIteration) {
        std::vector<double> v;
        for (const auto& r : kv.second) v.push_back(r.second);
        std::printf("  %-30s %12.1f ns  (%.1f .. %.1f)\n", kv.first.c_str(), median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    }

    std::vector<std::string> summary;
    char line[200];

    // The panel: its frame minus the empty window's, beside the minimal
    // panel's and the reference's; and one lookup by name alone.
    const std::vector<std::string> panelNames = {"panel/empty_window", "panel/quorbel", "panel/minimal",
                                                 "panel/reference"};
    auto beyondEmpty = [&](int which) {
        return perRound(c, panelNames, [which](const std::vector<double>& t) { return t[which] - t[0]; });
    };
    std::vector<double> minimalRatio =
        perRound(c, panelNames, [](const std::vector<double>& t) { return (t[1] - t[0]) / (t[2] - t[0]); });
    std::vector<double> panelRatio =
        perRound(c, panelNames, [](const std::vector<double>& t) { return (t[1] - t[0]) / (t[3] - t[0]); });
    std::vector<double> lookup = perRound(c, {"panel/lookup_by_name"}, [](const std::vector<double>& t) { return t[0]; });
    if (!panelRatio.empty() && !lookup.empty()) {
        const double panelCost = median(beyondEmpty(1));
        std::printf("\npanel per frame: plugin %.0f ns, minimal %.0f ns, reference %.0f ns, beyond the empty "
                    "window's frame; a 240 Hz frame is %.0f ns; one lookup by name %.0f ns\n",
                    panelCost, median(beyondEmpty(2)), median(beyondEmpty(3)), kFrameNs, median(lookup));
        std::snprintf(line, sizeof line, "panel: %.2fx minimal, %.2fx reference, %.2f%% of a 240 Hz frame; "
                      "a lookup by name %.0f ns", median(minimalRatio), median(panelRatio),
                      panelCost / kFrameNs * 100.0, median(lookup));
        summary.push_back(line);
    }

    // The scale pass, per car, at each size.
    bool header = false;
    for (int records : passSizes()) {
        const std::string size = std::to_string(records);
        const std::vector<std::string> names = {"scale_pass/quorbel/" + size, "scale_pass/minimal/" + size};
        std::vector<double> ratio = perRound(c, names, [](const std::vector<double>& t) { return t[0] / t[1]; });
        if (ratio.empty()) continue;
        std::vector<double> plugin = perRound(c, names, [&](const std::vector<double>& t) { return t[0] / records; });
        std::vector<double> minimal = perRound(c, names, [&](const std::vector<double>& t) { return t[1] / records; });
        if (!header) std::printf("\nscale pass per car:\n");
        header = true;
        std::printf("  %2d records: plugin %.1f ns, minimal %.1f ns\n", records, median(plugin), median(minimal));
        std::snprintf(line, sizeof line, "scale pass, %d records: %.2fx minimal", records, median(ratio));
        summary.push_back(line);
    }

    // Load to first event, beside dlopen and dlclose alone.
    const std::vector<std::string> loadNames = {"load/quorbel_to_first_event", "load/dlopen_alone"};
    std::vector<double> loadRatio = perRound(c, loadNames, [](const std::vector<double>& t) { return t[0] / t[1]; });
    if (!loadRatio.empty()) {
        std::snprintf(line, sizeof line, "load to first event: %.1fx dlopen alone", median(loadRatio));
        summary.push_back(line);
    }

    // Growth with the match's size: each size's time over the size ten
    // times smaller, per round; linear work gives 10x.
    const std::vector<int>& sizes = matchSizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string size = std::to_string(sizes[i]);
        std::string text = "match of " + size + " records:";
        bool any = false;
        for (const char* figure : {"pass", "populate", "view"}) {
            const std::string name = std::string("match/") + figure + "/";
            std::vector<double> time = perRound(c, {name + size}, [](const std::vector<double>& t) { return t[0]; });
            if (time.empty()) continue;
            any = true;
            if (std::strcmp(figure, "view") == 0)  // a frame's part: far below a millisecond
                std::snprintf(line, sizeof line, " %s %.1f us", figure, median(time) / 1e3);
            else
                std::snprintf(line, sizeof line, " %s %.2f ms", figure, median(time) / 1e6);
            text += (text.back() == ':' ? "" : ",") + std::string(line);
            if (i > 0 && sizes[i] == sizes[i - 1] * 10) {
                std::vector<double> growth = perRound(c, {name + std::to_string(sizes[i - 1]), name + size},
                                                      [](const std::vector<double>& t) { return t[1] / t[0]; });
                if (!growth.empty()) {
                    std::snprintf(line, sizeof line, " (%.1fx the tenth)", median(growth));
                    text += line;
                }
            }
        }
        if (any) summary.push_back(text);
    }

    // The settings script, with the journal, beside the save at the end
    // alone.
    const std::vector<std::string> settingsNames = {"settings/journal", "settings/saved_at_end"};
    std::vector<double> settingsRatio =
        perRound(c, settingsNames, [](const std::vector<double>& t) { return t[0] / t[1]; });
    if (!settingsRatio.empty()) {
        std::vector<double> journal = perRound(c, {settingsNames[0]}, [](const std::vector<double>& t) { return t[0]; });
        std::vector<double> alone = perRound(c, {settingsNames[1]}, [](const std::vector<double>& t) { return t[0]; });
        std::snprintf(line, sizeof line, "settings, 10 000 changes: journal %.1f ms, saved at the end alone %.1f ms "
                      "(%.2fx)", median(journal) / 1e6, median(alone) / 1e6, median(settingsRatio));
        summary.push_back(line);
    }

    // validate's whole run on Quorbel, in host starts and quits.
    std::string validateText = "validate on Quorbel, in starts and quits of the host";
    std::vector<double> start = perRound(c, {"validate/host_start_and_quit"}, [](const std::vector<double>& t) { return t[0]; });
    if (!start.empty()) {
        std::snprintf(line, sizeof line, " (%.0f ms):", median(start) / 1e6);
        validateText += line;
        for (const char* level : {"1", "5", "10"}) {
            for (const char* how : {"cores", "jobs_1"}) {
                const std::string name = std::string("validate/strictness_") + level + "/" + how;
                std::vector<double> times =
                    perRound(c, {"validate/host_start_and_quit", name}, [](const std::vector<double>& t) { return t[1] / t[0]; });
                std::vector<double> seconds = perRound(c, {name}, [](const std::vector<double>& t) { return t[0]; });
                if (times.empty()) continue;
                std::snprintf(line, sizeof line, " %s %s %.2f s (%.0fx)", level,
                              std::string(how) == "cores" ? "on the cores" : "--jobs 1", median(seconds) / 1e9,
                              median(times));
                validateText += (validateText.back() == ':' ? "" : ",") + std::string(line);
            }
        }
        summary.push_back(validateText);
    }

    std::printf("\n");
    for (const std::string& s : summary) std::printf("%s\n", s.c_str());
    benchmark::Shutdown();
    return 0;
}
