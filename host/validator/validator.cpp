#include "validator.h"

#include "console.h"
#include "exports.h"
#include "module_loader.h"
#include "plugin_manager.h"
#include "imgui_context.h"
#include "language.h"
#include "numbers.h"
#include "process.h"
#include "shrink.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace ostrevin {

namespace {

typedef std::shared_ptr<Ostrevin::Plugin::OstrevinPlugin> Instance;
typedef std::function<void(const std::string&)> StepFn;

// ---------------------------------------------------------------- Dear ImGui

// A headless Dear ImGui of the validator's own, in which a panel is drawn
// inside a window, as the host's overlay does.
class PanelFrames {
public:
    ImGuiContext* context() const { return ui_.get(); }

    // One frame of the panel; the mouse at `mouse` with the button `down`.
    // Returns the stack sizes that the panel changed ("" when none), after
    // repairing them so that the frame can end. `text`, when given, gets
    // what the window drew (its tooltip included), one line per row.
    std::string frame(const LoadedPlugin& plugin, ImVec2 mouse, bool down, std::vector<std::string>* text)
    {
        Ostrevin::Plugin::PluginSettingsWindow* panel = plugin.panel;
        if (!panel) return std::string();
        ContextScope scope(context());
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(40, 40), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(560, 400), ImGuiCond_Always);
        ImGui::Begin("validator: settings");
        ui_.clearLogged();
        if (text) ImGui::LogToClipboard();
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const std::string changed = drawAndRepair(context(), [&] {
            sdk().callPlugin(plugin.owner, "drawSettings", [&] { panel->drawSettings(); });
        });
        if (text && ImGui::GetCurrentWindow() == window) ImGui::LogFinish();
        if (ImGui::GetCurrentWindow() == window) ImGui::End();
        ImGui::Render();
        if (text) {
            std::istringstream in(ui_.logged());
            text->clear();
            for (std::string line; std::getline(in, line);) {
                while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
                if (!line.empty()) text->push_back(line);
            }
        }
        return changed;
    }

    // Binds the plugin's Dear ImGui to this context.
    void bind(const LoadedPlugin& plugin)
    {
        if (!plugin.panel) return;
        sdk().callPlugin(plugin.owner, "bindUiContext",
                         [&] { plugin.panel->bindUiContext(reinterpret_cast<std::uintptr_t>(context())); });
    }

private:
    HeadlessContext ui_{ImVec2(1280, 720)};
};

// ---------------------------------------------------------------- the host

// The host around one check: the plugin manager, the console, a Dear ImGui
// context, and what the plugins logged and what went wrong in their code.
class Session {
public:
    Session() : console(plugins, "")
    {
        SdkState& s = sdk();
        s.logSink = [this](OwnerId, const std::string& line) { logs.push_back(line); };
        s.errorSink = [this](OwnerId owner, const std::string& message) {
            errors.push_back(sdk().ownerName(owner) + ": " + message);
        };
        console.out = [this](const std::string& l) { out.push_back(l); };
        console.err = [](const std::string&) {};   // the steps' own mistakes are no fault of the plugin
        console.note = [](const std::string&) {};
    }
    ~Session()
    {
        plugins.unloadAll();
        SdkState& s = sdk();
        s.match.end();
        s.logSink = nullptr;
        s.errorSink = nullptr;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A plugin with its own variables as they were after its first load.
    LoadedPlugin* load(const std::string& path, std::string* error)
    {
        LoadedPlugin* p = plugins.load(path, error);
        if (p) console.runQueue();
        return p;
    }

    // Runs what the plugin registered: every hooked event on a match of
    // five records, every command without arguments, the queue.
    void use(LoadedPlugin& p, const StepFn& step, const std::string& where)
    {
        SdkState& s = sdk();
        step(where + ": a match with five players");
        s.match.start(MatchMode::Server);
        for (const char* n : {"blue1", "orange1", "spectator1", "blue2", "orange2"}) {
            PlayerRecord* rec =
                s.match.addPlayer(n, n[0] == 'b' ? TEAM_BLUE : n[0] == 'o' ? TEAM_ORANGE : TEAM_SPECTATOR);
            s.match.spawnCar(*rec);
        }
        for (const std::string& event : s.hooks.eventsOf(p.owner)) {
            step(where + ": event \"" + event + "\"");
            s.fireEvent(event);
            console.runQueue();
        }
        std::vector<std::string> names;
        for (const ConsoleCommand* c : s.commands.all())
            if (c->owner == p.owner) names.push_back(c->name);
        for (const std::string& name : names) {
            step(where + ": command \"" + name + "\"");
            console.runLine(name);
        }
    }

private:
    // Every check starts from an empty host, so that its variables are the
    // plugin's alone; before the console, which installs itself there.
    struct Fresh {
        // A trace (--trace) goes on through it.
        Fresh()
        {
            auto trace = sdk().journal.observer;
            sdk().reset();
            sdk().journal.observer = trace;
        }
    } fresh_;

public:
    PluginManager plugins;
    Console console;
    std::vector<std::string> logs, errors, out;
};

std::string snapshotCars()
{
    std::string s;
    for (const PlayerRecord& r : sdk().match.records())
        s += r.name + (r.car ? " " + formatFixed6(r.car->scale) + "/" + formatFixed6(r.car->mass) : " nocar") + "; ";
    return s;
}

// The variables of the plugins of this session (which started with none).
std::map<std::string, std::string> variables()
{
    std::map<std::string, std::string> v;
    for (const ConsoleVariable* c : sdk().cvars.all()) v[c->name] = c->value;
    return v;
}

std::string cycleText(int cycle)
{
    return "cycle " + std::to_string(cycle);
}

CheckResult pass()
{
    return CheckResult();
}

CheckResult fail(const std::string& why, std::vector<std::string> details = {})
{
    CheckResult r;
    r.outcome = CheckResult::Failed;
    r.why = why;
    r.details = std::move(details);
    return r;
}

// ---------------------------------------------------------------- the module as it is

// The module opened by itself, its exports record read as the host reads
// it, and judged by the validator's stricter rules.
struct RawModule {
    Module module;
    ExportsReading exports;
    std::string why;  // why the record is not sound; "" when it is

