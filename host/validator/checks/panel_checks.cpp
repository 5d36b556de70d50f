// The settings window swept widget by widget and drawn frame after frame,
// and the behaviour after every reload.
#include "checks/behaviour.h"
#include "checks/check.h"
#include "checks/panel_frames.h"
#include "checks/session.h"
#include "language.h"
#include "numbers.h"
#include "overlay.h"
#include "panel.h"
#include "sdk_state.h"
#include "shrink.h"
#include "ui_commands.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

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
// At most this many looks at the panel: each uses what the one before
// revealed.
const int kRounds = 32;

// Where the host's overlay rests the mouse, away from every window: the
// first frame of a window just opened has it there.
const ImVec2 kResting(PanelFrames::displaySize().x - 2, PanelFrames::displaySize().y - 2);

// What the sweep or the random frames did, over one frame or more: the
// console line of ostrevin-host that does the same ("" where no label names
// the widget: its frames are then `ui mouse` lines), and its frames.
struct Action {
    std::string line;
    std::vector<FrameInput> frames;
    bool keyboard = false;  // it typed: only its line repeats it
    bool scroll = false;    // it scrolled the window: its line repeats it
};

// The console line that moves the mouse as `to` does after `from`, in the
// settings window's own coordinates, with the button's word where it changes.
std::string mouseLine(const FrameInput& from, const FrameInput& to)
{
    std::string line = "ui mouse " + formatCompact(to.mouse.x - PanelFrames::windowPos().x) + " " +
                       formatCompact(to.mouse.y - PanelFrames::windowPos().y);
    if (to.down != from.down) line += to.down ? " down" : " up";
    return line;
}

// The console lines that repeat `actions` after the window is open: with
// `labelled`, each action by its own line where it has one, else by its
// frames as `ui mouse` lines. A frame that only moves the mouse is left out
// (the next press moves it there itself), but for the last, the failing one.
std::vector<std::string> actionLines(const std::vector<Action>& actions, bool labelled)
{
    std::vector<std::string> lines;
    FrameInput last;
    last.mouse = kResting;
    for (std::size_t a = 0; a < actions.size(); ++a) {
        const Action& action = actions[a];
        if (action.scroll || action.keyboard || (labelled && !action.line.empty())) {
            lines.push_back(action.line);
            if (!action.frames.empty()) last = action.frames.back();
            continue;
        }
        for (std::size_t f = 0; f < action.frames.size(); ++f) {
            const FrameInput& frame = action.frames[f];
            const bool final = a + 1 == actions.size() && f + 1 == action.frames.size();
            if (frame.down != last.down || final) lines.push_back(mouseLine(last, frame));
            last = frame;
        }
    }
    return lines;
}

// Frames of one cycle, each checked: the first that leaves Dear ImGui
// otherwise than it found it, runs a frame inside it or changes what the
// whole process shares fails the check. Each action is told to the parent
// as console lines as it begins (each frame's, where it has no line of its
// own), so that a hang comes with the lines that lead up to it.
class CheckedFrames {
public:
    CheckedFrames(PanelFrames& frames, const LoadedPlugin& plugin, Session& session, const Progress& step,
                  const std::string& where)
        : frames_(frames), plugin_(plugin), session_(session), step_(step), where_(where)
    {
        last_.mouse = kResting;
    }

    // Begins an action: what it does, for the report ("" for nothing), and
    // the console line that does it ("" for none).
    void begin(const std::string& doing, const std::string& line, bool keyboard = false, bool scroll = false)
    {
        doing_ = doing;
        stepOnly_.clear();
        actions_.push_back(Action{line, {}, keyboard, scroll});
        if (!line.empty()) step_.consoleLine(line);
    }

    // Begins the window's first frame, which a failure names by its number
    // alone ("cycle 1, frame 1: ..."); the step names the window too, for a
    // hang there.
    void opening(const std::string& caption)
    {
        begin("", "ui frame");
        stepOnly_ = "sweep: the window \"" + caption + "\" opened";
    }

