/*
 * Runs a plugin module through a fixed series of checks and prints one verdict line per check,
 * then a "N passed, N failed" tally. It first opens the module by itself to inspect its exports
 * record and exercise getPlugin and deleteMe outside the host's lifetime code. Then it loads, uses
 * and unloads the module through PluginManager for options.cycles cycles. Each cycle starts a
 * five-player match, fires the plugin's hooked events, runs its commands and drives its settings
 * panel in a private headless Dear ImGui context (Frames). Problems are gathered per kind during
 * the cycles and turned into checks only after the last cycle.
 */
#include "validator.h"

#include "console.h"
#include "module_loader.h"
#include "plugin_manager.h"
#include "pluginsdk/numbers.h"

#include <imgui.h>
#include <imgui_internal.h>
#include "imgui_compat.h"

#include <cstring>
#include <map>
#include <random>
#include <sstream>

namespace ostrevin {

namespace {

typedef std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin> Instance;

// Tallies checks and prints each verdict through `print`; both prefixes are seven characters wide
// so the names line up.
struct Results {
    int passed = 0, failed = 0;
    std::function<void(const std::string&)> print;

    // The reason is appended only to a failure with a non-empty `why`, e.g. "FAILED getPlugin is
    // stable: two calls returned two addresses".
    void check(bool ok, const std::string& name, const std::string& why = std::string())
    {
        (ok ? passed : failed)++;
        print(std::string(ok ? "ok     " : "FAILED ") + name + (ok || why.empty() ? "" : ": " + why));
    }
};

// The sizes of every stack of Dear ImGui that a panel may push onto.
struct StackSizes {
    int windows = 0, ids = 0, colours = 0, styles = 0, fonts = 0, focus = 0, items = 0, groups = 0, popups = 0,
        widths = 0, wraps = 0;

    // Reads the current context; the id, item width and wrap position stacks belong to the current
    // window and count as 0 when there is none.
    static StackSizes now()
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* w = g.CurrentWindow;
        StackSizes s;
        s.windows = g.CurrentWindowStack.Size;
        s.ids = w ? w->IDStack.Size : 0;
        s.colours = imgui_compat::colourStackSize(g);
        s.styles = imgui_compat::styleStackSize(g);
        s.fonts = g.FontStack.Size;
        s.focus = imgui_compat::focusStackSize(g);
        s.items = imgui_compat::itemFlagsStackSize(g);
        s.groups = imgui_compat::groupStackSize(g);
        s.popups = g.BeginPopupStack.Size;
        s.widths = w ? w->DC.ItemWidthStack.Size : 0;
        s.wraps = w ? w->DC.TextWrapPosStack.Size : 0;
        return s;
    }

    // Names each stack whose size differs, joined by ", ": ids 3 before and 4 after gives "ids 3
    // -> 4". Returns "" when all sizes match.
    std::string differences(const StackSizes& after) const
    {
        std::string d;
        auto one = [&](const char* name, int a, int b) {
            if (a != b) d += std::string(d.empty() ? "" : ", ") + name + " " + std::to_string(a) + " -> " + std::to_string(b);
        };
        one("windows", windows, after.windows);
        one("ids", ids, after.ids);
        one("colours", colours, after.colours);
        one("style vars", styles, after.styles);
        one("fonts", fonts, after.fonts);
        one("focus scopes", focus, after.focus);
        one("item flags", items, after.items);
        one("groups", groups, after.groups);
        one("popups", popups, after.popups);
        one("item widths", widths, after.widths);
        one("wrap positions", wraps, after.wraps);
        return d;
    }
};

// A headless Dear ImGui of the validator's own, in which a panel is drawn
// inside a window, as the host's overlay does.
class Frames {
public:
    // The fixed display size and delta time make every frame lay out alike. The font atlas is
    // built here because NewFrame needs it. The clipboard callbacks send what LogToClipboard
    // collects into logged_ instead of the system clipboard.
    Frames()
    {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        io.ClipboardUserData = this;
        // LogFinish hands the collected text to this callback, which appends it to logged_.
        io.SetClipboardTextFn = [](void* self, const char* text) { static_cast<Frames*>(self)->logged_ += text; };
        io.GetClipboardTextFn = [](void* self) { return static_cast<Frames*>(self)->logged_.c_str(); };
    }
    ~Frames() { ImGui::DestroyContext(context_); }