    bool open(const std::string& path)
    {
        std::string error;
        if (!module.open(path, &error)) {
            why = "the module does not load: " + error;
            return false;
        }
        exports = readExports(module);
        const ExportsReading& ex = exports;
        if (!ex.hasRecord) why = "no 'exports' symbol";
        else if (!ex.abiMatches()) why = "abiVersion " + std::to_string(ex.record.abiVersion);
        else if (!ex.paddingZero) why = "padding is not zero";
        else if (!ex.defaultKind) why = "pluginKind " + std::to_string(ex.record.pluginKind);
        else if (!ex.textsSound) why = "a text is missing or outside the module";
        else if (!ex.getPluginExported) why = "getPluginFn is not the exported getPlugin";
        else if (!ex.deleteMeExported) why = "deleteMeFn is not the exported deleteMe";
        else if (!ex.entriesInside) why = "getPlugin or deleteMe lies outside the module";
        return why.empty();
    }

    std::uintptr_t getPlugin() const { return exports.record.getPluginFn(); }
    void deleteMe() const { exports.record.deleteMeFn(); }
};

CheckResult checkExports(const std::string& path, const ValidatorOptions&, const StepFn& step)
{
    step("opening the module");
    RawModule m;
    if (!m.open(path)) return fail(m.why);
    return pass();
}

CheckResult checkGetPlugin(const std::string& path, const ValidatorOptions&, const StepFn& step)
{
    RawModule m;
    step("opening the module");
    if (!m.open(path)) return fail("no sound exports record: " + m.why);
    step("getPlugin, first call");
    const std::uintptr_t a = m.getPlugin();
    step("getPlugin, second call");
    const std::uintptr_t b = m.getPlugin();
    const Instance* instance =
        m.module.contains(reinterpret_cast<void*>(a)) ? reinterpret_cast<const Instance*>(a) : nullptr;
    const void* object = instance ? instance->get() : nullptr;
    step("getPlugin, third call");
    m.getPlugin();
    std::string why;
    if (a != b) why = "two calls returned two addresses";
    else if (!instance || !*instance) why = "it handed out no object";
    else if (instance->get() != object) why = "a later call made a new object";
    else if (instance->use_count() != 1) why = "the module is not the only owner";
    step("deleteMe");
    m.deleteMe();
    return why.empty() ? pass() : fail(why);
}

CheckResult checkDeleteMe(const std::string& path, const ValidatorOptions&, const StepFn& step)
{
    RawModule m;
    step("opening the module");
    if (!m.open(path)) return fail("no sound exports record: " + m.why);
    step("deleteMe before any getPlugin");
    m.deleteMe();
    step("getPlugin");
    const std::uintptr_t a = m.getPlugin();
    const Instance* instance =
        m.module.contains(reinterpret_cast<void*>(a)) ? reinterpret_cast<const Instance*>(a) : nullptr;
    if (!instance) return fail("getPlugin handed out no address inside the module");
    std::string why;
    step("deleteMe");
    m.deleteMe();
    if (*instance) why = "the shared handle is not empty after deleteMe";
    step("deleteMe again");
    m.deleteMe();
    if (why.empty() && *instance) why = "a second deleteMe filled the handle";
    if (why.empty()) {
        step("getPlugin after deleteMe");
        m.getPlugin();
        if (!*instance) why = "getPlugin after deleteMe made no object";
        step("deleteMe twice more");
        m.deleteMe();
        m.deleteMe();
    }
    return why.empty() ? pass() : fail(why);
}

CheckResult checkModuleUnloads(const std::string& path, const ValidatorOptions&, const StepFn& step)
{
    {
        RawModule m;
        step("opening the module");
        if (!m.open(path)) return fail("no sound exports record: " + m.why);
        step("getPlugin");
        m.getPlugin();
        step("deleteMe");
        m.deleteMe();
        step("closing the module");
    }
    return Module::isLoaded(path) ? fail("it stayed mapped after it was closed") : pass();
}

// ---------------------------------------------------------------- cycles through the host

// What one cycle left behind, by kind.
struct CycleFaults {
    std::string load, handles, registrations, stays, errors;
};

// N cycles of load, (use,) unload; the first fault of each kind.
CycleFaults runCycles(const std::string& path, const ValidatorOptions& options, bool use, const StepFn& step)
{
    CycleFaults f;
    Session session;
    SdkState& s = sdk();
    std::map<std::string, std::string> startValues;
    for (int cycle = 1; cycle <= options.cycleCount(); ++cycle) {
        const std::string where = cycleText(cycle);
        std::string error;
        step(where + ": loading");
        session.errors.clear();
        LoadedPlugin* p = session.load(path, &error);
        if (!p) {
            if (f.load.empty()) f.load = where + ": " + error;
            continue;
        }
        const OwnerId owner = p->owner;
        const std::string name = p->className;
        if (cycle == 1) startValues = variables();
        for (const auto& kv : startValues)
            if (ConsoleVariable* v = s.cvars.find(kv.first)) v->set(kv.second);
        if (use) session.use(*p, step, where);
        s.match.end();
        step(where + ": unloading");
        UnloadReport report;
        if (!session.plugins.unload(name, &error, &report)) {
            if (f.load.empty()) f.load = where + ": " + error;
            continue;
        }
        if (!session.errors.empty() && f.errors.empty()) f.errors = where + ": " + session.errors.front();
        const std::size_t commands = s.commands.count(owner), hooks = s.hooks.count(owner),
                          queued = s.queue.count(owner);
        if ((commands || hooks || queued) && f.registrations.empty())
            f.registrations = where + ": " + std::to_string(commands) + " commands, " + std::to_string(hooks) +
                              " hooks and " + std::to_string(queued) + " queued callables left";
        if ((report.handlesLeft || report.servicesLeft) && f.handles.empty()) {
            std::string problems;
            for (const std::string& pr : report.problems())
                if (pr.find("stayed") == std::string::npos) problems += (problems.empty() ? "" : "; ") + pr;
            f.handles = where + ": " + problems;
        }
        if (report.moduleStayed && f.stays.empty()) f.stays = where + ": the module stayed in memory after it was closed";
    }
    return f;
}

CheckResult checkLoad(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    const CycleFaults f = runCycles(path, options, false, step);
    if (!f.load.empty()) return fail(f.load);
    if (!f.errors.empty()) return fail(f.errors);
    return pass();
}

CheckResult checkHandles(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    if (!f.load.empty()) return fail(f.load);
    return f.handles.empty() ? pass() : fail(f.handles);
}

CheckResult checkRegistrations(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    if (!f.load.empty()) return fail(f.load);
    return f.registrations.empty() ? pass() : fail(f.registrations);
}

CheckResult checkReallyUnloads(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    if (!f.load.empty()) return fail(f.load);
    return f.stays.empty() ? pass() : fail(f.stays);
}

// ---------------------------------------------------------------- the panel

CheckResult checkPanelStacks(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    Session session;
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

CheckResult checkReload(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    Session session;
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

// ---------------------------------------------------------------- the fuzzer

// One fuzzing step is one console line, as a developer would type it into
// ostrevin-host; "ui open TITLE" and "ui frame" draw the panel in the
// validator's own context, with its stacks checked.
struct FuzzFailure {
    std::size_t step = 0;     // index of the failing step
    std::string kind;         // what went wrong, for telling failures apart
    std::string why;
};

class FuzzRun {
public:
    FuzzRun(const std::string& path, const StepFn& progress) : path_(path), progress_(progress) {}

    // Loads the plugin, then runs `steps` until one fails.
    bool run(const std::vector<std::string>& steps, FuzzFailure* failure, std::string* loadError)
    {
        Session session;
        session_ = &session;
        frames_.reset(new PanelFrames());
        open_ = bound_ = false;
        owner_ = 0;
        std::string error;
        plugin_ = session.load(path_, &error);
        if (!plugin_) {
            *loadError = error;
            session_ = nullptr;
            return true;
        }
        owner_ = plugin_->owner;
        baseline_ = sdk().handles.liveCount(owner_);
        bool ok = true;
        for (std::size_t i = 0; i < steps.size() && ok; ++i) {
            if (progress_) progress_(steps[i]);
            std::string kind, why;
            if (!runStep(steps[i], &kind, &why)) {
                failure->step = i;
                failure->kind = kind;
                failure->why = why;
                ok = false;
            }
        }
        plugins().unloadAll();
        frames_.reset();
        session_ = nullptr;
        return ok;
    }

    const std::string& path() const { return path_; }

private:
    PluginManager& plugins() { return session_->plugins; }

    bool runStep(const std::string& line, std::string* kind, std::string* why)
    {
        SdkState& s = sdk();
        session_->errors.clear();
        const std::string unloadPrefix = "plugin unload ";
        OwnerId unloaded = 0;
        if (line.rfind("ui frame", 0) == 0) {
            if (plugin_ && open_) {
                if (!bound_) {
                    frames_->bind(*plugin_);
                    bound_ = true;
                }
                const std::string changed = frames_->frame(*plugin_, ImVec2(1200, 700), false, nullptr);
                session_->console.runQueue();
                if (!changed.empty()) {
                    *kind = "stacks";
                    *why = "drawSettings left " + changed;
                    return false;
                }
            }
        } else if (line.rfind("ui open ", 0) == 0) {
            open_ = plugin_ && plugin_->panel;
        } else {
            if (line.rfind(unloadPrefix, 0) == 0 && plugin_) {
                unloaded = plugin_->owner;
                open_ = bound_ = false;
            }
            session_->console.runLine(line);
            plugin_ = plugins().plugins().empty() ? nullptr : plugins().plugins().front().get();
            if (plugin_ && plugin_->owner != owner_) {
                owner_ = plugin_->owner;
                baseline_ = s.handles.liveCount(owner_);
                bound_ = false;
            }
            if (!plugin_) owner_ = 0;
        }
        if (!session_->errors.empty()) {
            *kind = "threw";
            *why = session_->errors.front();
            return false;
        }
        if (unloaded) {
            const std::size_t handles = s.handles.liveCount(unloaded), commands = s.commands.count(unloaded),
                              hooks = s.hooks.count(unloaded), queued = s.queue.count(unloaded);
            if (handles || commands || hooks || queued) {
                *kind = "left";
                *why = "after the unload " + std::to_string(handles) + " handles, " + std::to_string(commands) +
                       " commands, " + std::to_string(hooks) + " hooks and " + std::to_string(queued) +
                       " queued callables of the plugin are left";
                return false;
            }
        }
        if (plugin_) {
            const std::size_t live = s.handles.liveCount(plugin_->owner);
            if (live > baseline_) {
                *kind = "handles";
                *why = std::to_string(live) + " handles of the plugin are alive; it held " +
                       std::to_string(baseline_) + " before";
                return false;
            }
        }
        return true;
    }

    std::string path_;
    StepFn progress_;
    Session* session_ = nullptr;
    std::unique_ptr<PanelFrames> frames_;
    LoadedPlugin* plugin_ = nullptr;
    OwnerId owner_ = 0;
    std::size_t baseline_ = 0;
    bool open_ = false, bound_ = false;
};

// What the plugin registered, found by loading it once.
struct Surface {
    struct Variable {
        std::string name;
        bool hasMin = false, hasMax = false;
        float min = 0, max = 0;
    };
    std::vector<Variable> variables;
    std::vector<std::string> commands, events;
    std::string className, title;
};

bool discover(const std::string& path, Surface* surface, std::string* error)
{
    Session session;
    LoadedPlugin* p = session.load(path, error);
    if (!p) return false;
    SdkState& s = sdk();
    for (const ConsoleVariable* v : s.cvars.all())
        if (v->owner == p->owner) surface->variables.push_back({v->name, v->hasMin, v->hasMax, v->min, v->max});
    for (const ConsoleCommand* c : s.commands.all())
        if (c->owner == p->owner) surface->commands.push_back(c->name);
    surface->events = s.hooks.eventsOf(p->owner);
    std::sort(surface->events.begin(), surface->events.end());
    surface->events.erase(std::unique(surface->events.begin(), surface->events.end()), surface->events.end());
    surface->className = p->className;
    if (p->panel) {
        std::string title;
        s.callPlugin(p->owner, "settingsTitle", [&] { title = p->panel->settingsTitle(); });
        surface->title = title.empty() ? p->className : title;
    }
    return true;
}

class StepMaker {
public:
    StepMaker(const Surface& surface, const std::string& path, unsigned seed)
        : surface_(surface), path_(path), rng_(seed)
    {
    }

    std::vector<std::string> make(int count)
    {
        std::vector<std::string> steps;
        if (!surface_.title.empty()) steps.push_back("ui open " + quoteText(surface_.title));
        for (int i = 0; i < count; ++i) {
            one(steps);
            if (!surface_.title.empty()) steps.push_back("ui frame");
        }
        // Every run ends with an unload, to see what the plugin leaves behind.
        steps.push_back("plugin unload " + surface_.className);
        return steps;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

    std::string team()
    {
        static const char* const teams[] = {"blue", "orange", "spectator", "blue", "orange"};
        const int t = pick(6);
        return t < 5 ? teams[t] : std::to_string(pick(256));
    }

    std::string number()
    {
        switch (pick(8)) {
        case 0: return "0";
        case 1: return "1";
        case 2: return "-1";
        case 3: return std::to_string(pick(1000000));
        case 4: return formatShortest(uniform(-10, 10));
        case 5: return "1e30";
        case 6: return "2147483648";
        default: return formatShortest(uniform(0, 1));
        }
    }

    std::string oddText()
    {
        static const char* const texts[] = {"nan", "inf", "-inf", "-0", "abc", "", "1,5", "0x10", " 3 ", "1e",
                                            "++1", "1.2.3", "\"", "\\", ";", "\xc3\xa9t\xc3\xa9"};
        if (pick(12) == 0) return std::string(300, 'x');
        return texts[pick(sizeof texts / sizeof texts[0])];
    }

    std::string value(const Surface::Variable& v)
    {
        const float lo = v.hasMin ? v.min : -100.0f, hi = v.hasMax ? v.max : 100.0f;
        const float span = std::max(1.0f, hi - lo);
        switch (pick(10)) {
        case 0: return formatShortest(lo);
        case 1: return formatShortest(hi);
        case 2: return formatShortest(uniform(lo, hi));
        case 3: return formatShortest((lo + hi) / 2);
        case 4: return formatShortest(lo - uniform(0.001f, span));
        case 5: return formatShortest(hi + uniform(0.001f, span));
        case 6: return pick(2) ? "-1e30" : "1e30";
        case 7: return number();
        default: return oddText();
        }
    }

    std::string word()
    {
        return pick(2) ? number() : oddText();
    }

    std::string player() { return "p" + std::to_string(1 + pick(std::max(1, players_))); }

    void one(std::vector<std::string>& steps)
    {
        const int kind = pick(100);
        if (kind < 30 && !surface_.variables.empty()) {
            const Surface::Variable& v = surface_.variables[pick(static_cast<int>(surface_.variables.size()))];
            steps.push_back(pick(8) == 0 ? v.name : v.name + " " + quoteText(value(v)));
        } else if (kind < 45 && !surface_.commands.empty()) {
            std::string line = surface_.commands[pick(static_cast<int>(surface_.commands.size()))];
            const int n = pick(3) == 0 ? 0 : pick(2) == 0 ? 1 : 2 + pick(11);
            for (int i = 0; i < n; ++i) line += " " + quoteText(word());
            steps.push_back(line);
        } else if (kind < 70 && !surface_.events.empty()) {
            steps.push_back("event " + quoteText(surface_.events[pick(static_cast<int>(surface_.events.size()))]));
        } else if (kind < 97) {
            matchStep(steps);
        } else {
            steps.push_back("plugin unload " + surface_.className);
            steps.push_back("plugin load " + quoteText(path_));
            if (!surface_.title.empty()) steps.push_back("ui open " + quoteText(surface_.title));
        }
    }

    // A match of 0 to 64 records, hosted or joined; records, cars and teams
    // coming and going; no match at all.
    void matchStep(std::vector<std::string>& steps)
    {
        switch (pick(10)) {
        case 0:
        case 1: {
            const int n = pick(65);
            std::string line = pick(4) == 0 ? "match join" : "match create";
            for (int i = 1; i <= n; ++i) line += "; player add p" + std::to_string(i) + " " + team() + (pick(8) ? "" : " nocar");
            players_ = n;
            steps.push_back(line);
            break;
        }
        case 2: steps.push_back("match end"); players_ = 0; break;
        case 3: steps.push_back("player add p" + std::to_string(++players_) + " " + team() + (pick(4) ? "" : " nocar")); break;
        case 4: steps.push_back("player remove " + player()); break;
        case 5: steps.push_back("car destroy " + player()); break;
        case 6: steps.push_back("car spawn " + player()); break;
        case 7: steps.push_back("player team " + player() + " " + team()); break;
        default: steps.push_back("countdown"); break;
        }
    }

    const Surface& surface_;
    std::string path_;
    std::mt19937 rng_;
    int players_ = 0;
};

std::vector<std::string> readLines(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

CheckResult checkFuzz(const std::string& path, const ValidatorOptions& options, const StepFn& step)
{
    std::size_t index = 0;
    FuzzRun run(path, [&](const std::string& line) { step("fuzz step " + std::to_string(++index) + ": " + line); });
    FuzzFailure failure;
    std::string error;
    if (!options.replayFile.empty()) {
        const std::vector<std::string> steps = readLines(options.replayFile);
        if (run.run(steps, &failure, &error)) return error.empty() ? pass() : fail(error);
        return fail("step " + std::to_string(failure.step + 1) + " (" + steps[failure.step] + "): " + failure.why);
    }

    Surface surface;
    step("loading the plugin to find what it registers");
    if (!discover(path, &surface, &error)) return fail(error);
    StepMaker maker(surface, path, options.seed);
    const std::vector<std::string> steps = maker.make(options.fuzzStepCount());
    if (run.run(steps, &failure, &error)) return error.empty() ? pass() : fail(error);

    std::vector<std::string> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failure.step) + 1);
    FuzzRun quiet(path, StepFn());
    failing = shrinkFailing(
        failing,
        [&](const std::vector<std::string>& candidate) {
            step("shrinking: " + std::to_string(candidate.size()) + " steps");
            FuzzFailure f;
            std::string loadError;
            return !quiet.run(candidate, &f, &loadError) && f.kind == failure.kind;
        },
        400);
    FuzzFailure last;
    std::string loadError;
    quiet.run(failing, &last, &loadError);
    std::vector<std::string> details{"the shortest steps that still fail, as console lines for ostrevin-host:",
                                     "plugin load " + quoteText(path)};
    for (const std::string& line : failing) details.push_back(line);
    return fail("step " + std::to_string(failure.step + 1) + " (" + steps[failure.step] + "): " +
                    (last.why.empty() ? failure.why : last.why),
                details);
}

// ---------------------------------------------------------------- the locale

struct LocaleScene {
    std::vector<std::string> logs, panel, out;
    std::string cars;
    std::map<std::string, std::string> variables;
};

// Dear ImGui, not the plugin, writes a widget's value with the C library in
// the process's locale: a decimal comma between digits there is read as a
// point. Newer releases log the value inside "{ }" on its widget's row
// ("{ 1,0 } Scale for blue"); older ones on a row of its own ("1,0").
std::string normaliseWidgetValues(const std::string& row)
{
    std::string out = row;
    auto digit = [&](std::size_t i) { return i < out.size() && std::isdigit(static_cast<unsigned char>(out[i])); };
    const bool numberAlone = !out.empty() && std::all_of(out.begin(), out.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-' || c == '+';
    });
    bool inValue = numberAlone;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "{ ") == 0) inValue = true;
        else if (out.compare(i, 2, " }") == 0) inValue = numberAlone;
        else if (inValue && out[i] == ',' && i > 0 && digit(i - 1) && digit(i + 1)) out[i] = '.';
    }
    return out;
}

