// libFuzzer target: arbitrary bytes as console lines, with the plugin
// loaded and a match going. No input may crash the host or the plugin, hang
// them, or make a sanitizer report.
//
// Each input runs on a fresh host. Commands that reach outside the process
// are fenced off: `exec` reads no files, and `plugin load` loads only
// Quorbel.
#include "console.h"
#include "fence.h"
#include "host.h"
#include "plugin_manager.h"
#include "sdk_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ostrevin_host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return -1;  // long inputs add nothing but time
    {
        Host host("");
        host.setSinks(Host::silent());
        Console& console = host.console;
        PluginManager& plugins = host.plugins;
        SdkState& s = sdk();
        fenceOff(console);
        std::string error;
        if (!plugins.load(QUORBEL_MODULE, &error)) __builtin_trap();
        console.runLine("match create; player add Ada blue; player add Bo orange");

        const std::string text(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            console.runLine(text.substr(start, end - start));
            start = end + 1;
        }
        plugins.unloadAll();
        // Whatever the input, nothing of the plugin outlives its unload.
        if (s.handles.liveCount() != 0) __builtin_trap();
    }
    return 0;
}
