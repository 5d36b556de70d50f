// Long random runs against a reference model.
//
// The test drives the real module through the host's console with random
// sequences of everything a match can do, and after every step compares the
// host with a small model of what the plugin must do: every car's scale and
// mass, every log line, and whether the line succeeded. The model is
// written from the plugin's contract, not from its code.
//
// The panel is used as a player uses it, through the overlay's `ui`
// commands: switches clicked, scales typed, Apply pressed.
//
// QUORBEL_MODEL_SEED and QUORBEL_MODEL_STEPS choose the run: a fixed seed
// unless one is given ("random" draws a new one), 100 000 steps. The seed
// is printed. On a mismatch the test shrinks the sequence to the shortest
// one it can find that still fails, and prints it as console lines.
#include "language.h"
#include "overlay_fixture.h"
#include "shrink.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>

namespace ostrevin_host {
namespace testing {
namespace {

// ------------------------------------------------------------------ model

struct ModelCar {
    float scale = 1.0f;
    float mass = 180.0f;
};

struct ModelRecord {
    std::string name;
    int team;
    std::optional<ModelCar> car;
};

struct Model {
    enum Mode { None, Server, Client } mode = None;
    std::vector<ModelRecord> records;
    bool loaded = false;
    bool registered = false;  // the variables exist once the plugin was loaded
    bool windowOpen = false;  // the plugin's settings window in the overlay
    std::string enabled[2] = {"0", "0"};
    std::string scale[2] = {"1.0", "1.0"};
    std::vector<std::string> logs;

    static float number(const std::string& text) { return std::strtof(text.c_str(), nullptr); }
    bool on(int team) const { return static_cast<long>(number(enabled[team])) != 0; }

    // The table, keyed by the scale in hundredths.
    static float massFor(float s, std::string* line)
    {
        const float hundredths = std::round(s * 100.0f);
        float mass = 185.0f;
        static const float rows[] = {175.0f, 165.5f, 153.0f, 142.75f, 133.75f, 129.5f, 127.0f, 120.5f, 115.5f, 111.5f,
                                     107.5f, 103.5f, 100.0f, 97.5f,   93.5f,   89.5f,  87.0f,  85.5f,  83.5f,  81.0f,
                                     78.5f,  76.0f,  74.5f,  72.5f,   71.0f,   69.0f,  67.5f,  66.0f,  65.0f,  63.0f,
                                     61.5f,  60.5f,  59.0f,  58.0f,   56.5f,   55.0f,  54.0f,  53.0f,  52.5f,  51.5f};
        if (hundredths == 90.0f) mass = 195.5f;
        for (int k = 11; k <= 50; ++k)
            if (hundredths == k * 10.0f) mass = rows[k - 11];
        char text[128];
        std::snprintf(text, sizeof text, "QUORBEL - Set mass %f for scale %f", static_cast<double>(mass),
                      static_cast<double>(hundredths / 100.0f));
        *line = text;
        return mass;
    }

    // Without force: the cars of switched-on teams take their team's scale.
    // With force (a switch clicked in the panel): every other car goes back
    // to the normal size.
    void pass(bool force = false)
    {
        if (!loaded || mode != Server) return;
        for (ModelRecord& r : records) {
            const bool eligible = (r.team == 0 || r.team == 1) && on(r.team);
            if ((!eligible && !force) || !r.car) continue;
            const float s = eligible ? number(scale[r.team]) : 1.0f;
            std::string line;
            r.car->scale = s;
            r.car->mass = massFor(s, &line);
            logs.push_back(line);
        }
    }

    ModelRecord* find(const std::string& name)
    {
        for (ModelRecord& r : records)
            if (r.name == name) return &r;
        return nullptr;
    }

    static std::optional<int> team(const std::string& t)
    {
        if (t == "blue") return 0;
        if (t == "orange") return 1;
        if (t == "spectator") return 255;
        return std::atoi(t.c_str());
    }

    // A console write to a variable with bounds [lo, hi].
    static bool write(std::string& var, const std::string& text, float lo, float hi)
    {
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(v) || text == "nan") return false;
        if (v < lo) var = lo == 0.1f ? "0.1" : "0";
        else if (v > hi) var = hi == 5.0f ? "5" : "1";
        else var = text;
        return true;
    }