    // One frame of the current action; false (and why()) when it failed.
    bool frame(const FrameInput& input, std::vector<std::string>* text = nullptr)
    {
        if (actions_.empty()) begin("", "");
        Action& action = actions_.back();
        if (action.line.empty()) step_.consoleLine(mouseLine(last_, input));
        action.frames.push_back(input);
        last_ = input;
        ++count_;
        const std::string& told = doing_.empty() ? stepOnly_ : doing_;
        step_(where_ + ": frame " + std::to_string(count_) + (told.empty() ? "" : " (" + told + ")"));
        nested_.clear();
        drawing_ = true;
        const std::string changed = frames_.frame(plugin_, input, text);
        drawing_ = false;
        session_.console.step(1.0 / 60.0);  // as a headless frame of the host's overlay
        const std::string place =
            where_ + ", frame " + std::to_string(count_) + (doing_.empty() ? "" : " (" + doing_ + ")") + ": ";
        std::string why;
        if (!changed.empty()) why = "drawSettings left " + changed;
        else if (!nested_.empty()) why = "drawSettings ran \"" + nested_ + "\": " + refusalInFrame(nested_);
        else why = session_.processChanged();  // the note names the plugin's call
        if (why.empty()) return true;
        why_ = place + why;
        return false;
    }
    bool frame(ImVec2 mouse, bool down)
    {
        FrameInput input;
        input.mouse = mouse;
        input.down = down;
        return frame(input);
    }
    // A line that the panel ran from its drawSettings and that would start
    // a frame inside this one (`ui ...`, `screenshot`), as the host refuses
    // it; nothing outside a frame.
    bool ranInFrame(const std::string& what)
    {
        if (!drawing_) return true;
        if (nested_.empty()) nested_ = what;
        return session_.console.error(refusalInFrame(what));
    }
    ImGuiContext* context() const { return frames_.context(); }
    PanelFrames& frames() { return frames_; }
    const FrameInput& last() const { return last_; }
    const std::vector<Action>& actions() const { return actions_; }
    const std::string& why() const { return why_; }

private:
    PanelFrames& frames_;
    const LoadedPlugin& plugin_;
    Session& session_;
    const Progress& step_;
    std::string where_, why_, doing_, stepOnly_, nested_;
    std::vector<Action> actions_;
    FrameInput last_;
    bool drawing_ = false;
    int count_ = 0;
};

std::string at(ImVec2 p)
{
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
}

// A widget that the sweep found under the mouse: its id, the extent of the
// points that hovered it, the window's scroll then, its label as the host
// finds it without opening anything ("" when none is known) and its name
// for the report, with what opens it ("Advanced/Close").
struct Found {
    ImGuiID id;
    ImRect area;
    float scroll;
    std::string label, name;
    ImVec2 middle() const
    {
        // Its middle row, a little in from its left end (where a widget's
        // label is not).
        return ImVec2(area.Min.x + (area.Max.x - area.Min.x) / 2, area.Min.y + (area.Max.y - area.Min.y) / 2);
    }
    // As the report names it: `the widget "Advanced/Close"`, or where it
    // stands when no label names it (`the widget at 68,191`).
    std::string text() const { return label.empty() ? "the widget at " + at(middle()) : "the widget \"" + name + "\""; }
};

// The labels that a window's text shows, undecorated: "{ 0 } Count" gives
// "Count", "[x] Verbose" "Verbose", "[ Reset ]" "Reset", "> Details"
// "Details", "### Advanced ###" "Advanced"; every row stands for itself
// too, and so does what follows each space in it (Dear ImGui before 1.80
// logs "## Advanced ##", and a value before its label: "narrow Mode").
void addLabels(const std::vector<std::string>& rows, std::set<std::string>* labels)
{
    auto between = [](const std::string& row, const char* open, const char* close) -> std::string {
        const std::size_t a = std::char_traits<char>::length(open), b = std::char_traits<char>::length(close);
        if (row.size() <= a + b || row.compare(0, a, open) != 0 || row.compare(row.size() - b, b, close) != 0)
            return std::string();
        return row.substr(a, row.size() - a - b);
    };
    for (std::string row : rows) {
        row.erase(0, row.find_first_not_of(' '));
        labels->insert(row);
        for (const char* mark : {"[x] ", "[ ] ", "> ", "v "})
            if (row.compare(0, 4, mark) == 0 || row.compare(0, 2, mark) == 0)
                labels->insert(row.substr(std::char_traits<char>::length(mark)));
        const std::size_t close = row.find(" } ");
        if (row.compare(0, 2, "{ ") == 0 && close != std::string::npos) labels->insert(row.substr(close + 3));
        for (const std::string& inner : {between(row, "[ ", " ]"), between(row, "### ", " ###"), between(row, "## ", " ##")})
            if (!inner.empty()) labels->insert(inner);
        for (std::size_t space = row.find(' '); space != std::string::npos; space = row.find(' ', space + 1))
            labels->insert(row.substr(space + 1));
    }
}

