// The same text under a decimal-comma locale as under C.
#include "checks/check.h"
#include "checks/panel_frames.h"
#include "checks/session.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>

namespace ostrevin {
namespace validator {

namespace {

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
                        const Progress& step, const std::string& where)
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

} // namespace

CheckResult checkLocale(const std::string& path, const ValidatorOptions& options, const Progress& step)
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
    Session session(options);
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

} // namespace validator
} // namespace ostrevin
