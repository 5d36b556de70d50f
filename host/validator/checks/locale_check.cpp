// The same text under a decimal-comma locale as under C.
#include "checks/behaviour.h"
#include "checks/check.h"
#include "checks/panel_frames.h"
#include "checks/session.h"
#include "comma_locale.h"
#include "language.h"
#include "numbers.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace ostrevin_host {
namespace validator {

namespace {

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

// Keeps the process's locale at the scene's: it is set before loading and
// again before each step. The locale is the host's; a plugin that sets
// another one (its own setlocale), or gives its thread one of its own
// (uselocale), commits an unsound act, which is reported, and not obeyed.
class LocaleGuard {
public:
    void set(const std::string& name)
    {
        const char* set = std::setlocale(LC_ALL, name.c_str());
        expected_ = set ? set : name;
        putBackSince();
    }
    // After the step `where`: the locale set back, and the first change
    // kept as the fault.
    void check(const std::string& where)
    {
        const char* now = std::setlocale(LC_ALL, nullptr);
        std::string found = now ? now : "";
        const SdkState::PutBack* putBack = putBackSince();
        if ((putBack || found != expected_) && fault.empty()) {
            if (putBack && putBack->part == SdkState::GuardedPart::GlobalLocale) found = putBack->lastFound;
            fault = putBack && putBack->part == SdkState::GuardedPart::ThreadLocale
                        ? "the plugin gave its thread a locale of its own at step: " + where +
                              " (the locale is the host's; it was set back)"
                        : "the plugin set the process's locale to \"" + found + "\" at step: " + where +
                              " (the locale is the host's; it was set back to \"" + expected_ + "\")";
            if (putBack)
                fault += ": " + SdkState::putBackMessage(putBack->plugin, putBack->lastCall, putBack->part,
                                                         putBack->lastFound);
        }
        std::setlocale(LC_ALL, expected_.c_str());
    }
    std::string fault;

private:
    // The host puts a locale that a plugin's call changed (the global one
    // or the thread's) back itself, after the call, and keeps a record of
    // it per plugin and part, with how many calls did so: the first record
    // whose count grew since the last question, or null.
    const SdkState::PutBack* putBackSince()
    {
        const SdkState::PutBack* grew = nullptr;
        const std::vector<SdkState::PutBack>& records = sdk().putBack();
        if (records.size() < seen_.size()) seen_.clear();  // the records were reset
        seen_.resize(records.size(), 0);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const SdkState::PutBack& r = records[i];
            const bool locale =
                r.part == SdkState::GuardedPart::GlobalLocale || r.part == SdkState::GuardedPart::ThreadLocale;
            if (!locale) continue;
            if (r.times != seen_[i] && !grew) grew = &r;
            seen_[i] = r.times;
        }
        return grew;
    }
    std::string expected_;
    std::vector<std::size_t> seen_;  // each record's count when last asked
};

// A switch: a variable whose range is 0 to 1, which the plugin reads as off
// or on; it is set to 0 and to 1, never to a fraction.
bool isSwitch(const ConsoleVariable& v)
{
    return v.hasMin && v.hasMax && v.min == 0 && v.max == 1;
}

// The words that a command's description names ("NAME add [N] | label
// TEXT"): runs of 2 to 32 word characters, each once, the command's own
// name left out.
std::vector<std::string> describedWords(const ConsoleCommand& command)
{
    std::vector<std::string> words;
    const std::string& d = command.description;
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    for (std::size_t i = 0; i < d.size();) {
        std::size_t end = i;
        while (end < d.size() && wordChar(d[end])) ++end;
        const std::string word = d.substr(i, end - i);
        if (word.size() >= 2 && word.size() <= 32 && word != command.name &&
            std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
        i = end == i ? i + 1 : end;
    }
    return words;
}

// Each of the plugin's commands with each word of its description and a
// whole number after it ("NAME label 1"): the words that sub-commands take,
// and a number for those that read one (a whole one, which every locale
// writes alike: a plugin reads what the user typed, in the host's locale);
// then the game clock moves on, so that the timers these set run.
void runDescribedCommands(Session& session, const LoadedPlugin& p, const Progress& step, const std::string& where)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> commands;
    for (const ConsoleCommand* c : sdk().commands.all())
        if (c->owner == p.owner) commands.emplace_back(c->name, describedWords(*c));
    for (const auto& c : commands)
        for (const std::string& word : c.second) {
            const std::string line = asWord(c.first) + " " + word + " 1";
            step(where + ": command " + quoteText(line));
            session.console.runLine(line);
        }
    if (commands.empty()) return;
    step(where + ": wait 5");
    session.console.runLine("wait 5");
}

// One scene under the locale `locale`: the plugin loaded, events on a match,
// every command, every variable read, and the panel under a mouse that rests
// on every place of it in turn (so that each tooltip shows), then unloaded.
// Every bounded variable is at a value with a fraction, every switch at
// `switchValue`. False, with the error, when the plugin does not load.
bool localeScene(Session& session, const std::string& path, const std::string& locale, float switchValue,
                 const std::map<std::string, std::string>& start, const Progress& outer, const std::string& where,
                 LocaleGuard& guard, Behaviour* scene, std::string* error)
{
    SdkState& s = sdk();
    std::string last = where + ": loading";
    const Progress step([&](const std::string& text) {
        guard.check(last);
        last = text;
        outer(text);
    });
    for (const auto& kv : start)
        if (ConsoleVariable* v = s.cvars.find(kv.first)) v->set(kv.second);
    beginScene(session);
    guard.set(locale);
    outer(last);
    LoadedPlugin* p = session.load(path, error);
    guard.check(last);
    if (!p) return false;
    // Written as a player types them, so that the variables' change
    // callbacks run under the scene's locale too (a callback that formats
    // the new value is where a locale's fault hides); a switch already at
    // its value is flipped and flipped back, so that its callback runs.
    step(where + ": setting the variables");
    for (const auto& kv : start) {
        ConsoleVariable* v = s.cvars.find(kv.first);
        if (!v || !v->bounded()) continue;
        const float lo = v->hasMin ? v->min : v->max - 4, hi = v->hasMax ? v->max : v->min + 4;
        const float value = isSwitch(*v) ? switchValue : lo + (hi - lo) * 0.37f;
        if (isSwitch(*v) && v->value == formatShortest(value))
            session.console.runLine(asWord(kv.first) + " " + formatShortest(1 - value));
        session.console.runLine(asWord(kv.first) + " " + formatShortest(value));
    }
    session.use(*p, step, where);
    runDescribedCommands(session, *p, step, where);
    step(where + ": reading the variables");
    for (const auto& kv : start) session.console.runLine(kv.first);
    std::vector<ImVec2> mice{ImVec2(1200, 700)};
    // A grid over the settings window: three columns, a row every 9 pixels.
    const ImVec2 at = PanelFrames::windowPos(), size = PanelFrames::windowSize();
    for (float y = at.y + 4; y < at.y + size.y; y += 9)
        for (float x : {20.0f, 160.0f, 380.0f}) mice.push_back(ImVec2(at.x + x, y));
    std::vector<std::string> panel = panelRows(session, *p, mice, step, where, "the panel");
    for (std::string& row : panel) row = normaliseWidgetValues(row);
    *scene = sceneBehaviour(session, std::move(panel));
    s.match.end();
    step(where + ": unloading");
    session.plugins.unload(p->className, error, nullptr);
    guard.check(last);
    return true;
}

// The first line in which the scene under the comma locale `d` differs from
// the one under C `c`, where the plugin repeats itself (`again`, a second
// scene under C, has the same line: a counter of loads is no locale's
// fault); -1 when there is none.
long firstLocaleDifference(const std::vector<std::string>& c, const std::vector<std::string>& again,
                           const std::vector<std::string>& d)
{
    const std::size_t n = std::min(c.size(), std::min(again.size(), d.size()));
    for (std::size_t i = 0; i < n; ++i)
        if (c[i] == again[i] && d[i] != c[i]) return static_cast<long>(i);
    if (c.size() == again.size() && d.size() != c.size()) return static_cast<long>(n);
    return -1;
}

std::string lineAt(const std::vector<std::string>& lines, long i)
{
    return static_cast<std::size_t>(i) < lines.size() ? lines[static_cast<std::size_t>(i)] : std::string("(none)");
}

} // namespace