    ImGuiContext* context() const { return context_; }

    // One frame of the panel; the mouse at `mouse` with the button `down`.
    // Returns the stack sizes that the panel changed ("" when none), after
    // repairing them so that the frame can end.
    std::string frame(Ostrevin::Plugin::PluginSettingsWindow& panel, const std::string& title, OwnerId owner,
                      ImVec2 mouse, bool down, std::vector<std::string>* text)
    {
        // The plugin may have switched contexts in an earlier frame, so this context is made
        // current again before any input is set.
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        // A fixed place and size ensure the same mouse coordinates land on the same widgets in
        // every cycle and frame.
        ImGui::SetNextWindowPos(ImVec2(40, 40), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(560, 400), ImGuiCond_Always);
        ImGui::Begin(title.c_str());
        // Cleared before logging starts, so that `text` holds only this frame's rows.
        logged_.clear();
        if (text) ImGui::LogToClipboard();
        // Taken after Begin, so that our own window and its ID are part of the baseline and not
        // reported as a change.
        const StackSizes before = StackSizes::now();
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The draw runs through sdk().callPlugin under the plugin's owner and the name
        // "drawSettings".
        sdk().callPlugin(owner, "drawSettings", [&] { panel.drawSettings(); });
        // The panel may have ended our window or begun one of its own.
        const StackSizes after = StackSizes::now();
        std::string changed = before.differences(after);
        // A plugin that switches the current context is reported as changing it, and ours is
        // restored so that the repair and Render act on it.
        if (ImGui::GetCurrentContext() != context_) {
            changed += std::string(changed.empty() ? "" : ", ") + "the current context was changed";
            ImGui::SetCurrentContext(context_);
        }
        // Repair what the panel left, instead of letting Dear ImGui assert.
        if (ImGui::GetCurrentWindow() == window) {
            if (!changed.empty()) imgui_compat::endWindowRecover();
            if (text) ImGui::LogFinish();
            ImGui::End();
        } else {
            imgui_compat::endFrameRecover();  // ends every window begun since
        }
        // Render closes the frame, which the next NewFrame requires.
        ImGui::Render();
        if (text) {
            // Splits the logged text into one entry per line, replacing what `text` held before.
            std::istringstream in(logged_);
            text->clear();
            for (std::string line; std::getline(in, line);) text->push_back(line);
        }
        return changed;
    }

private:
    ImGuiContext* context_ = nullptr;
    std::string logged_;
};

// One entry per player record, in the match's order: the name followed by the car's scale and mass
// (each through formatFixed6), or " nocar", each ending in "; ".
std::string snapshotCars()
{
    std::string s;
    for (const PlayerRecord& r : sdk().match.records())
        s += r.name + (r.car ? " " + formatFixed6(r.car->scale) + "/" + formatFixed6(r.car->mass) : " nocar") + "; ";
    return s;
}

// What one cycle saw, to be compared with the first cycle's.
struct Behaviour {
    std::vector<std::string> logs;
    std::vector<std::string> panel;
    std::string cars;
    std::map<std::string, std::string> variables;
    // Two cycles behave alike only if all four parts match exactly, including the order of log
    // lines and panel rows.
    bool operator==(const Behaviour& o) const
    {
        return logs == o.logs && panel == o.panel && cars == o.cars && variables == o.variables;
    }
};

// Called only when two behaviours differ. The parts are tested in order (logs, panel, cars), so
// the last case must be the variables.
std::string firstDifference(const Behaviour& a, const Behaviour& b)
{
    if (a.logs != b.logs) return "its log lines differ (" + std::to_string(a.logs.size()) + " then " +
                                 std::to_string(b.logs.size()) + ")";
    if (a.panel != b.panel) return "its panel draws differently";
    if (a.cars != b.cars) return "the cars end up differently: " + a.cars + " then " + b.cars;
    return "its console variables end up differently";
}

} // namespace