// The id of a path of PushID scopes and a label ("Details/count"), as the
// host's overlay reckons it in a window whose id is `seed`.
ImGuiID pathId(const std::string& path, ImGuiID seed)
{
    std::size_t start = 0, slash;
    while ((slash = path.find('/', start)) != std::string::npos) {
        seed = ImHashStr(path.substr(start, slash - start).c_str(), 0, seed);
        start = slash + 1;
    }
    return ImHashStr(path.substr(start).c_str(), 0, seed);
}

// The sweep of the whole panel, in a fixed order (the same at every seed).
class Sweep {
public:
    explicit Sweep(CheckedFrames& frames) : frames_(frames) {}
    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;
    bool run();

private:
    ImGuiContext& g() const { return *frames_.context(); }
    // How far what the window holds reached in the last frame, from the
    // top-left corner of all of it.
    ImVec2 extent() const
    {
        const ImGuiWindow* w = frames_.frames().window();
        return ImVec2(w->DC.CursorMaxPos.x - w->Pos.x + w->Scroll.x, w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y);
    }
    std::string labelOf(ImGuiID id, ImGuiID seed) const;
    bool scrollTo(float y);
    bool scan(const ImRect& area, ImGuiWindow* window, std::vector<Found>* found);
    bool scanWindow(std::vector<Found>* found);
    bool press(ImVec2 p);
    bool drag(const Found& w, float toX);
    bool type(const Found& w, const std::string& text);
    bool choose(const Found& combo, int popupsBefore);
    bool use(const Found& w);

    CheckedFrames& frames_;
    std::set<std::string> labels_;  // every label that the window's text showed
    std::vector<std::string> scopes_;  // the labels of the widgets used so far
    std::set<ImGuiID> seen_;  // every widget that a round before this one saw
    std::string revealer_;    // the name of the widget that changed the window in the last round, if any
    std::vector<ImGuiID> used_;
};

std::string Sweep::labelOf(ImGuiID id, ImGuiID seed) const
{
    for (const std::string& label : labels_)
        if (ImHashStr(label.c_str(), 0, seed) == id) return label;
    for (const std::string& scope : scopes_) {
        const ImGuiID in = pathId(scope, seed);
        for (const std::string& label : labels_)
            if (ImHashStr(label.c_str(), 0, in) == id) return scope + "/" + label;
    }
    return std::string();
}

bool Sweep::scrollTo(float y)
{
    ImGuiWindow* window = frames_.frames().window();
    const float dy = y - window->Scroll.y;
    if (dy == 0) return true;
    frames_.begin("sweep: the window scrolled", "ui scroll " + std::string(dy > 0 ? "+" : "-") +
                                                   formatCompact(std::fabs(dy)), false, true);
    frames_.frames().scrollTo(y);
    FrameInput still;
    still.mouse = frames_.last().mouse;
    still.down = frames_.last().down;
    return frames_.frame(still);
}

// The widgets under a grid of points over `area` of `window`, in the order
// of the grid (rows from the top, each from the left), each once.
bool Sweep::scan(const ImRect& area, ImGuiWindow* window, std::vector<Found>* found)
{
    std::vector<std::string> rows;
    bool first = true;
    for (float y = area.Min.y; y <= area.Max.y; y += kStepY) {
        for (float x = area.Min.x; x <= area.Max.x; x += kStepX) {
            FrameInput input;
            input.mouse = ImVec2(x, y);
            if (!frames_.frame(input, first ? &rows : nullptr)) return false;
            if (first) addLabels(rows, &labels_);
            first = false;
            const ImGuiID id = g().HoveredId;
            if (!id || g().HoveredWindow != window) continue;
            auto f = std::find_if(found->begin(), found->end(), [id](const Found& w) { return w.id == id; });
            if (f == found->end())
                found->push_back(Found{id, ImRect(input.mouse, input.mouse), window->Scroll.y, "", ""});
            else if (f->scroll == window->Scroll.y) f->area.Add(input.mouse);
        }
    }
    for (Found& f : *found)
        if (f.label.empty()) f.label = labelOf(f.id, window->ID);
    return true;
}

