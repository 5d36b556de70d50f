// The settings window's stacks frame after frame, and the behaviour after
// every reload.
#include "checks/check.h"
#include "checks/panel_frames.h"
#include "checks/session.h"

#include <algorithm>
#include <map>
#include <random>

namespace ostrevin {
namespace validator {

CheckResult checkPanelStacks(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    Session session(options);
    const int cycles = std::max(2, options.cycleCount() / 2);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string where = cycleText(cycle);
        std::string error;
        step(where + ": loading");
        LoadedPlugin* p = session.load(path, &error);
        if (!p) return fail(where + ": " + error);
        if (!p->panel) return pass();  // no settings window: nothing to draw
        PanelFrames frames;
        step(where + ": bindUiContext");
        frames.bind(*p);
        sdk().match.start(MatchMode::Server);
        std::mt19937 rng(options.seed + static_cast<unsigned>(cycle));
        std::uniform_real_distribution<float> x(40, 600), y(40, 440);
        std::uniform_int_distribution<int> press(0, 3);
        ImVec2 mouse(1200, 700);
        bool down = false;
        for (int f = 0; f < options.frameCount(); ++f) {
            if (press(rng) == 0) down = !down;
            if (!down) mouse = ImVec2(x(rng), y(rng));
            else mouse.x += std::uniform_real_distribution<float>(-20, 20)(rng);
            step(where + ": frame " + std::to_string(f + 1));
            const std::string changed = frames.frame(*p, mouse, down, nullptr);
            session.console.runQueue();
            if (!changed.empty())
                return fail(where + ", frame " + std::to_string(f + 1) + ": drawSettings left " + changed);
        }
        step(where + ": unloading");
        sdk().match.end();
        session.plugins.unload(p->className, &error, nullptr);
    }
    return pass();
}

namespace {

// What one cycle saw, to be compared with the first cycle's.
struct Behaviour {
    std::vector<std::string> logs, panel, errors;
    std::string cars;
    std::map<std::string, std::string> variables;
};

std::string firstDifference(const Behaviour& a, const Behaviour& b)
{
    if (a.logs != b.logs) {
        std::size_t i = 0;
        while (i < a.logs.size() && i < b.logs.size() && a.logs[i] == b.logs[i]) ++i;
        return "its log lines differ at line " + std::to_string(i + 1) + ": \"" +
               (i < a.logs.size() ? a.logs[i] : std::string("(none)")) + "\" then \"" +
               (i < b.logs.size() ? b.logs[i] : std::string("(none)")) + "\"";
    }
    if (a.panel != b.panel) return "its panel draws differently";
    if (a.errors != b.errors) return "its code fails differently";
    if (a.cars != b.cars) return "the cars end up differently: " + a.cars + " then " + b.cars;
    if (a.variables != b.variables) return "its console variables end up differently";
    return std::string();
}

} // namespace

CheckResult checkReload(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    Session session(options);
    SdkState& s = sdk();
    std::map<std::string, std::string> startValues;
    Behaviour first;
    for (int cycle = 1; cycle <= options.cycleCount(); ++cycle) {
        const std::string where = cycleText(cycle);
        std::string error;
        session.logs.clear();
        session.errors.clear();
        step(where + ": loading");
        LoadedPlugin* p = session.load(path, &error);
        if (!p) return fail(where + ": " + error);
        if (cycle == 1) startValues = variables();
        for (const auto& kv : startValues)
            if (ConsoleVariable* v = s.cvars.find(kv.first)) v->set(kv.second);
        session.use(*p, step, where);
        Behaviour seen;
        if (p->panel) {
            PanelFrames frames;
            step(where + ": bindUiContext");
            frames.bind(*p);
            step(where + ": a frame of the panel");
            frames.frame(*p, ImVec2(1200, 700), false, &seen.panel);
            session.console.runQueue();
        }
        seen.logs = session.logs;
        seen.errors = session.errors;
        seen.cars = snapshotCars();
        seen.variables = variables();
        s.match.end();
        step(where + ": unloading");
        session.plugins.unload(p->className, &error, nullptr);
        if (cycle == 1) {
            first = seen;
        } else {
            const std::string d = firstDifference(first, seen);
            if (!d.empty()) return fail(where + ": " + d);
        }
    }
    return pass();
}

} // namespace validator
} // namespace ostrevin
