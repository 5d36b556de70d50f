// Settings kept at each change: a script of 10 000 lines that each set a
// saved variable of Quorbel, with a data folder, as the host runs it (the
// settings read at start, each change appended to the journal, the clean
// save at the end); beside the same lines with config.cfg read at start and
// saved at the end alone, as the host did before it kept a journal.
#include "bench_host.h"
#include "benchmarks.h"

#include "config_file.h"
#include "console.h"
#include "settings_journal.h"
#include "write_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace quorbel_bench {

using namespace ostrevin_host;

namespace {

constexpr int kLines = 10000;

const std::vector<std::string>& scriptLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        const char* values[] = {"1.5", "2.5", "0.75", "3"};
        for (int i = 0; i < kLines; ++i) out.push_back(std::string("quorbel_scale_blue ") + values[i % 4]);
        return out;
    }();
    return lines;
}

// A data folder of the benchmark's own, empty at each iteration's start.
std::string dataFolder()
{
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("quorbel-bench-settings-" + std::to_string(currentProcessId()))).string();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    return folder;
}

bool runScript(QuietHost& host, benchmark::State& state)
{
    for (const std::string& line : scriptLines())
        if (!host.console.runLine(line)) {
            state.SkipWithError(("the line failed: " + line).c_str());
            return false;
        }
    return true;
}

void withJournal(benchmark::State& state)
{
    QuietHost host;
    for (auto _ : state) {
        const std::string config = dataFolder() + "/config.cfg";
        SettingsJournal journal;
        std::vector<std::string> problems, notes;
        sdk().cvars.setSavedValues(journal.open(config, &problems, &notes));
        sdk().savedValueChanged = [&journal](const ConsoleVariable& var) { journal.changed(var.name, var.value); };
        const bool ran = runScript(host, state);
        sdk().savedValueChanged = nullptr;
        std::string error;
        if (!ran) break;
        if (!problems.empty() || !journal.save(sdk().cvars.valuesToSave(), true, &error)) {
            state.SkipWithError(problems.empty() ? error.c_str() : problems[0].c_str());
            break;
        }
    }
}

void savedAtTheEndAlone(benchmark::State& state)
{
    QuietHost host;
    for (auto _ : state) {
        const std::string config = dataFolder() + "/config.cfg";
        std::vector<std::string> problems;
        sdk().cvars.setSavedValues(readConfig(config, &problems));
        std::string error;
        if (!runScript(host, state)) break;
        if (!problems.empty() || !writeConfig(config, sdk().cvars.valuesToSave(), &error)) {
            state.SkipWithError(problems.empty() ? error.c_str() : problems[0].c_str());
            break;
        }
    }
}

} // namespace

void registerSettingsBenchmarks()
{
    configure(benchmark::RegisterBenchmark("settings/journal", withJournal));
    configure(benchmark::RegisterBenchmark("settings/saved_at_end", savedAtTheEndAlone));
}

} // namespace quorbel_bench
