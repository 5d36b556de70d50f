/*
 * Drives plugins through one validator session. The constructor routes the host's sinks into the
 * session's out, logs and errors lists. processChanged reports the first put-back record whose
 * count grew since its last call. load restarts the game clock before the first plugin. use plays
 * a five-player match, fires each hooked event, runs each owned command and waits. The free
 * functions read registration counts, cars and console variables out of the SDK state as plain
 * values.
 */
#include "checks/session.h"

#include "numbers.h"

namespace ostrevin_host {
namespace validator {

Session::Session(const ValidatorOptions& options) : host_("")
{
    // The second and third sinks drop their lines. Plugin messages go to errors, prefixed with the
    // owner's name.
    host_.setSinks(Host::Sinks{
        [this](const std::string& line) { out.push_back(line); },
        [](const std::string&) {},  // the steps' own mistakes are no fault of the plugin
        [](const std::string&) {},
        [this](OwnerId, const std::string& line) { logs.push_back(line); },
        [this](OwnerId owner, const std::string& message) {
            errors.push_back(sdk().ownerName(owner) + ": " + message);
        },
    });
    host_.trace(options.trace);
    // Called here so that put-back records from before the session count as seen and are not
    // reported by the next call.
    processChanged();
}

std::string Session::processChanged()
{
    // A record per plugin and part, in the order of their first change;
    // one whose count grew changed again since the last question.
    const std::vector<SdkState::PutBack>& records = sdk().putBack();
    std::string note;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A record added since the last call has no seen count and starts from 0, so any times
        // above 0 marks it as changed.
        const std::size_t seen = i < putBackSeen_.size() ? putBackSeen_[i] : 0;
        // Only the first changed record gives the note; with seen [2,1] and times [2,3,1], the
        // second record's message is returned and the third's is not.
        if (records[i].times > seen && note.empty())
            note = SdkState::putBackMessage(records[i].plugin, records[i].lastCall, records[i].part,
                                            records[i].lastFound);
    }
    // Every record's count is taken as seen, those not reported too.
    putBackSeen_.clear();
    for (const SdkState::PutBack& r : records) putBackSeen_.push_back(r.times);
    return note;
}

LoadedPlugin* Session::load(const std::string& path, std::string* error)
{
    // Every load finds the game clock where the first did: a plugin that
    // logs the clock's time behaves the same after a reload.
    if (plugins.plugins().empty()) sdk().restartClock();
    LoadedPlugin* p = plugins.load(path, error);
    if (p) console.runQueue();
    return p;
}

void Session::use(LoadedPlugin& p, const Progress& step, const std::string& where)
{
    SdkState& s = sdk();
    step(where + ": a match with five players");
    s.match.start(MatchMode::Server);
    for (const char* n : {"blue1", "orange1", "spectator1", "blue2", "orange2"}) {
        // The team comes from the name's first letter: 'b' is blue, 'o' is orange, anything else
        // is a spectator.
        PlayerRecord* rec =
            s.match.addPlayer(n, n[0] == 'b' ? TEAM_BLUE : n[0] == 'o' ? TEAM_ORANGE : TEAM_SPECTATOR);
        s.match.spawnCar(*rec);
    }
    for (const std::string& event : s.hooks.eventsOf(p.owner)) {
        step(where + ": event \"" + event + "\"");
        s.fireEvent(event);
        // Runs after each event, so what that event queued runs before the next one fires.
        console.runQueue();
    }
    std::vector<std::string> names;
    // The names are gathered before any command runs.
    for (const ConsoleCommand* c : s.commands.all())
        if (c->owner == p.owner) names.push_back(c->name);
    for (const std::string& name : names) {
        step(where + ": command \"" + name + "\"");
        console.runLine(name);
    }
    step(where + ": wait 5");
    console.runLine("wait 5");
}

std::string Registrations::text() const
{
    return std::to_string(commands) + " commands, " + std::to_string(hooks) + " hooks, " + std::to_string(queued) +
           " queued callables, " + std::to_string(timers) + " timers and " + std::to_string(changeCallbacks) +
           " change callbacks";
}

Registrations registrationsOf(OwnerId owner)
{
    const SdkState& s = sdk();
    Registrations r;
    r.commands = s.commands.count(owner);
    r.hooks = s.hooks.count(owner);
    r.queued = s.queue.count(owner);
    r.timers = s.timers.count(owner);
    r.changeCallbacks = s.changeCallbacks.count(owner);
    return r;
}

std::string snapshotCars()
{
    std::string s;
    for (const PlayerRecord& r : sdk().match.records())
        s += r.name + (r.car ? " " + formatFixed6(r.car->scale) + "/" + formatFixed6(r.car->mass) : " nocar") + "; ";
    return s;
}

std::map<std::string, std::string> variables()
{
    std::map<std::string, std::string> v;
    for (const ConsoleVariable* c : sdk().cvars.all()) v[c->name] = c->value;
    return v;
}

} // namespace validator
} // namespace ostrevin_host
