/*
 * Captures what the plugins did during one scene. beginScene clears the session's logs, errors and
 * console output, so sceneBehaviour later reads only what happened since. panelRows draws the
 * settings window once per mouse position in a fresh PanelFrames, concatenating each frame's rows.
 * It then runs the console's queue, so what the panel queued takes effect before the scene is
 * read.
 */
#include "checks/behaviour.h"

#include "checks/panel_frames.h"

#include <utility>

namespace ostrevin_host {
namespace validator {

void beginScene(Session& session)
{
    session.logs.clear();
    session.errors.clear();
    session.out.clear();
}

std::vector<std::string> panelRows(Session& session, const LoadedPlugin& plugin, const std::vector<ImVec2>& mice,
                                   const Progress& step, const std::string& where, const std::string& what)
{
    std::vector<std::string> rows;
    if (!plugin.panel) return rows;
    PanelFrames frames;
    step(where + ": bindUiContext");
    frames.bind(plugin);
    step(where + ": " + what);
    std::vector<std::string> text;
    for (const ImVec2& mouse : mice) {
        frames.frame(plugin, mouse, false, &text);
        rows.insert(rows.end(), text.begin(), text.end());
    }
    session.console.runQueue();
    return rows;
}

Behaviour sceneBehaviour(const Session& session, std::vector<std::string> panel)
{
    Behaviour b;
    b.logs = session.logs;
    b.errors = session.errors;
    b.out = session.out;
    b.panel = std::move(panel);
    b.cars = snapshotCars();
    b.variables = variables();
    return b;
}

} // namespace validator
} // namespace ostrevin_host
