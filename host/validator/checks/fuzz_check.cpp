// The fuzzer: a sweep of the plugin's commands with their words, then its
// variables, commands and hooked events used at random, with the game clock
// moving, as console lines; a failure shrunk to the lines that repeat it.
#include "checks/check.h"
#include "checks/command_words.h"
#include "checks/panel_frames.h"
#include "checks/session.h"
#include "panel.h"
#include "language.h"
#include "numbers.h"
#include "shrink.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <set>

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

// Where a run's steps come from: a list, or the fuzzer's maker, which hears
// after each step that passed what the plugin has registered by then.
class StepSource {
public:
    virtual ~StepSource() = default;
    // The next console line; false when there is none.
    virtual bool next(std::string* line) = 0;
    // After a step, with the plugin of `owner` loaded in `session`.
    virtual void after(Session&, OwnerId) {}
};

class ListSource : public StepSource {
public:
    explicit ListSource(const std::vector<std::string>& steps) : steps_(steps) {}
    bool next(std::string* line) override
    {
        if (at_ >= steps_.size()) return false;
        *line = steps_[at_++];
        return true;
    }

private:
    const std::vector<std::string>& steps_;
    std::size_t at_ = 0;
};

class FuzzRun {
public:
    FuzzRun(const std::string& path, const ValidatorOptions& options, const StepFn& progress)
        : path_(path), options_(options), progress_(progress)
    {
    }

    // Loads the plugin, then runs the steps of `source` until one fails;
    // ran() holds those that ran, the failing one last.
    bool run(StepSource& source, FuzzFailure* failure, std::string* loadError)
    {
        Session session(options_);
        session_ = &session;
        frames_.reset(new PanelFrames());
        open_ = bound_ = false;
        owner_ = 0;
        ran_.clear();
        std::string error;
        plugin_ = session.load(path_, &error);
        if (!plugin_) {
            *loadError = error;
            session_ = nullptr;
            return true;
        }
        owner_ = plugin_->owner;
        baseline_ = sdk().handles.liveCount(owner_);
        // What the load changed of the process fails the run before its
        // first step, as a load that failed does.
        const std::string changed = session.processChanged();
        if (!changed.empty()) *loadError = changed;
        bool ok = changed.empty();
        for (std::string line; ok && source.next(&line);) {
            if (progress_) progress_(line);
            ran_.push_back(line);
            std::string kind, why;
            if (!runStep(line, &kind, &why)) {
                failure->step = ran_.size() - 1;
                failure->kind = kind;
                failure->why = why;
                ok = false;
            } else if (plugin_) {
                source.after(session, plugin_->owner);
            }
        }
        plugins().unloadAll();
        frames_.reset();
        session_ = nullptr;
        return ok || !changed.empty();
    }

    bool run(const std::vector<std::string>& steps, FuzzFailure* failure, std::string* loadError)
    {
        ListSource source(steps);
        return run(source, failure, loadError);
    }