    // What one console line does; false when the host must refuse it.
    bool apply(const std::vector<std::string>& w)
    {
        const std::string& c = w[0];
        if (c == "ui") return applyUi(w);
        const bool match = mode != None;
        if (c == "match") {
            records.clear();
            mode = w[1] == "create" ? Server : w[1] == "join" ? Client : None;
            return true;
        }
        if (c == "player" && w[1] == "add") {
            if (!match || find(w[2])) return false;
            records.push_back(ModelRecord{w[2], *team(w[3]), std::nullopt});
            if (w.size() == 4) {
                records.back().car = ModelCar();
                pass();
            }
            return true;
        }
        if (c == "player" && w[1] == "remove") {
            if (!match || !find(w[2])) return false;
            for (auto it = records.begin(); it != records.end(); ++it)
                if (it->name == w[2]) {
                    records.erase(it);
                    break;
                }
            return true;
        }
        if (c == "player" && w[1] == "team") {
            if (!match || !find(w[2])) return false;
            find(w[2])->team = *team(w[3]);
            return true;
        }
        if (c == "car") {
            ModelRecord* r = match ? find(w[2]) : nullptr;
            if (!r) return false;
            if (w[1] == "spawn") {
                r->car = ModelCar();
                pass();
                return true;
            }
            if (!r->car) return false;
            r->car.reset();
            return true;
        }
        if (c == "countdown") {
            if (!match) return false;
            pass();
            return true;
        }
        if (c == "event") {
            if (w[2] == "TAGame.GameEvent_TA.AddCar" || w[2] == "GameEvent_TA.Countdown.BeginState") pass();
            return true;
        }
        if (c == "change_quorbel") {
            if (!loaded) return false;
            pass();
            return true;
        }
        if (c == "plugin") {
            if (w[1] == "load") {
                if (loaded) return false;
                loaded = registered = true;
                return true;
            }
            if (!loaded) return false;
            loaded = windowOpen = false;
            return true;
        }
        if (!registered) return false;  // a variable nobody registered yet
        if (c == "quorbel_enabled_blue") return write(enabled[0], w[1], 0.0f, 1.0f);
        if (c == "quorbel_enabled_orange") return write(enabled[1], w[1], 0.0f, 1.0f);
        if (c == "quorbel_scale_blue") return write(scale[0], w[1], 0.1f, 5.0f);
        if (c == "quorbel_scale_orange") return write(scale[1], w[1], 0.1f, 5.0f);
        return false;
    }

    // What a typed scale leaves in the variable: the number as the slider
    // reads it, clamped by the host, written back as the shortest text.
    static const char* typedScale(const std::string& typed)
    {
        static const std::pair<const char*, const char*> kStored[] = {
            {"0.5", "0.5"}, {"0.9", "0.9"}, {"1.104", "1.104"}, {"1.4", "1.4"}, {"2.37", "2.37"},
            {"3", "3"},     {"5", "5"},     {"7", "5"},         {"0.05", "0.1"}, {"0.895", "0.895"}};
        for (const auto& kv : kStored)
            if (typed == kv.first) return kv.second;
        return nullptr;
    }

    // The panel, through the overlay: w is {"ui", verb, label, value}.
    bool applyUi(const std::vector<std::string>& w)
    {
        if (w[1] == "open") {
            if (!loaded) return false;
            windowOpen = true;
            return true;
        }
        if (!loaded || !windowOpen) return false;
        const int team = w[2].find("blue") != std::string::npos ? 0 : 1;
        if (w[1] == "click" && w[2].rfind("Enable", 0) == 0) {
            enabled[team] = on(team) ? "0" : "1";
            pass(true);  // the callable the click handed over, run after the frame
            return true;
        }
        if (w[1] == "click") {  // Apply: runs change_quorbel
            pass();
            return true;
        }
        const char* stored = typedScale(w[3]);
        // Typing the text the slider shows ("%.1f"), or the value it has, is
        // no change, and nothing is written.
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(number(scale[team])));
        if (w[3] != shown && number(stored) != number(scale[team])) scale[team] = stored;
        return true;
    }