// The settings window a view at a time, from its top to the end of what the
// panel drew, as a player scrolls it.
bool Sweep::scanWindow(std::vector<Found>* found)
{
    frames_.begin("", "");
    ImGuiWindow* window = frames_.frames().window();
    float before = -1;
    for (float y = 0;; y = window->Scroll.y + std::max(1.0f, window->InnerClipRect.GetHeight())) {
        if (!scrollTo(std::min(y, window->ScrollMax.y))) return false;
        // A window that scrolls no further has been seen to its end.
        if (window->Scroll.y <= before) return true;
        before = window->Scroll.y;
        frames_.begin("", "");
        const ImRect view = window->InnerClipRect;
        const ImRect area(ImVec2(std::max(kLeft, view.Min.x), std::max(kTop, view.Min.y)),
                          ImVec2(std::min(kRight, view.Max.x - 1), std::min(kBottom, view.Max.y - 1)));
        if (!scan(area, window, found)) return false;
        if (window->Scroll.y >= window->ScrollMax.y) return true;
    }
}

bool Sweep::press(ImVec2 p)
{
    FrameInput input;
    input.mouse = p;
    if (!frames_.frame(input)) return false;
    input.down = true;
    if (!frames_.frame(input)) return false;
    input.down = false;
    return frames_.frame(input);
}

bool Sweep::drag(const Found& w, float toX)
{
    const ImVec2 p = w.middle();
    const std::string side = toX < p.x ? "left" : "right";
    frames_.begin("sweep: " + w.text() + " dragged to the " + side,
                  w.label.empty() ? "" : "ui drag " + quoteText(w.label) + " " + formatCompact(toX - p.x));
    return frames_.frame(p, false) && frames_.frame(p, true) && frames_.frame(ImVec2(toX, p.y), true) &&
           frames_.frame(ImVec2(toX, p.y), false);
}

// A text typed into the field, as `ui type` types it: the field clicked,
// its text selected (Ctrl+A), the text typed, Enter.
bool Sweep::type(const Found& w, const std::string& text)
{
    frames_.begin("sweep: \"" + text + "\" typed into " + w.text(),
                  "ui type " + quoteText(w.label) + " " + quoteText(text), true);
    const ImVec2 p = w.middle();
    if (!press(p)) return false;
    FrameInput input;
    input.mouse = p;
    input.ctrl = true;
    input.key = ImGuiKey_A;
    if (!frames_.frame(input)) return false;
    input = FrameInput();
    input.mouse = p;
    if (!frames_.frame(input)) return false;
    input.typed = text;
    if (!frames_.frame(input)) return false;
    input.typed.clear();
    input.key = ImGuiKey_Enter;
    if (!frames_.frame(input)) return false;
    input.key = -1;
    return frames_.frame(input);
}

// Each entry of the list that the combo (or the button) opened, chosen in
// turn, the list opened again before each.
bool Sweep::choose(const Found& combo, int popupsBefore)
{
    frames_.begin("sweep: the list of " + combo.text(), "");
    // A list takes its size in the frame after it opened.
    if (!frames_.frame(combo.middle(), false)) return false;
    ImGuiWindow* popup = g().OpenPopupStack.Size > popupsBefore ? g().OpenPopupStack.back().Window : nullptr;
    if (!popup || !popup->Active) return true;
    std::vector<Found> entries;
    const ImVec2 display = PanelFrames::displaySize();
    const ImRect area(ImVec2(std::max(1.0f, popup->Pos.x + 4), std::max(1.0f, popup->Pos.y + 2)),
                      ImVec2(std::min(display.x - 1, popup->Pos.x + popup->Size.x - 4),
                             std::min(display.y - 1, popup->Pos.y + popup->Size.y - 2)));
    if (!scan(area, popup, &entries)) return false;
    for (const Found& entry : entries) {
        // Named through its list, as `ui click "Mode/wide"` reaches it.
        const bool named = !combo.label.empty() && !entry.label.empty();
        Found chosen = entry;
        chosen.label = named ? combo.label + "/" + entry.label : std::string();
        chosen.name = named ? combo.name + "/" + entry.label : std::string();
        frames_.begin("sweep: " + chosen.text() + " chosen", named ? "ui click " + quoteText(chosen.label) : "");
        if (g().OpenPopupStack.Size <= popupsBefore && !press(combo.middle())) return false;
        if (!press(entry.middle())) return false;
    }
    return true;
}