// Events on a match, every command, every variable read, and the panel
// under a mouse that rests on every place of it in turn (so that each
// tooltip shows).
LocaleScene localeScene(Session& session, LoadedPlugin& p, const std::map<std::string, std::string>& start,
                        const StepFn& step, const std::string& where)
{
    SdkState& s = sdk();
    for (const auto& kv : start)
        if (ConsoleVariable* v = s.cvars.find(kv.first)) v->set(kv.second);
    // Every variable at a value with a fraction, within its bounds.
    for (const auto& kv : start) {
        ConsoleVariable* v = s.cvars.find(kv.first);
        if (!v || !v->bounded()) continue;
        const float lo = v->hasMin ? v->min : v->max - 4, hi = v->hasMax ? v->max : v->min + 4;
        ConsoleVariables::writeFloat(*v, lo + (hi - lo) * 0.37f);
    }
    session.logs.clear();
    session.out.clear();
    session.use(p, step, where);
    for (const auto& kv : start) session.console.runLine(kv.first);
    LocaleScene scene;
    if (p.panel) {
        PanelFrames frames;
        frames.bind(p);
        std::vector<std::string> text;
        step(where + ": the panel");
        frames.frame(p, ImVec2(1200, 700), false, &text);
        for (const std::string& row : text) scene.panel.push_back(normaliseWidgetValues(row));
        for (float y = 44; y < 440; y += 9) {
            for (float x : {60.0f, 200.0f, 420.0f}) {
                frames.frame(p, ImVec2(x, y), false, &text);
                for (const std::string& row : text) scene.panel.push_back(normaliseWidgetValues(row));
            }
        }
        session.console.runQueue();
    }
    scene.logs = session.logs;
    scene.out = session.out;
    scene.cars = snapshotCars();
    scene.variables = variables();
    s.match.end();
    return scene;
}