    const std::vector<std::string>& ran() const { return ran_; }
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
        // What the plugin changed of the process, though the host put it
        // back: the step that made it fails, with the call named.
        const std::string changed = session_->processChanged();
        if (!changed.empty()) {
            *kind = "process";
            *why = changed;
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
    std::vector<std::string> ran_;
};

// What the plugin registered, found by loading it once.
struct Surface {
    struct Variable {
        std::string name;
        bool hasMin = false, hasMax = false;
        float min = 0, max = 0;
    };
    struct Command {
        std::string name;
        std::vector<std::string> words;  // its dictionary (command_words.h)
    };
    std::vector<Variable> variables;
    std::vector<Command> commands;
    std::vector<std::string> events;
    std::string className, title;
    std::vector<std::string> moduleWords;  // the module's text constants
};

// The commands of `owner` that `known` does not name yet, each with its
// words; their names join `known`.
std::vector<Surface::Command> newCommands(const Console& console, OwnerId owner,
                                          const std::vector<std::string>& module, std::set<std::string>& known)
{
    std::vector<Surface::Command> out;
    for (const ConsoleCommand* c : sdk().commands.all()) {
        if (c->owner != owner || !known.insert(c->name).second) continue;
        std::vector<std::string> completed;
        for (const std::string& word : console.completions(asWord(c->name) + " ")) {
            Commands read;
            std::string ignored;
            if (splitLine(word, &read, &ignored) && read.size() == 1 && read[0].size() == 1)
                completed.push_back(read[0][0]);
        }
        out.push_back({c->name, commandWords(c->name, c->description, completed, module)});
    }
    return out;
}

bool discover(const std::string& path, const ValidatorOptions& options, Surface* surface, std::string* error)
{
    Session session(options);
    LoadedPlugin* p = session.load(path, error);
    if (!p) return false;
    SdkState& s = sdk();
    for (const ConsoleVariable* v : s.cvars.all())
        if (v->owner == p->owner) surface->variables.push_back({v->name, v->hasMin, v->hasMax, v->min, v->max});
    std::set<std::string> known;
    surface->moduleWords = moduleWords(path);
    surface->commands = newCommands(session.console, p->owner, surface->moduleWords, known);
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

// The fuzzer's steps, made as the run goes: first the sweep, in a fixed
// order (each command with its words, then each hooked event once), then
// `count` random steps, then an unload. A command that the plugin
// registers later (in a hook, a command, a callable) has its sweep run
// right after the step that registered it, and joins the random steps.
class StepMaker : public StepSource {
public:
    StepMaker(const Surface& surface, const std::string& path, const ValidatorOptions& options)
        : surface_(surface), path_(path), strictness_(options.strictness), rng_(options.seed),
          left_(options.fuzzStepCount())
    {
        if (!surface_.title.empty()) pending_.push_back("ui open " + quoteText(surface_.title));
        for (const Surface::Command& c : surface_.commands) {
            known_.insert(c.name);
            sweep(c);
        }
        for (const std::string& event : surface_.events) pending_.push_back("event " + quoteText(event));
    }

    bool next(std::string* line) override
    {
        if (pending_.empty() && left_ > 0) {
            --left_;
            std::vector<std::string> steps;
            one(steps);
            if (!surface_.title.empty()) steps.push_back("ui frame");
            pending_.insert(pending_.end(), steps.begin(), steps.end());
        } else if (pending_.empty() && !ended_) {
            // Every run ends with an unload, to see what the plugin leaves behind.
            ended_ = true;
            pending_.push_back("plugin unload " + surface_.className);
        }
        if (pending_.empty()) return false;
        *line = pending_.front();
        pending_.pop_front();
        return true;
    }

    void after(Session& session, OwnerId owner) override
    {
        const std::vector<Surface::Command> found = newCommands(session.console, owner, surface_.moduleWords, known_);
        // Swept next, in the order the plugin registered them.
        for (auto c = found.rbegin(); c != found.rend(); ++c) {
            const std::vector<std::string> lines = sweepLines(c->name, c->words, strictness_);
            pending_.insert(pending_.begin(), lines.begin(), lines.end());
        }
        surface_.commands.insert(surface_.commands.end(), found.begin(), found.end());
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

    void sweep(const Surface::Command& c)
    {
        const std::vector<std::string> lines = sweepLines(c.name, c.words, strictness_);
        pending_.insert(pending_.end(), lines.begin(), lines.end());
    }

    void one(std::vector<std::string>& steps)
    {
        const int kind = pick(100);
        if (kind < 30 && !surface_.variables.empty()) {
            const Surface::Variable& v = surface_.variables[pick(static_cast<int>(surface_.variables.size()))];
            steps.push_back(pick(8) == 0 ? asWord(v.name) : asWord(v.name) + " " + quoteText(value(v)));
        } else if (kind < 45 && !surface_.commands.empty()) {
            const Surface::Command& c = surface_.commands[pick(static_cast<int>(surface_.commands.size()))];
            std::string line = asWord(c.name);
            const int n = pick(3) == 0 ? 0 : pick(2) == 0 ? 1 : 2 + pick(11);
            // Its own words mixed with numbers and odd texts, a word of its
            // more often first, where a sub-command goes.
            for (int i = 0; i < n; ++i) {
                const bool own = !c.words.empty() && pick(i == 0 ? 4 : 2) != 0;
                line += " " + quoteText(own ? c.words[pick(static_cast<int>(c.words.size()))] : word());
            }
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

    Surface surface_;
    std::string path_;
    int strictness_;
    std::mt19937 rng_;
    int left_;
    std::set<std::string> known_;
    std::deque<std::string> pending_;
    bool ended_ = false;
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

// A command's words as one console line, each as the console reads it back.
std::string lineOf(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + asWord(w);
    return line;
}

// The words of a line of one command; false for any other line.
bool oneCommand(const std::string& line, std::vector<std::string>* words)
{
    Commands commands;
    std::string error;
    if (isComment(line) || !splitLine(line, &commands, &error) || commands.size() != 1) return false;
    *words = commands[0];
    return true;
}

} // namespace

std::vector<std::string> fewerArguments(const std::string& line)
{
    std::vector<std::string> words, out;
    if (!oneCommand(line, &words)) return out;
    for (std::size_t drop = 1; drop < words.size(); ++drop) {
        std::vector<std::string> fewer = words;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(drop));
        out.push_back(lineOf(fewer));
    }
    return out;
}

std::vector<std::string> simplerLines(const std::string& line)
{
    std::vector<std::string> out = fewerArguments(line), words;
    // The host's commands that name what they work on (a panel's caption, a
    // module's path, an event) keep their words whole: a shorter name names
    // nothing, or, where the fuzzer reads the line itself ("ui open"), would
    // not repeat in the plain host.
    if (!oneCommand(line, &words) || words[0] == "ui" || words[0] == "plugin" || words[0] == "event") return out;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string word = words[i];
        std::vector<std::size_t> lengths;
        if (word.size() > 1) lengths.push_back(1);
        if (word.size() / 2 > 1) lengths.push_back(word.size() / 2);
        for (std::size_t length : lengths) {
            words[i] = word.substr(0, length);
            out.push_back(lineOf(words));
        }
        words[i] = word;
    }
    return out;
}

std::vector<std::string> separateCommands(const std::string& line)
{
    Commands commands;
    std::string error;
    if (isComment(line) || !splitLine(line, &commands, &error) || commands.size() < 2) return {line};
    std::vector<std::string> out;
    for (const std::vector<std::string>& words : commands) out.push_back(lineOf(words));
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
    StepMaker maker(surface, path, options);
    if (run.run(maker, &failure, &error))
        return error.empty() ? pass()
                             : fail(error, {"as a console line for ostrevin-host:", "plugin load " + quoteText(path)});

    const std::vector<std::string>& steps = run.ran();
    FuzzRun quiet(path, options, StepFn());
    auto stillFails = [&](const std::vector<std::string>& candidate) -> long {
        step("shrinking: " + std::to_string(candidate.size()) + " steps");
        FuzzFailure f;
        std::string loadError;
        const bool failed = !quiet.run(candidate, &f, &loadError) && f.kind == failure.kind;
        return failed ? static_cast<long>(f.step) : -1;
    };
    const std::vector<std::string> failing = shrinkSteps(steps, separateCommands, simplerLines, stillFails, 800);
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
