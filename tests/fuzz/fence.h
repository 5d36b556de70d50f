// What the fuzz targets fence off: commands that reach outside the process.
// `exec` reads no files, and `plugin load` loads only Quorbel.
#pragma once

#include "console.h"

#include <string>
#include <vector>

namespace ostrevin_host {

inline void fenceOff(Console& console)
{
    console.addCommand("exec", "exec FILE", "(no files while fuzzing)", [&console](const std::vector<std::string>&) {
        return console.error("exec reads no files here");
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
                           return console.error(error);
                       });
}

} // namespace ostrevin_host