// A locale with a decimal comma, from those the machine has.
std::string useCommaLocale(std::string* tried)
{
#ifdef _WIN32
    static const char* const names[] = {"German_Germany.1252", "de-DE", "French_France.1252", "fr-FR", "German"};
#else
    static const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                        "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"};
#endif
    for (const char* name : names) {
        *tried += std::string(tried->empty() ? "" : ", ") + name;
        if (!std::setlocale(LC_ALL, name)) continue;
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        if (std::strcmp(probe, "2,5") == 0) return name;
    }
    std::setlocale(LC_ALL, "C");
    return std::string();
}

template <typename T>
std::string firstDifferentLine(const std::vector<T>& a, const std::vector<T>& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "\"" + (i < a.size() ? a[i] : std::string("(none)")) + "\" under C, \"" +
           (i < b.size() ? b[i] : std::string("(none)")) + "\" under ";
}

CheckResult checkLocale(const std::string& path, const ValidatorOptions&, const StepFn& step)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C";
    std::string tried;
    const std::string comma = useCommaLocale(&tried);
    std::setlocale(LC_ALL, "C");
    if (comma.empty()) {
        std::setlocale(LC_ALL, previous.c_str());
        CheckResult r;
        r.outcome = CheckResult::Skipped;
        r.why = "no locale with a decimal comma on this machine (tried " + tried + ")";
        return r;
    }
    Session session;
    std::string error;
    step("loading");
    LoadedPlugin* p = session.load(path, &error);
    if (!p) {
        std::setlocale(LC_ALL, previous.c_str());
        return fail(error);
    }
    const std::map<std::string, std::string> start = variables();
    const LocaleScene c = localeScene(session, *p, start, step, "under C");
    std::setlocale(LC_ALL, comma.c_str());
    const LocaleScene d = localeScene(session, *p, start, step, "under " + comma);
    std::setlocale(LC_ALL, "C");
    step("unloading");
    session.plugins.unload(p->className, &error, nullptr);
    std::setlocale(LC_ALL, previous.c_str());
    if (c.logs != d.logs) return fail("a log line differs: " + firstDifferentLine(c.logs, d.logs) + comma);
    if (c.panel != d.panel) return fail("the panel's text differs: " + firstDifferentLine(c.panel, d.panel) + comma);
    if (c.out != d.out) return fail("the console's output differs: " + firstDifferentLine(c.out, d.out) + comma);
    if (c.cars != d.cars) return fail("the cars differ: " + c.cars + " under C, " + d.cars + " under " + comma);
    if (c.variables != d.variables) return fail("the plugin's variables end up differently under " + comma);
    return pass();
}

