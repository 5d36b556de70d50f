/*
 * Adds the simulated game's console commands (match, player, car, countdown, event, cars, wait)
 * and the list of events the game fires by itself. Each run function checks its word count and,
 * where a match is needed, sdk().match's mode; it then acts on the shared SDK state or reports
 * usage through console.error, returning its result. Each complete function offers the words that
 * may follow, chosen by how many words come before the cursor. The events list feeds completion,
 * `event list` and the "did you mean" hint, which nearestGameEvent finds by edit distance.
 */
#include "game_commands.h"

#include <algorithm>
#include <cctype>

#include "builtins.h"
#include "console.h"
#include "numbers.h"

namespace ostrevin_host {

namespace {

typedef std::vector<std::string> Words;

const char* const kAddCarEvent = "Function TAGame.GameEvent_TA.AddCar";
const char* const kCountdownEvent = "Function GameEvent_TA.Countdown.BeginState";

// Edits between a and b (insert, delete, replace one character), letters
// compared without case.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // One row is reused: before pass i, row[j] holds the distance from a's first i-1 characters to
    // b's first j, so memory is b.size()+1 values; for example, "car" against "Cat" ends at 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1 before this pass overwrites it, as the
        // substitution case needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            // row[j]+1 deletes from a, row[j-1]+1 inserts into a, and diagonal costs nothing when
            // the letters match regardless of case.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A team by its name, or by its number read as every number is read
// ("1", "+1", "1e0"): a whole number from 0 to 255.
std::optional<std::uint8_t> readTeam(const std::string& text)
{
    // A team name is tried first, so a name never reaches the number parse.
    if (std::optional<std::uint8_t> named = parseTeam(text)) return named;
    const std::optional<float> number = parseFloat(text);
    // The range is checked before the int conversion, and the comparison rejects fractions: "1.5"
    // fails because 1.5 != 1.0, and "256" fails on range.
    if (!number || *number < 0.0f || *number > 255.0f || *number != float(int(*number))) return std::nullopt;
    return static_cast<std::uint8_t>(*number);
}

Words playerNames()
{
    Words names;
    for (const auto& r : sdk().match.records()) names.push_back(r.name);
    return names;
}

bool runMatch(Console& console, const Words& w)
{
    Match& m = sdk().match;
    // Anything other than exactly two words leaves sub empty and falls through to the usage error.
    const std::string sub = w.size() == 2 ? w[1] : "";
    if (sub == "create") m.start(MatchMode::Server);
    else if (sub == "join") m.start(MatchMode::Client);
    else if (sub == "end") m.end();
    else return console.error("usage: match create, match join, match end");
    return true;
}

Words completeMatch(Console&, const Words& before, const std::string&)
{
    // Only the second word is completed; later positions get nothing.
    return before.size() == 1 ? Words{"create", "join", "end"} : Words();
}

bool runPlayer(Console& console, const Words& w)
{
    SdkState& s = sdk();
    Match& m = s.match;
    const std::string sub = w.size() > 1 ? w[1] : "";
    // The no-match check comes before argument checks, so even a malformed `player add` reports
    // that there is no match.
    if (m.mode() == MatchMode::None && (sub == "add" || sub == "remove" || sub == "team"))
        return console.error("there is no match; start one with 'match create' or 'match join'");
    // The lambda reports a bad team itself, so its callers only return false.
    auto team = [&](const std::string& text) {
        std::optional<std::uint8_t> t = readTeam(text);
        if (!t) console.error("bad team '" + text + "': use blue, orange, spectator or a number from 0 to 255");
        return t;
    };
    // Five words are accepted only when the fifth is "nocar"; with four, the new record gets a car
    // and AddCar is fired.
    if (sub == "add" && (w.size() == 4 || (w.size() == 5 && w[4] == "nocar"))) {
        // A duplicate name is refused before the team is read, so `player add x badteam` with an
        // existing x reports the duplicate.
        if (m.findByName(w[2])) return console.error("there is a player named '" + w[2] + "' already");
        std::optional<std::uint8_t> t = team(w[3]);
        if (!t) return false;
        PlayerRecord* r = m.addPlayer(w[2], *t);
        if (w.size() == 4) {
            m.spawnCar(*r);
            s.fireEvent(kAddCarEvent);
        }
        return true;
    }
    if (sub == "remove" && w.size() == 3) {
        if (!m.removePlayer(w[2])) return console.error("no player named '" + w[2] + "'");
        return true;
    }
    if (sub == "team" && w.size() == 4) {
        PlayerRecord* r = m.findByName(w[2]);
        if (!r) return console.error("no player named '" + w[2] + "'");
        std::optional<std::uint8_t> t = team(w[3]);
        if (!t) return false;
        m.setTeam(*r, *t);
        return true;
    }
    return console.error("usage: player add NAME TEAM [nocar], player remove NAME, player team NAME TEAM");
}

Words completePlayer(Console&, const Words& before, const std::string&)
{
    const Words teams{"blue", "orange", "spectator"};
    if (before.size() == 1) return Words{"add", "remove", "team"};
    const std::string& sub = before[1];
    // Player names are offered only for remove and team, whose third word names an existing
    // record.
    if (before.size() == 2 && (sub == "remove" || sub == "team")) return playerNames();
    if (before.size() == 3 && (sub == "add" || sub == "team")) return teams;
    if (before.size() == 4 && sub == "add") return Words{"nocar"};
    return Words();
}

bool runCar(Console& console, const Words& w)
{
    SdkState& s = sdk();
    // sub stays empty unless there are exactly three words, so w[2] below always exists.
    const std::string sub = w.size() == 3 ? w[1] : "";
    if (sub != "spawn" && sub != "destroy") return console.error("usage: car spawn NAME, car destroy NAME");
    if (s.match.mode() == MatchMode::None) return console.error("there is no match");
    PlayerRecord* r = s.match.findByName(w[2]);
    if (!r) return console.error("no player named '" + w[2] + "'");
    if (sub == "spawn") {
        s.match.spawnCar(*r);
        s.fireEvent(kAddCarEvent);
    } else {
        // Destroying takes the car away without firing any event; a player with no car is an
        // error.
        if (!r->car) return console.error("'" + w[2] + "' has no car");
        r->car.reset();
    }
    return true;
}

Words completeCar(Console&, const Words& before, const std::string&)
{
    if (before.size() == 1) return Words{"spawn", "destroy"};
    return before.size() == 2 ? playerNames() : Words();
}

bool runCountdown(Console& console, const Words& w)
{
    if (w.size() != 1) return console.error("usage: countdown");
    if (sdk().match.mode() == MatchMode::None) return console.error("there is no match to count down");
    sdk().fireEvent(kCountdownEvent);
    return true;
}

bool runEvent(Console& console, const Words& w)
{
    if (w.size() < 2) return console.error("usage: event NAME | list");
    if (w.size() == 2 && w[1] == "list") {
        listGameEvents(console);
        return true;
    }
    // Any name is fired, known or not; the words from the second on are joined into one name.
    sdk().fireEvent(joinWords(w, 1));
    return true;
}

Words completeEvent(Console&, const Words& before, const std::string&)
{
    if (before.size() != 1) return Words();
    Words names{"list"};
    for (const GameEvent& e : gameEvents()) names.push_back(e.name);
    return names;
}

bool runCars(Console& console, const Words& w)
{
    if (w.size() != 1) return console.error("usage: cars");
    const Match& m = sdk().match;
    if (m.mode() == MatchMode::None) {
        // With no match, `cars` prints a line and succeeds instead of failing.
        console.out("no match");
        return true;
    }
    for (const PlayerRecord& r : m.records()) {
        if (r.car)
            console.out(r.name + " " + teamName(r.team) + " scale=" + formatFixed6(r.car->scale) +
                        " mass=" + formatFixed6(r.car->mass));
        else
            console.out(r.name + " " + teamName(r.team) + " nocar");
    }
    return true;
}

bool runWait(Console& console, const Words& w)
{
    if (w.size() != 2) return console.error("usage: wait SECONDS");
    const std::optional<float> seconds = parseFloat(w[1]);
    if (!seconds)
        return console.error("wait: '" + w[1] + "' is not a number of seconds" + notANumberReason(w[1]) +
                             "; wait takes 0 or more");
    if (*seconds < 0.0f)
        return console.error("wait: " + w[1] + " is below 0; the game clock runs only forward");
    // A day of the game's time is 5 184 000 steps: more is a typo, which
    // would hold the host for hours.
    if (*seconds > 86400.0f)
        return console.error("wait: " + w[1] + " is above a day (86400 seconds); wait takes at most that at once");
    // A float's seconds as the decimal typed: `wait 0.1` reaches a timer of 0.1 s.
    return console.wait(decimalValue(*seconds));
}

// Each row holds the name, usage, description, run function and completer; nullptr means the
// command completes nothing.
const Console::CommandRow kGameCommands[] = {
    {"match", "match create | join | end", "a local match that you host / an online match as a client / no match",
     runMatch, completeMatch},
    {"player", "player add NAME TEAM [nocar] | remove NAME | team NAME TEAM",
     "adds a player record (and its car) / removes one / moves one to a team", runPlayer, completePlayer},
    {"car", "car spawn NAME | destroy NAME", "gives a player a new car (firing AddCar) / takes it away", runCar,
     completeCar},
    {"countdown", "countdown", "starts the match's countdown (fires its event)", runCountdown, nullptr},
    {"event", "event NAME | list", "fires a game event by its exact name / lists the events the game fires by itself",
     runEvent, completeEvent},
    {"cars", "cars", "lists the player records and their cars", runCars, nullptr},
    {"wait", "wait SECONDS",
     "advances the game clock by SECONDS in steps of a sixtieth of a second, each running the Execute queue and "
     "the timers that fell due (not from a plugin's code or a frame)",
     runWait, nullptr},
};

} // namespace

const std::vector<GameEvent>& gameEvents()
{
    // Built once on first call; its order is the order listed and completed.
    static const std::vector<GameEvent> events = {
        {kAddCarEvent, "a car is added: `player add` (unless nocar) and `car spawn`"},
        {kCountdownEvent, "the match's countdown begins: `countdown`"},
    };
    return events;
}

bool isGameEvent(const std::string& name)
{
    for (const GameEvent& e : gameEvents())
        if (name == e.name) return true;
    return false;
}

std::string nearestGameEvent(const std::string& name)
{
    // An exact match needs no hint, so it returns empty.
    if (isGameEvent(name)) return std::string();
    std::string best;
    std::size_t bestDistance = 0;
    for (const GameEvent& e : gameEvents()) {
        const std::size_t d = editDistance(name, e.name);
        // Only a strictly smaller distance replaces best, so on a tie the event earlier in the
        // list wins.
        if (best.empty() || d < bestDistance) {
            best = e.name;
            bestDistance = d;
        }
    }
    // A typo is a few edits away; a name of another event entirely is not.
    const std::size_t nearEnough = std::max<std::size_t>(3, best.size() / 4);
    // Beyond the allowance the result is empty, so no hint is shown.
    return bestDistance <= nearEnough ? best : std::string();
}

void listGameEvents(Console& console)
{
    console.out("The events the game fires by itself (`event NAME` fires any name):");
    for (const GameEvent& e : gameEvents()) {
        console.out("  " + std::string(e.name));
        console.out("      " + std::string(e.when));
    }
}

std::string hookOnUnknownEvent(const std::string& name)
{
    // A known event gets no message, which lets the caller print nothing.
    if (isGameEvent(name)) return std::string();
    // Other names still work when fired by hand, so the message describes rather than refuses.
    std::string message = "a hook on '" + name + "', which this host fires only by `event NAME`";
    const std::string nearest = nearestGameEvent(name);
    if (!nearest.empty()) message += "; did you mean '" + nearest + "'?";
    else message += "; `event list` lists the events it fires by itself";
    return message;
}

void addGameCommands(Console& console)
{
    // The table goes in first so that "wait" exists when its details are attached.
    console.addCommands(kGameCommands);
    console.addDetails("wait", {
        "SECONDS is 0 to 86400 (a day), with a decimal point; the last step is shorter, so that the clock lands exactly,",
        "and `wait 0` is one step that does not move it. Each headless `ui frame` is a step of a sixtieth of a",
        "second too. `quit`, or an ending signal, stops a long wait between two steps.",
    });
}

} // namespace ostrevin_host
