// Load, use and unload cycles through the host: what each one leaves behind.
#include "checks/check.h"
#include "checks/session.h"

#include "game_commands.h"
#include "language.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace ostrevin_host {
namespace validator {

namespace {

// What one cycle left behind, by kind.
struct CycleFaults {
    std::string load, handles, registrations, stays, errors;
    // The first change of the process that the host's guard put back, with
    // the step that made it: a fault of every check of the cycles.
    std::string process;
    std::vector<std::string> warnings;
};

// A warning for each event that the plugin hooked and the host never fires
// by itself, with the name of the one it likely meant.
std::vector<std::string> unfiredEvents(OwnerId owner)
{
    std::vector<std::string> out, seen;
    for (const std::string& event : sdk().hooks.eventsOf(owner)) {
        if (isGameEvent(event) || std::find(seen.begin(), seen.end(), event) != seen.end()) continue;
        seen.push_back(event);
        std::string line = "hook on " + quoteText(event) + ": the host never fires this event by itself";
        const std::string nearest = nearestGameEvent(event);
        if (!nearest.empty()) {
            line += "; did you mean " + quoteText(nearest) + "?";
        } else {
            line += " (it fires";
            const char* comma = " ";
            for (const GameEvent& e : gameEvents()) {
                line += comma + quoteText(e.name);
                comma = ", ";
            }
            line += "; any other only on `event NAME`)";
        }
        out.push_back(line);
    }
    return out;
}

// Who took each live handle: its kind, what it names (a copy names what its
// source did) and the step that took it, from the journal as it is made.
class HandleTakers {
public:
    HandleTakers() : saved_(sdk().journal.observer)
    {
        sdk().journal.observer = [this](const JournalEntry& e) {
            if (saved_) saved_(e);
            if (e.op == "release") {
                taken_.erase(e.handle);
            } else if (e.op == "acquire") {
                std::string what = e.args;
                const std::string copy = "copy of #";
                if (what.compare(0, copy.size(), copy) == 0) {
                    const auto source = taken_.find(static_cast<HandleId>(std::strtoull(what.c_str() + copy.size(), nullptr, 10)));
                    if (source != taken_.end()) what = source->second.what;
                }
                taken_[e.handle] = Taken{e.owner, e.kind, what, step};
            }
        };
    }
    ~HandleTakers() { sdk().journal.observer = saved_; }
    HandleTakers(const HandleTakers&) = delete;
    HandleTakers& operator=(const HandleTakers&) = delete;

    std::string step;  ///< the step being taken

    /// The live handles of `owner`, one text each: "CVarWrapper#2
    /// broken_value, taken at step: cycle 1: loading".
    std::vector<std::string> alive(OwnerId owner) const
    {
        std::vector<std::string> out;
        for (const auto& kv : taken_) {
            const HandleEntry* entry = sdk().handles.find(kv.first);
            if (kv.second.owner != owner || !entry || entry->owner != owner) continue;
            out.push_back(handleText(kv.second.kind, kv.first, kv.second.what) + ", taken at step: " + kv.second.step);
        }
        return out;
    }

private:
    struct Taken {
        OwnerId owner;
        HandleKind kind;
        std::string what, step;
    };
    std::function<void(const JournalEntry&)> saved_;
    std::map<HandleId, Taken> taken_;
};

// N cycles of load, (use,) unload; the first fault of each kind.
CycleFaults runCycles(const std::string& path, const ValidatorOptions& options, bool use, const Progress& outer)
{
    CycleFaults f;
    Session session(options);
    SdkState& s = sdk();
    HandleTakers takers;
    // Each step is told before it is taken: what the one before changed of
    // the process is known then.
    auto changed = [&] {
        const std::string note = session.processChanged();
        if (!note.empty() && f.process.empty()) f.process = note + ", at step: " + takers.step;
    };
    const Progress step([&](const std::string& text) {
        changed();
        takers.step = text;
        outer(text);
    });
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
        if (cycle == 1) {
            startValues = variables();
            f.warnings = unfiredEvents(owner);
        }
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
        const Registrations left = registrationsOf(owner);
        if (left.any() && f.registrations.empty()) f.registrations = where + ": " + left.text() + " left";
        if ((report.handlesLeft || report.servicesLeft) && f.handles.empty()) {
            std::string problems;
            for (const std::string& pr : report.problems()) {
                if (pr.find("stayed") != std::string::npos) continue;
                problems += (problems.empty() ? "" : "; ") + pr;
                // Which ones, and where they were taken (the first few).
                if (report.handlesLeft && pr.find("handles") != std::string::npos) {
                    const std::vector<std::string> alive = takers.alive(owner);
                    const std::size_t shown = std::min<std::size_t>(alive.size(), 3);
                    for (std::size_t i = 0; i < shown; ++i) problems += (i ? ", " : ": ") + alive[i];
                    if (alive.size() > shown) problems += " and " + std::to_string(alive.size() - shown) + " more";
                }
            }
            f.handles = where + ": " + problems;
        }
        changed();
        if (report.moduleStayed && f.stays.empty()) f.stays = where + ": the module stayed in memory after it was closed";
    }
    return f;
}

} // namespace

namespace {

// The verdict of a check of the cycles on the fault of its kind (one of
// `f`'s): a load that failed, or a change of the process, outranks it.
CheckResult verdictOn(const CycleFaults& f, const std::string& fault)
{
    for (const std::string* first : {&f.load, &f.process, &fault})
        if (!first->empty()) return fail(*first);
    return pass();
}

} // namespace

CheckResult checkLoad(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, false, step);
    CheckResult r = verdictOn(f, f.errors);
    if (r.outcome == CheckResult::Passed) r.warnings = f.warnings;
    return r;
}

CheckResult checkHandles(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    return verdictOn(f, f.handles);
}

CheckResult checkRegistrations(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    return verdictOn(f, f.registrations);
}

CheckResult checkReallyUnloads(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    return verdictOn(f, f.stays);
}

} // namespace validator
} // namespace ostrevin_host