// ---------------------------------------------------------------- the list

typedef CheckResult (*CheckFn)(const std::string&, const ValidatorOptions&, const StepFn&);

struct Check {
    CheckInfo info;
    CheckFn run;
};

const std::vector<Check>& checks()
{
    static const std::vector<Check> all = {
        {{"exports", "the exports record is sound: interface, texts, both entry points"}, checkExports},
        {{"get-plugin", "getPlugin hands out one object, the same on every call, owned by the module alone"},
         checkGetPlugin},
        {{"delete-me", "deleteMe is idempotent, and getPlugin after it makes a new object"}, checkDeleteMe},
        {{"module-unloads", "the module unloads after getPlugin and deleteMe"}, checkModuleUnloads},
        {{"load", "the plugin loads and unloads through the host in every cycle, without an exception"},
         checkLoad},
        {{"handles", "load, use and unload cycles leave no handle of the host alive"}, checkHandles},
        {{"registrations", "load, use and unload cycles leave no command, hook or queued callable behind"},
         checkRegistrations},
        {{"really-unloads", "the module really unloads after every cycle"}, checkReallyUnloads},
        {{"panel-stacks", "the settings window keeps Dear ImGui's stacks balanced under a wandering, clicking mouse"},
         checkPanelStacks},
        {{"reload", "events, commands and the panel behave after reloading as on the first load"}, checkReload},
        {{"fuzz", "the plugin's variables, commands and hooked events, used at random, throw nothing and leave "
                  "no handle, stack or callable behind"},
         checkFuzz},
        {{"locale", "log lines, console output and the panel's text are the same under a decimal-comma locale as "
                    "under C"},
         checkLocale},
    };
    return all;
}