CheckResult checkLocale(const std::string& path, const ValidatorOptions& options, const Progress& step)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C";
    const CommaLocale& found = commaLocale(step);
    const std::string comma = found.name;
    std::setlocale(LC_ALL, "C");
    if (comma.empty()) {
        std::setlocale(LC_ALL, previous.c_str());
        // A machine without one hides the faults this check finds: from the
        // default strictness on, that fails (--skip locale says otherwise).
        if (options.strictness >= 5) return fail(found.why);
        CheckResult r;
        r.outcome = CheckResult::Skipped;
        r.why = found.why;
        return r;
    }
    Session session(options);
    LocaleGuard guard;
    std::string error;
    // A first load, for the variables as the plugin makes them and its
    // switches; each scene starts from them.
    guard.set("C");
    step("loading");
    LoadedPlugin* p = session.load(path, &error);
    guard.check("loading");
    if (!p) {
        std::setlocale(LC_ALL, previous.c_str());
        return fail(error);
    }
    const std::map<std::string, std::string> start = variables();
    std::vector<std::string> switches;
    for (const auto& kv : start)
        if (const ConsoleVariable* v = sdk().cvars.find(kv.first))
            if (isSwitch(*v)) switches.push_back(kv.first);
    step("unloading");
    session.plugins.unload(p->className, &error, nullptr);
    guard.check("unloading");

    CheckResult result = pass();
    for (const float on : switches.empty() ? std::vector<float>{0} : std::vector<float>{0, 1}) {
        std::string with;
        for (const std::string& name : switches)
            with += (with.empty() ? ", with " : ", ") + name + (on ? " 1" : " 0");
        Behaviour c, d, again;
        if (!localeScene(session, path, "C", on, start, step, "under C", guard, &c, &error) ||
            !localeScene(session, path, comma, on, start, step, "under " + comma, guard, &d, &error) ||
            !localeScene(session, path, "C", on, start, step, "under C again", guard, &again, &error)) {
            result = fail(error);
            break;
        }
        const std::string under = comma + with;
        const struct {
            const char* what;
            const std::vector<std::string> &c, &again, &d;
        } texts[] = {{"a log line", c.logs, again.logs, d.logs},
                     {"the panel's text", c.panel, again.panel, d.panel},
                     {"the console's output", c.out, again.out, d.out}};
        for (const auto& t : texts) {
            const long at = firstLocaleDifference(t.c, t.again, t.d);
            if (at >= 0) {
                result = fail(std::string(t.what) + " differs: \"" + lineAt(t.c, at) + "\" under C, \"" +
                              lineAt(t.d, at) + "\" under " + under);
                break;
            }
        }
        if (result.outcome == CheckResult::Passed && c.cars == again.cars && c.cars != d.cars)
            result = fail("the cars differ: " + c.cars + " under C, " + d.cars + " under " + under);
        else if (result.outcome == CheckResult::Passed && c.variables == again.variables && c.variables != d.variables)
            result = fail("the plugin's variables end up differently under " + under);
        if (result.outcome == CheckResult::Failed) break;
    }
    std::setlocale(LC_ALL, previous.c_str());
    // Its own setlocale outranks what followed from it.
    if (!guard.fault.empty()) return fail(guard.fault);
    return result;
}

} // namespace validator
} // namespace ostrevin_host
