// libFuzzer target: the overlay driven from the console. Arbitrary bytes as
// console lines (the `ui` commands among them) with the plugin loaded, its
// settings window open and a match of up to 8 191 player records; a frame
// after every line. No input may make Dear ImGui assert, crash the host or
// the plugin, or make a sanitizer report.
//
// The first three bytes choose the match and the overlay's size: bytes 0
// and 1 the number of records (the top bit of byte 0: without cars), byte 2
// the size. The rest are console lines.
//
// Fenced off as in the console fuzzer (no files, only Quorbel), and kept
// quick: `ui frame` runs at most 64 frames and `ui drag` goes at most 2 000
// pixels, and once the plugin's passes have walked a million records,
// commands that start one are skipped.
#include "console.h"
#include "fence.h"
#include "host.h"
#include "language.h"
#include "overlay.h"
#include "plugin_manager.h"
#include "numbers.h"
#include "sdk_state.h"
#include "ui_commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ostrevin_host;

namespace {

const int kSizes[4][2] = {{1280, 720}, {800, 600}, {64, 64}, {4096, 4096}};
const std::size_t kRecordVisits = 1000000;

// Commands after which the plugin may walk the whole match.
bool startsAPass(const std::vector<std::string>& w)
{
    const std::string& c = w[0];
    return c == "player" || c == "car" || c == "countdown" || c == "event" || c == "change_quorbel" || c == "ui";
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + quoteText(w);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536) return -1;
    const int records = size >= 2 ? ((data[0] & 0x1f) << 8) | data[1] : 0;
    const bool cars = size < 1 || !(data[0] & 0x80);
    const int* dims = kSizes[size >= 3 ? data[2] % 4 : 0];
    const std::size_t skip = std::min<std::size_t>(size, 3);
    {
        Host host("");
        host.setSinks(Host::silent());
        Console& console = host.console;
        PluginManager& plugins = host.plugins;
        SdkState& s = sdk();
        Overlay overlay(plugins, dims[0], dims[1]);
        addUiCommands(console, overlay);
        fenceOff(console);
        std::string error;
        if (!plugins.load(QUORBEL_MODULE, &error)) __builtin_trap();

        // The match, made directly: through `player add` each record would
        // start a pass over all those before it.
        Match& m = s.match;
        m.start(MatchMode::Server);
        for (int i = 0; i < records; ++i) {
            PlayerRecord* r = m.addPlayer("p" + std::to_string(i), i % 3 == 0 ? TEAM_BLUE : i % 3 == 1 ? TEAM_ORANGE : 7);
            if (cars) m.spawnCar(*r);
        }
        console.runLine("ui open Quorbel");

        std::size_t visits = 0;
        const std::string text(reinterpret_cast<const char*>(data) + skip, size - skip);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::vector<std::vector<std::string>> commands;
            if (splitLine(text.substr(start, end - start), &commands, &error)) {
                for (std::vector<std::string>& w : commands) {
                    if (w[0] == "ui" && w.size() == 3 && w[1] == "frame")
                        w[2] = std::to_string(std::min(64L, std::abs(std::atol(w[2].c_str()))));
                    if (w[0] == "ui" && w.size() == 4 && w[1] == "drag")
                        w[3] = std::to_string(std::clamp(std::atof(w[3].c_str()), -2000.0, 2000.0));
                    if (startsAPass(w)) {
                        if (visits > kRecordVisits) continue;
                        visits += m.records().size() + 1;
                    }
                    console.runLine(joined(w));
                    overlay.frame();
                }
            }
            start = end + 1;
        }
        plugins.unloadAll();
        // Whatever the input, nothing of the plugin outlives its unload.
        if (s.handles.liveCount() != 0) __builtin_trap();
    }
    return 0;
}