// A widget used as a player uses it: dragged to the far left and the far
// right (a slider to its bounds), clicked in its middle (a slider to its
// middle; a button pressed; a switch flipped; a tree node, header or tab
// opened); then a text field typed into (a word, a number, nothing), and
// each entry of a list that it opened chosen.
bool Sweep::use(const Found& w)
{
    if (!scrollTo(w.scroll)) return false;
    for (float toX : {1.0f, PanelFrames::displaySize().x - 1})
        if (!drag(w, toX)) return false;
    const int popups = g().OpenPopupStack.Size;
    frames_.begin("sweep: " + w.text() + " clicked",
                  w.label.empty() ? "" : "ui click " + quoteText(w.label));
    if (!press(w.middle())) return false;
    if (g().ActiveId == w.id && g().InputTextState.ID == w.id && !w.label.empty()) {
        for (const char* text : {"word", "12", ""})
            if (!type(w, text)) return false;
    } else if (g().OpenPopupStack.Size > popups) {
        return choose(w, popups);
    }
    return true;
}

// Every widget of the panel used in a fixed order (that of the grid over
// each view of the window, from its top), then the same again for what
// that revealed, until nothing new shows. A widget that changes what the
// window holds (a tree node opened moves what is below it) ends the round:
// the next looks again before it uses another.
bool Sweep::run()
{
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Found> found;
        if (!scanWindow(&found)) return false;
        bool any = false;
        std::string revealer;
        for (Found& w : found) {
            if (std::find(used_.begin(), used_.end(), w.id) != used_.end()) continue;
            used_.push_back(w.id);
            any = true;
            // Named after what revealed it: the widget whose use changed
            // the window before the round that first saw it.
            if (w.label.find('/') == std::string::npos && seen_.count(w.id) == 0 && !revealer_.empty())
                w.name = revealer_ + "/" + w.label;
            else
                w.name = w.label;
            const ImVec2 content = extent();
            if (!use(w)) return false;
            if (!w.label.empty()) scopes_.push_back(w.label);
            const ImVec2 now = extent();
            if (now.x != content.x || now.y != content.y) {
                revealer = w.label.empty() ? std::string() : w.name;
                break;
            }
        }
        for (const Found& w : found) seen_.insert(w.id);
        revealer_ = revealer;
        if (!any) break;
    }
    frames_.begin("", "");
    return true;
}

// What runs the console lines of a report in the host's own overlay, with
// its own `ui` commands, as ostrevin-host runs them: the index of the first
// line at which the plain host shows the failure (a panel's fault, a line
// refused inside a frame, a change to what the process shares), -1 when
// none does. The plugins are unloaded after.
int firstFailingLine(Session& session, const std::vector<std::string>& lines)
{
    Console& console = session.console;
    if (session.plugins.plugins().empty()) sdk().restartClock();  // as the plain host starts
    console.removeCommand("ui");
    console.removeCommand("screenshot");
    int failed = -1;
    {
        Overlay overlay(session.plugins, int(PanelFrames::displaySize().x), int(PanelFrames::displaySize().y));
        addUiCommands(console, overlay);
        long refused = 0;
        const auto err = console.err;
        console.err = [&](const std::string& message) {
            if (overlay.drawing()) ++refused;
            if (err) err(message);
        };
        session.processChanged();
        for (std::size_t i = 0; i < lines.size() && failed < 0; ++i) {
            const long faults = overlay.panelFaults(), before = refused;
            console.runLine(lines[i]);
            const bool changed = !session.processChanged().empty();
            if (overlay.panelFaults() != faults || refused != before || changed) failed = static_cast<int>(i);
        }
        console.err = err;
        session.plugins.unloadAll();
        console.removeCommand("ui");
        console.removeCommand("screenshot");
    }
    sdk().match.end();
    return failed;
}

