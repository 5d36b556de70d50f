// Load, use and unload cycles through the host: what each one leaves behind.
#include "checks/check.h"
#include "checks/session.h"

#include "game_commands.h"
#include "language.h"

#include <algorithm>
#include <map>

namespace ostrevin {
namespace validator {

namespace {

// What one cycle left behind, by kind.
struct CycleFaults {
    std::string load, handles, registrations, stays, errors;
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

// N cycles of load, (use,) unload; the first fault of each kind.
CycleFaults runCycles(const std::string& path, const ValidatorOptions& options, bool use, const Progress& step)
{
    CycleFaults f;
    Session session(options);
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

} // namespace

CheckResult checkLoad(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, false, step);
    if (!f.load.empty()) return fail(f.load);
    if (!f.errors.empty()) return fail(f.errors);
    CheckResult r = pass();
    r.warnings = f.warnings;
    return r;
}

CheckResult checkHandles(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    if (!f.load.empty()) return fail(f.load);
    return f.handles.empty() ? pass() : fail(f.handles);
}

CheckResult checkRegistrations(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    if (!f.load.empty()) return fail(f.load);
    return f.registrations.empty() ? pass() : fail(f.registrations);
}

CheckResult checkReallyUnloads(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const CycleFaults f = runCycles(path, options, true, step);
    if (!f.load.empty()) return fail(f.load);
    return f.stays.empty() ? pass() : fail(f.stays);
}

} // namespace validator
} // namespace ostrevin
