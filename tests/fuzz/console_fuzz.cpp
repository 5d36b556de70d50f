// libFuzzer target: arbitrary bytes as console lines, with the plugin
// loaded and a match going. No input may crash the host or the plugin, hang
// them, or make a sanitizer report.
//
// Each input runs on a fresh host. Commands that reach outside the process
// are fenced off: `exec` reads no files, and `plugin load` loads only
// Quorbel.
#include "console.h"
#include "plugin_manager.h"
#include "pluginsdk/sdk_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ostrevin;

namespace {

void fenceOff(Console& console)
{
    console.addCommand("exec", "exec FILE", "(no files while fuzzing)", [&console](const std::vector<std::string>&) {
        console.err("exec reads no files here");
        return false;
    });
    console.addCommand("plugin", "plugin load Quorbel | unload NAME | list", "(Quorbel only while fuzzing)",
                       [&console](const std::vector<std::string>& w) {
                           std::string error;
                           if (w.size() == 3 && w[1] == "load") {
                               if (console.plugins().load(QUORBEL_MODULE, &error)) return true;
                           } else if (w.size() == 3 && w[1] == "unload") {
                               if (console.plugins().unload(w[2], &error)) return true;
                           } else if (w.size() == 2 && w[1] == "list") {
                               return true;
                           }
                           console.err(error);
                           return false;
                       });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return -1;  // long inputs add nothing but time
    SdkState& s = sdk();
    s.reset();
    s.logSink = [](OwnerId, const std::string&) {};
    s.errorSink = [](OwnerId, const std::string&) {};
    {
        PluginManager plugins;
        Console console(plugins, "");
        console.out = [](const std::string&) {};
        console.err = [](const std::string&) {};
        console.note = [](const std::string&) {};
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
    s.reset();
    return 0;
}
