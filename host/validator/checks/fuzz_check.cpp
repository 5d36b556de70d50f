// The fuzzer: the plugin's variables, commands and hooked events used at
// random, with the game clock moving, as console lines; a failure shrunk to
// the lines that repeat it.
#include "checks/check.h"
#include "checks/panel_frames.h"
#include "checks/session.h"
#include "panel.h"
#include "language.h"
#include "numbers.h"
#include "shrink.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>

namespace ostrevin_host {
namespace validator {

namespace {

// One fuzzing step is one console line, as a developer would type it into
// ostrevin-host; "ui open CAPTION" and "ui frame" draw the panel in the
// validator's own context, with its stacks checked.
struct FuzzFailure {
    std::size_t step = 0;     // index of the failing step
    std::string kind;         // what went wrong, for telling failures apart
    std::string why;
};

class FuzzRun {
public:
    FuzzRun(const std::string& path, const ValidatorOptions& options, const StepFn& progress)
        : path_(path), options_(options), progress_(progress)
    {
    }

    // Loads the plugin, then runs `steps` until one fails.
    bool run(const std::vector<std::string>& steps, FuzzFailure* failure, std::string* loadError)
    {
        Session session(options_);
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
            std::string changed;
            if (plugin_ && open_) {
                if (!bound_) {
                    frames_->bind(*plugin_);
                    bound_ = true;
                }
                changed = frames_->frame(*plugin_, ImVec2(1200, 700), false, nullptr);
            }
            session_->console.step(1.0 / 60.0);  // a headless frame of the host is a sixtieth of a second
            if (!changed.empty()) {
                *kind = "stacks";
                *why = "drawSettings left " + changed;
                return false;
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
            const std::size_t handles = s.handles.liveCount(unloaded);
            const Registrations left = registrationsOf(unloaded);
            if (handles || left.any()) {
                *kind = "left";
                *why = "after the unload " + std::to_string(handles) + " handles, " + left.text() +
                       " of the plugin are left";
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
    ValidatorOptions options_;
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

bool discover(const std::string& path, const ValidatorOptions& options, Surface* surface, std::string* error)
{
    Session session(options);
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
        std::string title, ignored;
        surface->title = panelTitle(*p, &title, &ignored) ? title : p->className;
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
        } else if (kind < 92) {
            matchStep(steps);
        } else if (kind < 97) {
            // The game clock, for the timers that the plugin set.
            static const char* const waits[] = {"0", "0.1", "1", "2.5", "10"};
            steps.push_back(std::string("wait ") + waits[pick(5)]);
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

} // namespace

std::vector<std::string> fewerArguments(const std::string& line)
{
    Commands commands;
    std::string error;
    std::vector<std::string> out;
    if (!splitLine(line, &commands, &error) || commands.size() != 1) return out;
    const std::vector<std::string>& words = commands[0];
    for (std::size_t drop = 1; drop < words.size(); ++drop) {
        std::string shorter = asWord(words[0]);
        for (std::size_t i = 1; i < words.size(); ++i)
            if (i != drop) shorter += " " + asWord(words[i]);
        out.push_back(shorter);
    }
    return out;
}

CheckResult checkFuzz(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    std::size_t index = 0;
    FuzzRun run(path, options, [&](const std::string& line) {
        step("fuzz step " + std::to_string(++index) + ": " + line);
        step.consoleLine(line);
    });
    FuzzFailure failure;
    std::string error;
    if (!options.replayFile.empty()) {
        const std::vector<std::string> steps = readLines(options.replayFile);
        if (run.run(steps, &failure, &error)) return error.empty() ? pass() : fail(error);
        return fail("step " + std::to_string(failure.step + 1) + " (" + steps[failure.step] + "): " + failure.why);
    }

    Surface surface;
    step("loading the plugin to find what it registers");
    if (!discover(path, options, &surface, &error)) return fail(error);
    StepMaker maker(surface, path, options.seed);
    const std::vector<std::string> steps = maker.make(options.fuzzStepCount());
    if (run.run(steps, &failure, &error)) return error.empty() ? pass() : fail(error);

    std::vector<std::string> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failure.step) + 1);
    FuzzRun quiet(path, options, StepFn());
    auto stillFails = [&](const std::vector<std::string>& candidate) {
        step("shrinking: " + std::to_string(candidate.size()) + " steps");
        FuzzFailure f;
        std::string loadError;
        return !quiet.run(candidate, &f, &loadError) && f.kind == failure.kind;
    };
    failing = shrinkFailing(failing, stillFails, 400);
    failing = simplifyEach(failing, fewerArguments, stillFails, 200);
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

} // namespace validator
} // namespace ostrevin_host