const Check* findCheck(const std::string& name)
{
    for (const Check& c : checks())
        if (name == c.info.name) return &c;
    return nullptr;
}

// ---------------------------------------------------------------- the command

// What the child writes for its parent: lines that begin with this mark,
// among whatever else a plugin may print.
const char* const kMark = "\x1e" "validator:";

void emit(const std::string& kind, const std::string& text)
{
    std::string line = std::string(kMark) + kind + " ";
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The child: runs one check and writes its steps and verdict.
int runOneCheck(const std::string& name, const std::string& path, const ValidatorOptions& options)
{
    prepareChildProcess();
    const Check* check = findCheck(name);
    if (!check) {
        emit("failed", "no check named " + name);
        endChildProcess(2);
    }
    std::setlocale(LC_ALL, "C");
    const CheckResult r = check->run(path, options, [](const std::string& s) { emit("step", s); });
    for (const std::string& d : r.details) emit("detail", d);
    emit(r.outcome == CheckResult::Passed ? "passed" : r.outcome == CheckResult::Skipped ? "skipped" : "failed", r.why);
    endChildProcess(0);
}

std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += '?';
            } else if (c >= 0x80) {
                // Whole UTF-8 sequences only; anything else is no XML.
                const std::size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
                bool whole = n > 0 && i + n <= text.size();
                for (std::size_t k = 1; whole && k < n; ++k)
                    whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
                if (whole) {
                    out.append(text, i, n);
                    i += n - 1;
                } else {
                    out += '?';
                }
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

struct Verdict {
    const Check* check;
    CheckResult result;
    double seconds = 0;
};

bool writeJUnit(const std::string& file, const std::string& path, const ValidatorOptions& options,
                const std::vector<Verdict>& verdicts, std::string* error)
{
    int failures = 0, skipped = 0;
    double total = 0;
    for (const Verdict& v : verdicts) {
        failures += v.result.outcome == CheckResult::Failed;
        skipped += v.result.outcome == CheckResult::Skipped;
        total += v.seconds;
    }
    std::string stem = path;
    const std::size_t slash = stem.find_last_of("/\\");
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    char seconds[32];
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::snprintf(seconds, sizeof seconds, "%.3f", total);
    x << "<testsuites name=\"ostrevin-host validate\" tests=\"" << verdicts.size() << "\" failures=\"" << failures
      << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds << "\">\n";
    x << "  <testsuite name=\"validate." << xmlEscape(stem) << "\" tests=\"" << verdicts.size() << "\" failures=\""
      << failures << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds << "\">\n";
    x << "    <properties>\n"
      << "      <property name=\"module\" value=\"" << xmlEscape(path) << "\"/>\n"
      << "      <property name=\"strictness\" value=\"" << options.strictness << "\"/>\n"
      << "      <property name=\"seed\" value=\"" << options.seed << "\"/>\n"
      << "    </properties>\n";
    for (const Verdict& v : verdicts) {
        std::snprintf(seconds, sizeof seconds, "%.3f", v.seconds);
        x << "    <testcase classname=\"validate." << xmlEscape(stem) << "\" name=\"" << v.check->info.name
          << "\" time=\"" << seconds << "\"";
        if (v.result.outcome == CheckResult::Passed) {
            x << "/>\n";
            continue;
        }
        x << ">\n";
        if (v.result.outcome == CheckResult::Skipped) {
            x << "      <skipped message=\"" << xmlEscape(v.result.why) << "\"/>\n";
        } else {
            std::string text = v.check->info.purpose + std::string(": ") + v.result.why;
            for (const std::string& d : v.result.details) text += "\n    " + d;
            x << "      <failure message=\"" << xmlEscape(v.result.why) << "\">" << xmlEscape(text) << "</failure>\n";
        }
        x << "    </testcase>\n";
    }
    x << "  </testsuite>\n</testsuites>\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << x.str();
    out.close();
    if (!out) {
        *error = "cannot write the JUnit report " + file;
        return false;
    }
    return true;
}

// One check's child process, and what it said.
struct ChildRun {
    std::string lastStep, verdict, why;
    std::vector<std::string> details;
    std::vector<std::string> fuzzSteps;  // the fuzzer's console lines, in order

    ChildEnd run(const std::string& program, const std::vector<std::string>& args, double timeout)
    {
        return runChild(program, args, timeout, [this](const std::string& line) {
            const std::size_t at = line.find(kMark);
            if (at == std::string::npos) return false;
            const std::string rest = line.substr(at + std::strlen(kMark));
            const std::size_t space = rest.find(' ');
            const std::string kind = rest.substr(0, space);
            const std::string text = space == std::string::npos ? std::string() : rest.substr(space + 1);
            if (kind == "step") {
                lastStep = text;
                const std::size_t colon = text.find(": ");
                if (text.rfind("fuzz step ", 0) == 0 && colon != std::string::npos)
                    fuzzSteps.push_back(text.substr(colon + 2));
            } else if (kind == "detail") {
                details.push_back(text);
            } else if (kind == "passed" || kind == "failed" || kind == "skipped") {
                verdict = kind;
                why = text;
            }
            return true;
        });
    }
};

// The fuzzer's steps that crashed the plugin, tried again in children of
// their own: the last step alone, then longer ends of the list, then fewer
// of them; a try crashes in the same way or does not count.
std::vector<std::string> crashingSteps(const std::string& self, std::vector<std::string> args, double timeout,
                                       const std::string& path, const std::vector<std::string>& steps,
                                       const ChildEnd& crash)
{
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("ostrevin-validate-" + std::to_string(std::random_device()()) + ".steps"))
                                 .string();
    args.insert(args.end(), {"--replay", file});
    int tries = 0;
    const int maxTries = 16;
    auto crashes = [&](const std::vector<std::string>& candidate) {
        ++tries;
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (const std::string& line : candidate) out << line << "\n";
        }
        ChildRun child;
        const ChildEnd end = child.run(self, args, timeout);
        return child.verdict.empty() && end.how == crash.how && end.code == crash.code;
    };
    std::vector<std::string> found = steps;
    for (std::size_t n = 1; n < steps.size() && tries < maxTries; n *= 2) {
        std::vector<std::string> tail(steps.end() - static_cast<std::ptrdiff_t>(n), steps.end());
        if (crashes(tail)) {
            found = tail;
            break;
        }
    }
    if (tries < maxTries) found = shrinkFailing(found, crashes, maxTries - tries);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    std::vector<std::string> details{"the shortest steps found that still crash it, as console lines for ostrevin-host:",
                                     "plugin load " + quoteText(path)};
    details.insert(details.end(), found.begin(), found.end());
    return details;
}

