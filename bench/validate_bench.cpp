// The validator's time on Quorbel, each run a whole `ostrevin-host
// validate` process, at strictness 1, 5 and 10, with its checks side by side
// on the machine's cores and with --jobs 1; beside one start and quit of
// the host with Quorbel loaded (its standard input empty), measured in the
// same rounds.
#include "bench_host.h"
#include "benchmarks.h"

#include "process.h"
#include "write_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel_bench {

using namespace ostrevin_host;

namespace {

// Runs the host with `args` and waits for its end; false, with why, when
// it did not exit with one of `statuses`.
bool runHost(const std::vector<std::string>& args, std::initializer_list<unsigned long> statuses, std::string* why)
{
    const ChildEnd end = runChild(QUORBEL_HOST, args, 600, [](const std::string&) { return true; },
                                  [](const std::string&) {});
    for (unsigned long s : statuses)
        if (end.how == ChildEnd::Exited && end.code == s) return true;
    *why = "ostrevin-host " + args.front() + " ended with " + end.describe();
    return false;
}

void startAndQuit(benchmark::State& state)
{
    const std::string data =
        (std::filesystem::temp_directory_path() / ("quorbel-bench-start-" + std::to_string(currentProcessId()))).string();
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    std::string why;
    for (auto _ : state)
        if (!runHost({"--data", data, "--plugin", QUORBEL_MODULE}, {0}, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    std::filesystem::remove_all(data, ec);
}

void validate(benchmark::State& state, int strictness, bool oneAtATime)
{
    std::vector<std::string> args{"validate", QUORBEL_MODULE, "--strictness", std::to_string(strictness), "--seed", "1"};
    if (oneAtATime) args.insert(args.end(), {"--jobs", "1"});
    std::string why;
    // A run that skips the locale check (no comma locale here) still ends 0.
    for (auto _ : state)
        if (!runHost(args, {0}, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
}

} // namespace

void registerValidateBenchmarks()
{
    configure(benchmark::RegisterBenchmark("validate/host_start_and_quit", startAndQuit));
    for (int strictness : {1, 5, 10})
        for (bool one : {false, true})
            // One run a round: a run at strictness 10 takes seconds.
            benchmark::RegisterBenchmark(
                ("validate/strictness_" + std::to_string(strictness) + (one ? "/jobs_1" : "/cores")).c_str(),
                [strictness, one](benchmark::State& state) { validate(state, strictness, one); })
                ->UseRealTime()
                ->Unit(benchmark::kNanosecond)
                ->Iterations(1);
}

} // namespace quorbel_bench
