// What a plugin did in a scene of a check (loaded, used, its settings
// window drawn, unloaded), taken whole so that two scenes can be compared:
// the reload check compares each cycle's with the first's, the locale check
// a scene's under a decimal-comma locale with the same under C.
#pragma once

#include "checks/check.h"
#include "checks/session.h"

#include <imgui.h>

#include <map>
#include <string>
#include <vector>

namespace ostrevin_host {
namespace validator {

/// What the plugins of a session did in one scene.
struct Behaviour {
    std::vector<std::string> logs;    ///< their log lines
    std::vector<std::string> errors;  ///< what went wrong in their code ("Name: message")
    std::vector<std::string> out;     ///< what the console wrote
    std::vector<std::string> panel;   ///< the rows that the settings window drew, frame after frame
    std::string cars;                 ///< the scale and mass of every record's car (snapshotCars)
    std::map<std::string, std::string> variables;  ///< their console variables (variables())
};

/// Begins a scene: the session forgets what it heard before, so that what
/// it hears from now on is this scene's alone.
void beginScene(Session& session);

/// The rows that the plugin's settings window draws (its tooltips too) in
/// one frame for each place of the mouse in `mice`, the button up, in a Dear
/// ImGui of their own bound to the plugin; the console's queue runs after
/// them. The steps: "WHERE: bindUiContext", then "WHERE: WHAT" before the
/// frames. None, and no step, when the plugin has no settings window.
std::vector<std::string> panelRows(Session& session, const LoadedPlugin& plugin, const std::vector<ImVec2>& mice,
                                   const Progress& step, const std::string& where, const std::string& what);

/// What the plugins did since beginScene: what the session heard, with
/// `panel` (from panelRows), and the cars and the variables as they are now.
Behaviour sceneBehaviour(const Session& session, std::vector<std::string> panel);

} // namespace validator
} // namespace ostrevin_host