const char* const kUsage =
    "usage: ostrevin-host validate PATH [--strictness 1..10] [--seed N] [--only NAME...] [--skip NAME...]\n"
    "                              [--junit FILE] [--timeout SECONDS] [--cycles N] [--frames N] [--steps N]\n"
    "       ostrevin-host validate --list";

bool readNumber(const std::string& text, long long lo, long long hi, long long* out)
{
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || n < lo || n > hi) return false;
    *out = n;
    return true;
}

} // namespace

std::vector<CheckInfo> validatorChecks()
{
    std::vector<CheckInfo> out;
    for (const Check& c : checks()) out.push_back(c.info);
    return out;
}

CheckResult runCheck(const std::string& name, const std::string& path, const ValidatorOptions& options,
                     const std::function<void(const std::string&)>& step)
{
    const Check* check = findCheck(name);
    if (!check) return fail("no check named " + name);
    return check->run(path, options, step ? step : StepFn([](const std::string&) {}));
}

int validateMain(const std::vector<std::string>& args, bool trace,
                 const std::function<void(const std::string&)>& print)
{
    if (trace) {
        sdk().journal.observer = [](const JournalEntry& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "trace: [%s] %s\n", sdk().ownerName(e.owner).c_str(), e.text().c_str());
        };
    }
    ValidatorOptions options;
    bool seedGiven = false, list = false;
    std::string path, junit, childCheck;
    std::vector<std::string> only, skip;
    double timeout = 30;
    auto bad = [&](const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n%s\n", message.c_str(), kUsage);
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string* to) {
            if (i + 1 >= args.size()) return false;
            *to = args[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (arg == "--list") {
            list = true;
        } else if (arg == "--help" || arg == "-h") {
            print(kUsage);
            return 0;
        } else if (arg == "--strictness") {
            if (!value(&v) || !readNumber(v, 1, 10, &n)) return bad("--strictness needs a number from 1 to 10");
            options.strictness = static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!value(&v) || !readNumber(v, 0, 4294967295LL, &n)) return bad("--seed needs a number from 0 to 4294967295");
            options.seed = static_cast<unsigned>(n);
            seedGiven = true;
        } else if (arg == "--cycles" || arg == "--frames" || arg == "--steps") {
            if (!value(&v) || !readNumber(v, 1, 10000000, &n)) return bad(arg + " needs a number above 0");
            (arg == "--cycles" ? options.cycles : arg == "--frames" ? options.frames : options.fuzzSteps) =
                static_cast<int>(n);
        } else if (arg == "--timeout") {
            if (!value(&v) || !readNumber(v, 1, 86400, &n)) return bad("--timeout needs a number of seconds above 0");
            timeout = static_cast<double>(n);
        } else if (arg == "--junit") {
            if (!value(&junit)) return bad("--junit needs a file");
        } else if (arg == "--replay") {
            if (!value(&options.replayFile)) return bad("--replay needs a file");
        } else if (arg == "--run-check") {
            if (!value(&childCheck)) return bad("--run-check needs a check's name");
        } else if (arg == "--only" || arg == "--skip") {
            std::vector<std::string>& to = arg == "--only" ? only : skip;
            const std::size_t before = to.size();
            // The names that follow, up to the next option; a word that
            // names no check is the module's path, when none came before.
            while (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
                std::vector<std::string> names;
                std::stringstream words(args[i + 1]);
                bool known = true;
                for (std::string name; std::getline(words, name, ',');) {
                    if (name.empty()) continue;
                    names.push_back(name);
                    known = known && findCheck(name);
                }
                if (!known && path.empty() && to.size() > before) break;
                to.insert(to.end(), names.begin(), names.end());
                ++i;
            }
            if (to.size() == before) return bad(arg + " needs the names of checks (see --list)");
        } else if (arg.compare(0, 1, "-") == 0 || !path.empty()) {
            return bad("unexpected " + arg);
        } else {
            path = arg;
        }
    }
    if (list) {
        std::size_t width = 0;
        for (const Check& c : checks()) width = std::max(width, std::strlen(c.info.name));
        for (const Check& c : checks())
            print(std::string(c.info.name) + std::string(width + 2 - std::strlen(c.info.name), ' ') + c.info.purpose);
        return 0;
    }
    if (path.empty()) return bad("validate needs the path of a plugin module");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return bad("there is no module file at " + path);
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) path = "./" + path;
    for (const std::vector<std::string>* names : {&only, &skip})
        for (const std::string& name : *names)
            if (!findCheck(name)) return bad("no check named '" + name + "' (see --list)");
    if (!childCheck.empty()) return runOneCheck(childCheck, path, options);

    if (!seedGiven) options.seed = std::random_device()() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string self = ownExecutable();
    if (self.empty()) return bad("cannot find this program's own file to run the checks in");
    print("validating " + path + " at strictness " + std::to_string(options.strictness) + ", seed " +
          std::to_string(options.seed) + " (--seed " + std::to_string(options.seed) + " repeats this run)");

    std::size_t width = 0;
    for (const Check& c : checks()) width = std::max(width, std::strlen(c.info.name));
    std::vector<Verdict> verdicts;
    int passed = 0, failed = 0, skippedCount = 0;
    for (const Check& c : checks()) {
        const std::string name = c.info.name;
        if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        std::vector<std::string> childArgs{"validate", path, "--run-check", name,
                                           "--strictness", std::to_string(options.strictness),
                                           "--seed", std::to_string(options.seed)};
        // A traced run traces its checks too.
        if (sdk().journal.observer) childArgs.insert(childArgs.begin(), "--trace");
        if (options.cycles) childArgs.insert(childArgs.end(), {"--cycles", std::to_string(options.cycles)});
        if (options.frames) childArgs.insert(childArgs.end(), {"--frames", std::to_string(options.frames)});
        if (options.fuzzSteps) childArgs.insert(childArgs.end(), {"--steps", std::to_string(options.fuzzSteps)});
        ChildRun child;
        const auto started = std::chrono::steady_clock::now();
        const ChildEnd end = child.run(self, childArgs, timeout);
        Verdict v{&c, CheckResult(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
        const std::string at =
            child.lastStep.empty() ? std::string("before its first step") : "at step: " + child.lastStep;
        if (!child.verdict.empty()) {
            v.result.outcome = child.verdict == "passed"    ? CheckResult::Passed
                               : child.verdict == "skipped" ? CheckResult::Skipped
                                                            : CheckResult::Failed;
            v.result.why = child.why;
            v.result.details = child.details;
        } else if (end.how == ChildEnd::Hung) {
            v.result = fail("hung: no progress for " + std::to_string(static_cast<long>(timeout)) +
                            " seconds, killed " + at);
        } else if (end.how == ChildEnd::NotStarted) {
            v.result = fail("the check could not run: " + end.error);
        } else {
            v.result = fail((end.how == ChildEnd::Crashed ? "crashed (" : "ended without a verdict (") +
                            end.describe() + ") " + at);
            if (!child.fuzzSteps.empty())
                v.result.details = crashingSteps(self, childArgs, timeout, path, child.fuzzSteps, end);
        }
        std::string line;
        switch (v.result.outcome) {
        case CheckResult::Passed: line = "ok     "; ++passed; break;
        case CheckResult::Failed: line = "FAILED "; ++failed; break;
        case CheckResult::Skipped: line = "skip   "; ++skippedCount; break;
        }
        line += name + std::string(width + 2 - name.size(), ' ') + c.info.purpose;
        if (!v.result.why.empty()) line += ": " + v.result.why;
        print(line);
        for (const std::string& d : v.result.details) print("       " + d);
        verdicts.push_back(v);
    }
    std::string closing = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (skippedCount) closing += ", " + std::to_string(skippedCount) + " skipped";
    print(closing);
    if (!junit.empty()) {
        std::string error;
        if (!writeJUnit(junit, path, options, verdicts, &error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
    }
    return failed ? 1 : 0;
}

} // namespace ostrevin
