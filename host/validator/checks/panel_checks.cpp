// The settings window's stacks frame after frame, and the behaviour after
// every reload.
#include "checks/behaviour.h"
#include "checks/check.h"
#include "checks/panel_frames.h"
#include "checks/session.h"
#include "language.h"
#include "numbers.h"
#include "overlay.h"
#include "panel.h"
#include "shrink.h"

#include <algorithm>
#include <map>
#include <random>

namespace ostrevin_host {
namespace validator {

namespace {

// The settings window of PanelFrames, less its title bar: where the sweep
// looks for widgets. The right edge stays clear of the window's resize
// grip: a drag there would resize the window, which the validator pins
// back each frame and the host's overlay does not, so that a failure found
// there would not replay.
const float kLeft = PanelFrames::windowPos().x + 4, kTop = PanelFrames::windowPos().y + 22,
            kRight = PanelFrames::windowPos().x + PanelFrames::windowSize().x - 20,
            kBottom = PanelFrames::windowPos().y + PanelFrames::windowSize().y - 4;
const float kStepX = 16, kStepY = 6;

// Where the mouse was in a frame, and whether its button was down.
struct Mouse {
    ImVec2 at;
    bool down;
};

// Frames of one cycle, each checked: the first that leaves Dear ImGui
// otherwise than it found it fails the check.
class CheckedFrames {
public:
    CheckedFrames(PanelFrames& frames, const LoadedPlugin& plugin, Session& session, const Progress& step,
                  const std::string& where)
        : frames_(frames), plugin_(plugin), session_(session), step_(step), where_(where)
    {
    }