    std::vector<std::string> cars() const
    {
        if (mode == None) return {"no match"};
        std::vector<std::string> out;
        for (const ModelRecord& r : records) {
            std::string t = r.team == 0 ? "blue" : r.team == 1 ? "orange" : r.team == 255 ? "spectator"
                                                                                              : std::to_string(r.team);
            if (!r.car) {
                out.push_back(r.name + " " + t + " nocar");
                continue;
            }
            char text[160];
            std::snprintf(text, sizeof text, "%s %s scale=%f mass=%f", r.name.c_str(), t.c_str(),
                          static_cast<double>(r.car->scale), static_cast<double>(r.car->mass));
            out.push_back(text);
        }
        return out;
    }
};

// ------------------------------------------------------------- generation

std::string randomLine(std::mt19937& rng, const Model& model)
{
    auto pick = [&](std::initializer_list<const char*> items) {
        std::uniform_int_distribution<std::size_t> d(0, items.size() - 1);
        return std::string(*(items.begin() + d(rng)));
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    auto name = [&] { return pick({"Ada", "Bo", "Cy", "Di", "Eve", "Fen", "Gus", "Hal"}); };
    auto team = [&] { return pick({"blue", "orange", "blue", "orange", "spectator", "3", "255", "0", "1"}); };
    const std::string scale = pick({"0.1", "0.5", "0.895", "0.9", "1", "1.0", "1.104", "1.105", "1.15", "1.4", "1.5",
                                    "2", "2.35", "3.3", "4.99", "5", "5.004", "7", "-1", "0.05", "1e3", "abc", "nan",
                                    "inf", "2,5"});
    const std::string enabled = pick({"0", "1", "1", "0.5", "7", "-1", "abc", "1.0"});
    const std::string team2 = pick({"blue", "orange"});
    switch (std::uniform_int_distribution<int>(0, 18)(rng)) {
    case 16: return "ui click \"Enable plugin for " + team2 + "\"";
    case 17: return chance(50) ? "ui click \"Apply for " + team2 + "\""
                               : (chance(50) ? std::string("ui open Quorbel") : "countdown");
    case 18:
        return "ui set \"Scale for " + team2 + "\" " +
               pick({"0.5", "0.9", "1.104", "1.4", "2.37", "3", "5", "7", "0.05", "0.895"});
    case 0: return chance(85) ? "match create" : pick({"match join", "match end"});
    case 1:
    case 2: return "player add " + name() + " " + team() + (chance(20) ? " nocar" : "");
    case 3: return "player remove " + name();
    case 4: return "player team " + name() + " " + team();
    case 5: return "car spawn " + name();
    case 6: return "car destroy " + name();
    case 7: return "countdown";
    case 8: return pick({"event Function TAGame.GameEvent_TA.AddCar", "event Function GameEvent_TA.Countdown.BeginState",
                         "event Function TAGame.Ball_TA.Explode"});
    case 9: return "change_quorbel" + std::string(chance(30) ? " some words" : "");
    case 10:
    case 11: return pick({"quorbel_scale_blue ", "quorbel_scale_orange "}) + scale;
    case 12:
    case 13: return pick({"quorbel_enabled_blue ", "quorbel_enabled_orange "}) + enabled;
    default:
        if (chance(90)) return model.records.size() > 6 ? "player remove " + name() : "countdown";
        return model.loaded ? "plugin unload Quorbel" : "plugin load Quorbel";
    }
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    if (line.rfind("ui ", 0) == 0) {
        std::vector<std::vector<std::string>> commands;
        std::string error;
        splitLine(line, &commands, &error);
        w = commands[0];
        w.resize(4);
        return w;
    }
    std::istringstream in(line);
    for (std::string x; in >> x;) w.push_back(x);
    if (w[0] == "event") {
        // "event Function X" names the event "Function X": keep X as the key.
        w.resize(3);
        w[2] = line.substr(line.find("Function ") + 9);
    }
    return w;
}

// ----------------------------------------------------------------- replay

// A fresh host with the overlay, its `ui` commands on the console. A run has
// one, and so has every replay while a failure is shrunk: one at a time, as
// there is one SDK state. When it goes, nothing of the plugin may be left.
class ModelHost : public TestHost {
public:
    ModelHost() : overlay_(addOverlay(*this)) {}
    ~ModelHost() { unloadAndCheck(); }  // the plugins go before the overlay

    // The plugin loaded and its settings window open, as every run starts.
    bool start(Model& model)
    {
        model.loaded = model.registered = loadQuorbel() != nullptr;
        model.windowOpen = model.loaded && run("ui open Quorbel");
        return model.windowOpen;
    }

    // Runs one line on the host and on the model, then compares them: ""
    // when they agree, else how they differ.
    std::string step(Model& model, const std::string& line)
    {
        logs.clear();
        model.logs.clear();
        const bool expected = model.apply(words(line));
        errors.clear();
        const bool got = run(line);
        std::ostringstream diff;
        if (got != expected)
            diff << "the line " << (got ? "succeeded" : "failed") << "; the model says otherwise"
                 << (errors.empty() ? std::string(". ") : " (" + errors.back() + "). ");
        if (logs != model.logs) diff << "log lines differ: " << logs.size() << " from the plugin, " << model.logs.size()
                                     << " expected" << (model.logs.empty() ? "" : ", first: " + model.logs[0]) << ". ";
        out.clear();
        run("cars");
        const std::vector<std::string> cars = model.cars();
        if (out != cars) {
            diff << "cars differ:";
            for (std::size_t k = 0; k < std::max(out.size(), cars.size()); ++k)
                diff << "\n  host:  " << (k < out.size() ? out[k] : "-") << "\n  model: "
                     << (k < cars.size() ? cars[k] : "-");
        }
        return diff.str();
    }

private:
    std::unique_ptr<Overlay> overlay_;
};

// Runs `lines` on a fresh host with the plugin loaded; returns the index
// of the first line after which the host and the model differ, or -1.
long replayFresh(const std::vector<std::string>& lines, std::string* why)
{
    ModelHost host;
    Model model;
    host.start(model);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string diff = host.step(model, lines[i]);
        if (!diff.empty()) {
            *why = diff;
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The shortest sequence it can find that still fails, by the validator's
// shrinker; a shorter one that fails earlier loses the lines after that.
std::vector<std::string> shrink(std::vector<std::string> lines)
{
    std::string why;
    return shrinkFailing(std::move(lines),
                         [&](const std::vector<std::string>& shorter) { return replayFresh(shorter, &why); });
}

std::uint64_t envNumber(const char* name, std::uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The seed of a run that nobody chose: every run of the tests is the same.
const std::uint64_t kFixedSeed = 20240601;

// QUORBEL_MODEL_SEED: a number, or "random" for a new seed each run (the
// test model.random); kFixedSeed when it is not set.
std::uint64_t modelSeed()
{
    const char* v = std::getenv("QUORBEL_MODEL_SEED");
    if (v && std::string(v) == "random") return std::random_device{}();
    return envNumber("QUORBEL_MODEL_SEED", kFixedSeed);
}

TEST(ModelTest, RandomMatchesAgreeWithTheModel)
{
    const std::uint64_t seed = modelSeed();
    const std::uint64_t steps = envNumber("QUORBEL_MODEL_STEPS", 100000);
    std::printf("model run: QUORBEL_MODEL_SEED=%llu QUORBEL_MODEL_STEPS=%llu\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(steps));
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));

    std::vector<std::string> lines;
    std::string why;
    {
        ModelHost host;
        sdk().journal.setRecording(false);  // a long run; the journal is not needed
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        Model model;
        ASSERT_TRUE(host.start(model));
        for (std::uint64_t step = 0; step < steps && why.empty(); ++step) {
            lines.push_back(randomLine(rng, model));
            why = host.step(model, lines.back());
        }
    }
    if (why.empty()) return;

    // That host is gone: look for the shortest failing sequence on fresh ones.
    const std::size_t step = lines.size() - 1;
    std::vector<std::string> shortest = shrink(lines);
    replayFresh(shortest, &why);
    std::string text;
    for (const std::string& l : shortest) text += "  " + l + "\n";
    FAIL() << "seed " << seed << ", step " << step << ": the host and the model differ after\n" << text << why;
}

} // namespace
} // namespace testing
} // namespace ostrevin_host