int validatePlugin(const std::string& path, const ValidatorOptions& options,
                   const std::function<void(const std::string&)>& print)
{
    Results r;
    r.print = print;
    SdkState& s = sdk();
    std::vector<std::string> logs;
    std::vector<std::string> errors;
    // Every log line and error the SDK reports is captured here, whichever plugin owns it. The
    // sinks refer to these locals.
    s.logSink = [&](OwnerId, const std::string& line) { logs.push_back(line); };
    s.errorSink = [&](OwnerId, const std::string& message) { errors.push_back(message); };

    // ---- the module as it is, before the host's lifetime code touches it
    {
        Module module;
        std::string error;
        // Without a module, nothing else can be checked: the tally is printed at once, with this
        // one failure.
        if (!module.open(path, &error)) {
            r.check(false, "the module loads", error);
            print(std::to_string(r.passed) + " passed, " + std::to_string(r.failed) + " failed");
            return 1;
        }
        // The tests run in order and only the first failing one gives the reason. The texts must
        // lie inside the module and the class name must be non-empty. Each entry point must equal
        // the exported symbol of its name.
        const auto* ex = static_cast<const Ostrevin::ExportsRecord*>(module.symbol("exports"));
        void* getPluginSym = module.symbol("getPlugin");
        void* deleteMeSym = module.symbol("deleteMe");
        std::string why;
        if (!ex) why = "no 'exports' symbol";
        else if (ex->abiVersion != Ostrevin::ABI_VERSION) why = "abiVersion " + std::to_string(ex->abiVersion);
        else if (ex->padding0 || ex->padding1) why = "padding is not zero";
        else if (ex->pluginKind != Ostrevin::PLUGINKIND_DEFAULT) why = "pluginKind " + std::to_string(ex->pluginKind);
        else if (!module.contains(ex->className) || !module.contains(ex->pluginTitle) ||
                 !module.contains(ex->versionText) || !module.contains(ex->sourcePath) || !*ex->className)
            why = "a text is missing or outside the module";
        else if (!getPluginSym || reinterpret_cast<void*>(ex->getPluginFn) != getPluginSym)
            why = "getPluginFn is not the exported getPlugin";
        else if (!deleteMeSym || reinterpret_cast<void*>(ex->deleteMeFn) != deleteMeSym)
            why = "deleteMeFn is not the exported deleteMe";
        r.check(why.empty(), "the exports record is sound", why);
        if (!why.empty()) {
            print(std::to_string(r.passed) + " passed, " + std::to_string(r.failed) + " failed");
            return 1;
        }

        // getPlugin's result is read as the address of a shared handle inside the module, and is
        // dereferenced only when the module contains it. A third call checks that a later call
        // does not replace the object seen after the first two.
        const std::uintptr_t a = ex->getPluginFn();
        const std::uintptr_t b = ex->getPluginFn();
        const Instance* instance = module.contains(reinterpret_cast<void*>(a)) ? reinterpret_cast<const Instance*>(a)
                                                                               : nullptr;
        const void* object = instance ? instance->get() : nullptr;
        ex->getPluginFn();
        why.clear();
        if (a != b) why = "two calls returned two addresses";
        else if (!instance || !*instance) why = "it handed out no object";
        else if (instance->get() != object) why = "a later call made a new object";
        else if (instance->use_count() != 1) why = "the module is not the only owner";
        r.check(why.empty(), "getPlugin is stable", why);

        why.clear();
        // deleteMe must empty the handle, and a second call must leave it empty. getPlugin must
        // then fill it again. The two closing deleteMe calls leave the module holding nothing
        // before it is closed.
        ex->deleteMeFn();
        if (instance && *instance) why = "the shared handle is not empty after deleteMe";
        ex->deleteMeFn();
        if (instance && *instance) why = "a second deleteMe filled the handle";
        if (why.empty() && instance) {
            ex->getPluginFn();
            if (!*instance) why = "getPlugin after deleteMe made no object";
            ex->deleteMeFn();
            ex->deleteMeFn();
        }
        r.check(why.empty(), "deleteMe is idempotent", why);
        // After close, the module must no longer be mapped into the process.
        module.close();
        r.check(!Module::isLoaded(path), "the module unloads after getPlugin and deleteMe",
                "it stayed mapped after it was closed");
    }

    // ---- load, use and unload cycles through the host's lifetime code
    PluginManager plugins;
    // The console's ordinary output is collected and discarded, and its errors join the errors
    // list.
    Console console(plugins, "");
    std::vector<std::string> ignored;
    console.out = [&](const std::string& l) { ignored.push_back(l); };
    console.err = [&](const std::string& m) { errors.push_back(m); };
    console.note = [](const std::string&) {};
    Frames frames;

    // Captured once, after the first load, so that values a plugin changes in one cycle do not
    // carry into the next.
    std::map<std::string, std::string> startValues;
    Behaviour first;
    std::vector<std::string> lifetimeProblems, stackProblems, behaviourProblems;
    int loadFailures = 0;
    // A cycle whose load fails is counted and skipped, and the remaining cycles still run.
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        std::string error;
        logs.clear();
        LoadedPlugin* p = plugins.load(path, &error);
        if (!p) {
            ++loadFailures;
            lifetimeProblems.push_back("cycle " + std::to_string(cycle) + ": " + error);
            continue;
        }
        const OwnerId owner = p->owner;
        const std::string name = p->className;
        // Every cycle starts from the variables as the first load left them.
        if (cycle == 1)
            for (const ConsoleVariable* v : s.cvars.all()) startValues[v->name] = v->value;
        // Variables named in startValues but not registered in this cycle are skipped.
        for (const auto& kv : startValues)
            if (ConsoleVariable* v = s.cvars.find(kv.first)) v->set(kv.second);

        // The first letter of each name picks the team: "b" blue, "o" orange, any other spectator.
        // Each player gets a car.
        s.match.start(MatchMode::Server);
        for (const char* n : {"blue1", "orange1", "spectator1", "blue2", "orange2"}) {
            PlayerRecord* rec = s.match.addPlayer(n, n[0] == 'b' ? TEAM_BLUE : n[0] == 'o' ? TEAM_ORANGE : TEAM_SPECTATOR);
            s.match.spawnCar(*rec);
        }
        // Every event the plugin hooked is fired. The queue is run so queued callables execute,
        // and then each of the plugin's commands runs once by name, with no arguments.
        for (const std::string& event : s.hooks.eventsOf(owner)) s.fireEvent(event);
        console.runQueue();
        for (const ConsoleCommand* c : s.commands.all())
            if (c->owner == owner) console.runLine(c->name);

        Behaviour seen;
        if (p->settings) {
            const std::string title = p->settings->settingsTitle();
            // The context pointer is handed over as an integer, so that the plugin draws into the
            // validator's context.
            sdk().callPlugin(owner, "bindUiContext",
                             [&] { p->settings->bindUiContext(reinterpret_cast<std::uintptr_t>(frames.context())); });
            // A frame to read the panel by, with the mouse away from it.
            std::string changed = frames.frame(*p->settings, title, owner, ImVec2(1200, 700), false, &seen.panel);
            // Then the mouse wanders over it and clicks, the same way in every cycle.
            std::mt19937 rng(options.seed);
            std::uniform_real_distribution<float> x(40, 600), y(40, 440);
            std::uniform_int_distribution<int> press(0, 3);
            ImVec2 mouse(300, 200);
            bool down = false;
            // Stops at the first frame that changes a stack. press gives 0 one time in four, and
            // that toggles the button. While the button is up, the mouse jumps to a random point
            // within the window's area. While it is down, it drags sideways by up to 20 pixels.
            for (int f = 0; f < options.frames && changed.empty(); ++f) {
                if (press(rng) == 0) down = !down;
                if (!down) mouse = ImVec2(x(rng), y(rng));
                else mouse.x += std::uniform_real_distribution<float>(-20, 20)(rng);
                changed = frames.frame(*p->settings, title, owner, mouse, down, nullptr);
                console.runQueue();
            }
            // A last frame with the button up and the mouse away releases any press before the
            // plugin is unloaded.
            frames.frame(*p->settings, title, owner, ImVec2(1200, 700), false, nullptr);
            console.runQueue();
            // Only the first cycle with a stack change is kept.
            if (!changed.empty() && stackProblems.empty())
                stackProblems.push_back("cycle " + std::to_string(cycle) + ": " + changed);
        }
        seen.logs = logs;
        seen.cars = snapshotCars();
        for (const ConsoleVariable* v : s.cvars.all()) seen.variables[v->name] = v->value;
        // Every later cycle is compared with the first, and only the first mismatching cycle is
        // recorded.
        if (cycle == 1) first = seen;
        else if (!(seen == first) && behaviourProblems.empty())
            behaviourProblems.push_back("cycle " + std::to_string(cycle) + ": " + firstDifference(first, seen));
        s.match.end();

        UnloadReport report;
        // A failed unload skips this cycle's checks for leftover registrations.
        if (!plugins.unload(name, &error, &report)) {
            lifetimeProblems.push_back("cycle " + std::to_string(cycle) + ": " + error);
            continue;
        }
        // The commands, hooks and queued callables still registered under the plugin's owner after
        // unload.
        const std::size_t left = s.commands.count(owner) + s.hooks.count(owner) + s.queue.count(owner);
        if (left) lifetimeProblems.push_back("cycle " + std::to_string(cycle) + ": " + std::to_string(left) +
                                             " commands, hooks or queued callables left");
        for (const std::string& problem : report.problems())
            lifetimeProblems.push_back("cycle " + std::to_string(cycle) + ": " + problem);
    }

    const std::string n = std::to_string(options.cycles);
    auto firstOf = [](const std::vector<std::string>& v) { return v.empty() ? std::string() : v.front(); };
    // The lifetime problems are sorted into checks by words in their messages. "handles" or
    // "service" count as handle problems; the leftover-registration message above contains "left";
    // "stayed in memory" means the module did not unload.
    r.check(loadFailures == 0, "the plugin loads in each of " + n + " cycles", firstOf(lifetimeProblems));
    std::vector<std::string> handles, registrations, stays;
    for (const std::string& p : lifetimeProblems) {
        if (p.find("handles") != std::string::npos || p.find("service") != std::string::npos) handles.push_back(p);
        else if (p.find("left") != std::string::npos) registrations.push_back(p);
        else if (p.find("stayed in memory") != std::string::npos) stays.push_back(p);
    }
    r.check(handles.empty(), n + " load, use and unload cycles leave no handle alive", firstOf(handles));
    r.check(registrations.empty(), n + " cycles leave no command, hook or queued callable of the plugin",
            firstOf(registrations));
    r.check(stays.empty(), "the module really unloads after every cycle", firstOf(stays));
    r.check(stackProblems.empty(),
            "the settings window keeps Dear ImGui's stacks balanced over " + std::to_string(options.frames) +
                " frames",
            firstOf(stackProblems));
    r.check(behaviourProblems.empty(), "events, commands and the panel behave after reloading as on the first load",
            firstOf(behaviourProblems));

    print(std::to_string(r.passed) + " passed, " + std::to_string(r.failed) + " failed");
    s.logSink = nullptr;
    s.errorSink = nullptr;
    // The exit status is 0 only when no check failed.
    return r.failed == 0 ? 0 : 1;
}

} // namespace ostrevin