// The console lines that repeat a failure of the frames of `checked`: the
// plugin loaded and its window opened, then its actions by their lines (by
// the labels of their widgets), or else by their frames (`ui mouse`); each
// shrunk to the fewest lines that still fail in the host's settings window
// on the plugin loaded afresh. Empty when neither does.
std::vector<std::string> repeatingLines(Session& session, const std::string& path, const std::string& caption,
                                        const CheckedFrames& checked, const Progress& step)
{
    const std::vector<std::string> start{"plugin load " + quoteText(path), "ui open " + quoteText(caption)};
    for (bool labelled : {true, false}) {
        const std::vector<std::string> lines = actionLines(checked.actions(), labelled);
        auto fails = [&](const std::vector<std::string>& candidate) {
            step("shrinking: " + std::to_string(candidate.size()) + " console lines");
            std::vector<std::string> all = start;
            all.insert(all.end(), candidate.begin(), candidate.end());
            const int at = firstFailingLine(session, all);
            return at < int(start.size()) ? -1 : at - int(start.size());
        };
        if (fails(lines) < 0) continue;
        std::vector<std::string> shrunk = start;
        for (const std::string& line : shrinkFailing(lines, fails, 200)) shrunk.push_back(line);
        return shrunk;
    }
    return std::vector<std::string>();
}

// A failure of the frames of `checked`, with the console lines that repeat
// it in ostrevin-host.
CheckResult stacksFailure(Session& session, LoadedPlugin* p, const std::string& path, const std::string& caption,
                          const CheckedFrames& checked, const Progress& step)
{
    sdk().match.end();
    std::string error;
    session.plugins.unload(p->className, &error, nullptr);
    const std::vector<std::string> lines = repeatingLines(session, path, caption, checked, step);
    if (lines.empty())
        return fail(checked.why(), {"its frames, replayed in the host's settings window on the plugin loaded afresh,",
                                    "do not fail there: no console lines repeat it"});
    std::vector<std::string> details{"the frames that still fail, as console lines for ostrevin-host:"};
    details.insert(details.end(), lines.begin(), lines.end());
    return fail(checked.why(), details);
}

// Stands in for the host's `ui` and `screenshot` while the validator draws
// the panel: a line of them that the panel runs from inside its frame is
// refused, as the host refuses it, and fails the frame.
void addStandIns(Console& console, CheckedFrames& checked)
{
    for (const char* name : {"ui", "screenshot"}) {
        const std::string command = name;
        console.addCommand(command, command + " ...", "the host's overlay (the validator draws the panel itself)",
                           [&checked, command](const std::vector<std::string>& w) {
                               return checked.ranInFrame(command + (command == "ui" && w.size() > 1 ? " " + w[1] : ""));
                           });
    }
}

// One cycle of the check: the sweep, then frames at random.
CheckResult stacksCycle(Session& session, LoadedPlugin* p, const std::string& path, const std::string& caption,
                        int cycle, const ValidatorOptions& options, const Progress& step)
{
    const std::string where = cycleText(cycle);
    PanelFrames frames;
    step(where + ": bindUiContext");
    frames.bind(*p);
    sdk().match.start(MatchMode::Server);
    CheckedFrames checked(frames, *p, session, step, where);
    addStandIns(session.console, checked);
    session.processChanged();  // what its load changed is the load's
    // The same sweep at every seed: what it can show fails every run.
    checked.opening(caption);
    Sweep sweep(checked);
    if (!checked.frame(kResting, false) || !sweep.run())
        return stacksFailure(session, p, path, caption, checked, step);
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
        if (!checked.frame(mouse, down)) return stacksFailure(session, p, path, caption, checked, step);
    }
    session.console.removeCommand("ui");
    session.console.removeCommand("screenshot");
    return pass();
}

} // namespace

CheckResult checkPanelStacks(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    Session session(options);
    const int cycles = std::max(2, options.cycleCount() / 2);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string where = cycleText(cycle);
        std::string error, caption;
        step(where + ": loading");
        if (cycle > 1) step.consoleLine("plugin load " + quoteText(path));
        LoadedPlugin* p = session.load(path, &error);
        if (!p) return fail(where + ": " + error);
        if (!p->panel) return pass();  // no settings window: nothing to draw
        // The host cannot open a window without a caption: neither can a player.
        step(where + ": settingsTitle");
        session.errors.clear();
        if (!panelTitle(*p, &caption, &error))
            return fail(where + ": " + error + (session.errors.empty() ? "" : " (" + session.errors.back() + ")"),
                        {"as console lines for ostrevin-host:", "plugin load " + quoteText(path),
                         "ui open " + quoteText(p->className)});
        step.consoleLine("ui open " + quoteText(caption));
        const CheckResult r = stacksCycle(session, p, path, caption, cycle, options, step);
        if (r.outcome != CheckResult::Passed) return r;
        step(where + ": unloading");
        step.consoleLine("plugin unload " + p->className);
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