    // One frame; false (and why()) when it left something.
    bool frame(ImVec2 mouse, bool down)
    {
        ++count_;
        mice_.push_back(Mouse{mouse, down});
        step_(where_ + ": frame " + std::to_string(count_) + (doing_.empty() ? "" : " (" + doing_ + ")"));
        const std::string changed = frames_.frame(plugin_, mouse, down, nullptr);
        session_.console.step(1.0 / 60.0);  // as a headless frame of the host's overlay
        if (changed.empty()) return true;
        why_ = where_ + ", frame " + std::to_string(count_) + (doing_.empty() ? "" : " (" + doing_ + ")") +
               ": drawSettings left " + changed;
        return false;
    }
    ImGuiID hovered() const { return frames_.context()->HoveredId; }
    // The mouse of every frame so far, the failing one last.
    const std::vector<Mouse>& mice() const { return mice_; }
    const std::string& why() const { return why_; }
    // What the frames that follow do, for the report ("" for nothing).
    void doing(const std::string& what) { doing_ = what; }

private:
    PanelFrames& frames_;
    const LoadedPlugin& plugin_;
    Session& session_;
    const Progress& step_;
    std::string where_, why_, doing_;
    std::vector<Mouse> mice_;
    int count_ = 0;
};

// A widget that the sweep found under the mouse: its id and the extent of
// the points that hovered it.
struct Found {
    ImGuiID id;
    ImRect area;
};

std::string at(ImVec2 p)
{
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
}

// The widgets under a grid of points over the window, in the order of the
// grid (rows from the top, each from the left), each once.
bool scan(CheckedFrames& frames, std::vector<Found>* found)
{
    found->clear();
    for (float y = kTop; y <= kBottom; y += kStepY) {
        for (float x = kLeft; x <= kRight; x += kStepX) {
            if (!frames.frame(ImVec2(x, y), false)) return false;
            const ImGuiID id = frames.hovered();
            if (!id) continue;
            auto f = std::find_if(found->begin(), found->end(), [id](const Found& w) { return w.id == id; });
            if (f == found->end()) found->push_back(Found{id, ImRect(ImVec2(x, y), ImVec2(x, y))});
            else f->area.Add(ImVec2(x, y));
        }
    }
    return true;
}

// What the panel draws, used in a fixed order: every widget under the grid
// dragged to the far left and to the far right (a slider to its bounds),
// then clicked in its middle (a slider to its middle; a button pressed; a
// switch flipped; a tree node or header opened). Then the same again for
// what that revealed, until nothing new shows.
bool sweep(CheckedFrames& frames)
{
    std::vector<ImGuiID> used;
    const ImVec2 farLeft(1, 0), farRight(1279, 0);
    for (int round = 0; round < 8; ++round) {
        frames.doing("");
        std::vector<Found> found;
        if (!scan(frames, &found)) return false;
        bool any = false;
        for (const Found& w : found) {
            if (std::find(used.begin(), used.end(), w.id) != used.end()) continue;
            used.push_back(w.id);
            any = true;
            // Its middle row, a little in from its left end (where a
            // widget's label is not).
            const ImVec2 p(w.area.Min.x + (w.area.Max.x - w.area.Min.x) / 2, w.area.Min.y + (w.area.Max.y - w.area.Min.y) / 2);
            for (const ImVec2& to : {farLeft, farRight}) {
                frames.doing("sweep: the widget at " + at(p) + " dragged to the " + (to.x < p.x ? "left" : "right"));
                if (!frames.frame(p, false) || !frames.frame(p, true) || !frames.frame(ImVec2(to.x, p.y), true) ||
                    !frames.frame(ImVec2(to.x, p.y), false))
                    return false;
            }
            frames.doing("sweep: the widget at " + at(p) + " clicked");
            if (!frames.frame(p, false) || !frames.frame(p, true) || !frames.frame(p, false)) return false;
        }
        if (!any) break;
    }
    frames.doing("");
    return true;
}

// The index of the first of `mice` whose frame the host's own overlay
// reports as a panel's fault, replayed as `ui mouse` replays it (in the
// settings window's own coordinates) on the plugin loaded afresh; -1 when
// none does.
int firstFault(Session& session, const std::string& path, const std::vector<Mouse>& mice)
{
    std::string error;
    LoadedPlugin* p = session.load(path, &error);
    if (!p) return -1;
    int failed = -1;
    {
        Overlay overlay(session.plugins, int(PanelFrames::displaySize().x), int(PanelFrames::displaySize().y));
        overlay.afterFrame = [&session](double seconds) { session.console.step(seconds); };
        sdk().match.start(MatchMode::Server);
        if (overlay.open(*p, &error)) {
            const ImVec2 origin = PanelFrames::windowPos();
            bool down = false;
            for (std::size_t i = 0; i < mice.size() && failed < 0; ++i) {
                const ImVec2 at(mice[i].at.x - origin.x, mice[i].at.y - origin.y);
                const int button = mice[i].down == down ? -1 : mice[i].down ? 1 : 0;
                down = mice[i].down;
                const long faults = overlay.panelFaults();
                overlay.mouseInWindow(at, button, &error);
                if (overlay.panelFaults() != faults) failed = static_cast<int>(i);
            }
        }
        sdk().match.end();
    }
    session.plugins.unload(p->className, &error, nullptr);
    return failed;
}

// The console lines that load the plugin, open its settings window and move
// the mouse as `mice` does, each frame one `ui mouse` line in the window's
// own coordinates, with the button's word where it changes.
std::vector<std::string> consoleLines(const std::string& path, const std::string& caption,
                                      const std::vector<Mouse>& mice)
{
    std::vector<std::string> lines{"plugin load " + quoteText(path), "ui open " + quoteText(caption)};
    bool down = false;
    for (const Mouse& m : mice) {
        std::string line = "ui mouse " + formatCompact(m.at.x - PanelFrames::windowPos().x) + " " +
                           formatCompact(m.at.y - PanelFrames::windowPos().y);
        if (m.down != down) line += m.down ? " down" : " up";
        down = m.down;
        lines.push_back(line);
    }
    return lines;
}

// A failure of the frames of `checked`, with the console lines that repeat
// it in ostrevin-host: the frames up to the failing one, shrunk to those
// that still fail in the host's settings window on a plugin loaded afresh.
CheckResult stacksFailure(Session& session, LoadedPlugin* p, const std::string& path, const CheckedFrames& checked,
                          const Progress& step)
{
    std::string caption, error;
    if (!panelTitle(*p, &caption, &error)) {
        sdk().match.end();
        std::string ignored;
        session.plugins.unload(p->className, &ignored, nullptr);
        return fail(checked.why(), {error + ": no console lines can open its window to repeat it"});
    }
    sdk().match.end();
    session.plugins.unload(p->className, &error, nullptr);
    std::vector<Mouse> mice = checked.mice();
    if (firstFault(session, path, mice) < 0)
        return fail(checked.why(), {"its frames, replayed in the host's settings window on the plugin loaded afresh,",
                                    "do not fail there: no console lines repeat it"});
    mice = shrinkFailing(
        mice,
        [&](const std::vector<Mouse>& candidate) {
            step("shrinking: " + std::to_string(candidate.size()) + " frames");
            return firstFault(session, path, candidate);
        },
        200);
    std::vector<std::string> details{"the frames that still fail, as console lines for ostrevin-host:"};
    for (const std::string& line : consoleLines(path, caption, mice)) details.push_back(line);
    return fail(checked.why(), details);
}

} // namespace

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
        CheckedFrames checked(frames, *p, session, step, where);
        // The same sweep at every seed: what it can show fails every run.
        if (!sweep(checked)) return stacksFailure(session, p, path, checked, step);
        // Then frames at random, which depend on the seed.
        std::mt19937 rng(options.seed + static_cast<unsigned>(cycle));
        std::uniform_real_distribution<float> x(kLeft, kRight), y(kTop, kBottom);
        std::uniform_int_distribution<int> press(0, 3);
        ImVec2 mouse(1200, 700);
        bool down = false;
        for (int f = 0; f < options.frameCount(); ++f) {
            if (press(rng) == 0) down = !down;
            if (!down) mouse = ImVec2(x(rng), y(rng));
            else mouse.x += std::uniform_real_distribution<float>(-20, 20)(rng);
            if (!checked.frame(mouse, down)) return stacksFailure(session, p, path, checked, step);
        }
        step(where + ": unloading");
        sdk().match.end();
        session.plugins.unload(p->className, &error, nullptr);
    }
    return pass();
}

namespace {

// What one cycle did against what the first did: the first difference, in
// its log lines, its panel, its faults, the cars and its variables; "" when
// there is none.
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
        beginScene(session);
        step(where + ": loading");
        LoadedPlugin* p = session.load(path, &error);
        if (!p) return fail(where + ": " + error);
        if (cycle == 1) startValues = variables();
        for (const auto& kv : startValues)
            if (ConsoleVariable* v = s.cvars.find(kv.first)) v->set(kv.second);
        session.use(*p, step, where);
        const Behaviour seen =
            sceneBehaviour(session, panelRows(session, *p, {ImVec2(1200, 700)}, step, where, "a frame of the panel"));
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
} // namespace ostrevin_host
