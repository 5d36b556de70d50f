#include "console.h"

#include "line_reader.h"
#include "signals.h"
#include "language.h"
#include "numbers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace ostrevin {

namespace {

const char* const kAddCarEvent = "Function TAGame.GameEvent_TA.AddCar";
const char* const kCountdownEvent = "Function GameEvent_TA.Countdown.BeginState";

std::string joinWords(const std::vector<std::string>& words, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) text += ' ';
        text += words[i];
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A team by its name, or by its number read as every number is read
// ("1", "+1", "1e0"): a whole number from 0 to 255.
std::optional<std::uint8_t> readTeam(const std::string& text)
{
    if (std::optional<std::uint8_t> named = parseTeam(text)) return named;
    const std::optional<float> number = parseFloat(text);
    if (!number || *number < 0.0f || *number > 255.0f || *number != float(int(*number))) return std::nullopt;
    return static_cast<std::uint8_t>(*number);
}

std::vector<std::string> playerNames()
{
    std::vector<std::string> names;
    for (const auto& r : sdk().match.records()) names.push_back(r.name);
    return names;
}

} // namespace

Console::Console(PluginManager& plugins, std::string pluginFolder)
    : plugins_(plugins), pluginFolder_(std::move(pluginFolder))
{
    out = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    // What comes from a line (names, values, paths) is escaped: a control
    // character never reaches the terminal raw.
    err = [this](const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "%serror: %s\n", escapeText(where()).c_str(), escapeText(message).c_str());
        std::fflush(stderr);
    };
    note = [this](const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "%snote: %s\n", escapeText(where()).c_str(), escapeText(message).c_str());
        std::fflush(stderr);
    };
    // A plugin's executeCommand runs as a console line, nested: the queue
    // does not run inside it.
    sdk().commandRunner = [this](OwnerId, const std::string& line) {
        ++nested_;
        runLine(line);
        --nested_;
    };
    addBuiltins();
}

Console::~Console()
{
    sdk().commandRunner = nullptr;
}

void Console::addCommand(const std::string& name, const std::string& usage, const std::string& help, Handler handler,
                         Completer completer)
{
    if (!builtins_.count(name)) order_.push_back(name);
    builtins_[name] = Builtin{usage, help, std::move(handler), std::move(completer), {}};
}

std::vector<std::string> Console::pathCompletions(const std::string& partial)
{
    namespace fs = std::filesystem;
    const std::size_t slash = partial.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : partial.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? partial : partial.substr(slash + 1);
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!startsWith(file, name) || (file[0] == '.' && (name.empty() || name[0] != '.'))) continue;
        std::error_code typeError;
        found.push_back(folder + file + (it->is_directory(typeError) ? "/" : ""));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> Console::availablePlugins() const
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    const std::string suffix = Module::suffix();
    std::error_code ec;
    for (fs::directory_iterator it(pluginFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        std::error_code typeError;
        if (file.size() <= suffix.size() || !it->is_regular_file(typeError)) continue;
        if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
            file.resize(file.size() - suffix.size());
            names.push_back(file);
        }
    }
    return names;
}

std::string Console::resolvePlugin(const std::string& nameOrPath, std::string* error) const
{
    std::string path = PluginManager::resolve(pluginFolder_, nameOrPath);
    if (path.empty() && nameOrPath.find_first_of("/\\") == std::string::npos) {
        // A name written with either platform's suffix is the same plugin.
        for (const char* suffix : {".dll", ".so", ".DLL", ".SO"}) {
            const std::size_t n = std::strlen(suffix);
            if (nameOrPath.size() > n && nameOrPath.compare(nameOrPath.size() - n, n, suffix) == 0) {
                path = PluginManager::resolve(pluginFolder_, nameOrPath.substr(0, nameOrPath.size() - n));
                break;
            }
        }
    }
    if (path.empty())
        *error = "no plugin module named '" + nameOrPath + "' in the plugins folder " + pluginFolder_ +
                 " (--plugins DIR sets another)";
    return path;
}

void Console::addDetails(const std::string& name, std::vector<std::string> lines)
{
    auto it = builtins_.find(name);
    if (it != builtins_.end()) it->second.details = std::move(lines);
}

bool Console::helpTopic(const std::string& topic)
{
    auto builtin = builtins_.find(topic);
    if (builtin != builtins_.end()) {
        out("usage: " + builtin->second.usage);
        out("  " + builtin->second.help);
        for (const std::string& line : builtin->second.details) out("  " + line);
        return true;
    }
    SdkState& s = sdk();
    if (const ConsoleCommand* c = s.commands.find(topic)) {
        out(c->name + " -- a command of " + s.ownerName(c->owner) +
            (c->description.empty() ? std::string() : ": " + c->description));
        return true;
    }
    if (const ConsoleVariable* v = s.cvars.find(topic)) {
        std::string range;
        if (v->bounded())
            range = "; a number from " + (v->hasMin ? formatShortest(v->min) : std::string("any")) + " to " +
                    (v->hasMax ? formatShortest(v->max) : std::string("any"));
        out(v->name + " = \"" + escapeText(v->value) + "\" (default \"" + escapeText(v->defaultText) + "\"" + range +
            ")" + (v->description.empty() ? std::string() : "  -- " + v->description));
        return true;
    }
    return error("no command or variable named '" + topic + "'; 'help' lists them");
}

std::vector<std::string> Console::completions(const std::string& line) const
{
    const WordsAtCursor at = wordsAtCursor(line);
    const std::vector<std::string>& before = at.before;
    const std::string& partial = at.partial;
    std::vector<std::string> words;
    const SdkState& s = sdk();
    if (before.empty()) {
        for (const auto& b : builtins_) words.push_back(b.first);
        for (const ConsoleCommand* c : s.commands.all()) words.push_back(c->name);
        for (const ConsoleVariable* v : s.cvars.all()) words.push_back(v->name);
    } else {
        auto builtin = builtins_.find(before[0]);
        if (builtin != builtins_.end() && builtin->second.completer) words = builtin->second.completer(before, partial);
    }
    std::vector<std::string> out;
    for (const std::string& w : words)
        if (startsWith(w, partial)) out.push_back(asWord(w));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool Console::error(const std::string& message)
{
    err(message);
    return false;
}

void Console::notice(const std::string& message)
{
    note(message);
}

void Console::runQueue()
{
    ++nested_;  // a callable that executes a command does not run the queue again
    sdk().runQueue();
    --nested_;
}

std::string Console::where() const
{
    if (places_.empty()) return std::string();
    return places_.back().path + ":" + std::to_string(places_.back().line) + ": ";
}

bool Console::stopping() const
{
    return quit_ || stopRequested();
}

bool Console::runLine(const std::string& line)
{
    std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || line.compare(first, 2, "//") == 0) return true;
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    if (scriptLine && !places_.empty() && nested_ == 0) scriptLine(line.substr(first, last - first + 1), places_.size());
    if (echo && nested_ == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s %s\n", std::string(std::max<std::size_t>(1, places_.size()), '+').c_str(),
                     escapeText(line.substr(first, last - first + 1)).c_str());
        std::fflush(stderr);
    }
    std::vector<std::vector<std::string>> commands;
    std::string why;
    if (!splitLine(line, &commands, &why)) return error(why + ": " + line);
    bool ok = true;
    for (const auto& words : commands) {
        if (stopping()) break;
        try {
            ok = runCommand(words) && ok;
            if (nested_ == 0) runQueue();
        } catch (const std::bad_alloc&) {
            ok = error("out of memory while running '" + words[0] + "'");
        }
    }
    return ok;
}

bool Console::runFile(const std::string& path)
{
    namespace fs = std::filesystem;
    if (execDepth_ >= 16) return error("exec nested too deep at " + path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return error("cannot read " + path + ": " + (ec ? ec.message() : "no such file"));
    if (fs::is_directory(status)) return error(path + " is a folder, not a script of console lines");
    if (!fs::is_regular_file(status)) return error(path + " is not a regular file; only files of console lines are run");
    const std::string id = fs::canonical(path, ec).string();
    for (const Place& p : places_) {
        if (p.id != id) continue;
        std::string chain;
        for (const Place& q : places_) chain += q.path + " -> ";
        return error("exec loop: " + path + " is running already (" + chain + path + ")");
    }
#ifdef _WIN32
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) return error("cannot read " + path + ": " + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser()
        {
#ifdef _WIN32
            ::_close(fd);
#else
            ::close(fd);
#endif
        }
    } closer{fd};
#ifndef _WIN32
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return error(path + " is not a regular file; only files of console lines are run");
#endif
    LineReader reader(fd);
    if (reader.firstBlockHasNul()) {
        const std::string suffix = Module::suffix();
        const bool module = path.size() > suffix.size() &&
                            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
        return error(path + " is not a script of console lines (it holds a NUL byte)" +
                     (module ? std::string("; a plugin module is loaded with --plugin or 'plugin load'") : ""));
    }
    places_.push_back(Place{path, id, 0});
    ++execDepth_;
    bool ok = true;
    std::string line;
    while (!stopping()) {
        const LineReader::Status got = reader.next(&line);
        places_.back().line = reader.lineNumber();
        if (got == LineReader::Line) {
            ok = runLine(line) && ok;
        } else if (got == LineReader::TooLong) {
            ok = error("the line is longer than 1 MiB; it is skipped");
        } else if (got == LineReader::Failed) {
            ok = error("cannot read " + path + ": " + std::strerror(reader.errorNumber()));
            break;
        } else {
            break;
        }
    }
    --execDepth_;
    places_.pop_back();
    return ok;
}

bool Console::runCommand(const std::vector<std::string>& words)
{
    const std::string& name = words[0];
    auto builtin = builtins_.find(name);
    if (builtin != builtins_.end()) return builtin->second.handler(words);

    SdkState& s = sdk();
    if (s.commands.find(name)) {
        s.runCommand(name, words);
        return true;
    }
    if (ConsoleVariable* var = s.cvars.find(name)) {
        if (words.size() == 1) {
            out(var->name + " = \"" + escapeText(var->value) + "\"");
            return true;
        }
        if (words.size() > 2) return error(name + " takes one value; quote a text with spaces");
        std::string why;
        switch (ConsoleVariables::writeText(*var, words[1], &why)) {
        case WriteResult::Refused: return error(why);
        case WriteResult::Clamped:
            notice(words[1] + " is out of the range of " + name + "; set to " + var->value);
            return true;
        case WriteResult::Stored: return true;
        }
    }
    return error("unknown command or variable '" + name + "'; 'help' lists the commands");
}

void Console::addBuiltins()
{
    addCommand("help", "help [TOPIC]", "lists the commands, the plugins' commands and the variables; tells more of one",
               [this](const std::vector<std::string>& w) {
                   if (w.size() > 2) return error("usage: help [TOPIC]");
                   if (w.size() == 2) return helpTopic(w[1]);
                   out("Host commands:");
                   for (const std::string& n : order_) out("  " + builtins_[n].usage + "  -- " + builtins_[n].help);
                   SdkState& s = sdk();
                   if (!s.commands.all().empty()) {
                       out("Plugin commands:");
                       for (const ConsoleCommand* c : s.commands.all())
                           out("  " + c->name + " (" + s.ownerName(c->owner) + ")" +
                               (c->description.empty() ? "" : "  -- " + c->description));
                   }
                   bool header = false;
                   for (const ConsoleVariable* v : s.cvars.all()) {
                       if (!v->searchable) continue;
                       if (!header) out("Variables:");
                       header = true;
                       out("  " + v->name + " = \"" + escapeText(v->value) + "\"" +
                           (v->description.empty() ? "" : "  -- " + v->description));
                   }
                   out("'help TOPIC' tells more of a command or variable. Leave with 'quit' or 'exit' (or Ctrl-D at "
                       "the prompt); the settings are saved then.");
                   return true;
               },
               [this](const std::vector<std::string>& before, const std::string&) {
                   std::vector<std::string> topics;
                   if (before.size() != 1) return topics;
                   topics = order_;
                   for (const ConsoleCommand* c : sdk().commands.all()) topics.push_back(c->name);
                   for (const ConsoleVariable* v : sdk().cvars.all()) topics.push_back(v->name);
                   return topics;
               });

    for (const char* name : {"quit", "exit"}) {
        addCommand(name, name, "ends the host (the settings are saved)", [this](const std::vector<std::string>& w) {
            if (w.size() != 1) return error("usage: " + w[0]);
            quit_ = true;
            return true;
        });
    }

    addCommand("echo", "echo TEXT", "prints TEXT", [this](const std::vector<std::string>& w) {
        out(escapeText(joinWords(w, 1)));
        return true;
    });

    addCommand("exec", "exec FILE", "runs the lines of a file", [this](const std::vector<std::string>& w) {
        if (w.size() != 2) return error("usage: exec FILE");
        return runFile(w[1]);
    }, [](const std::vector<std::string>& before, const std::string& partial) {
        return before.size() == 1 ? pathCompletions(partial) : std::vector<std::string>();
    });

    addCommand("plugin", "plugin load NAME|PATH | unload NAME | list", "loads, unloads and lists plugins",
               [this](const std::vector<std::string>& w) {
                   const std::string sub = w.size() > 1 ? w[1] : "";
                   std::string why;
                   if (sub == "load" && w.size() == 3) {
                       const std::string path = resolvePlugin(w[2], &why);
                       if (path.empty()) return error(why);
                       if (!plugins_.load(path, &why)) return error(why);
                       return true;
                   }
                   if (sub == "unload" && w.size() == 3) {
                       UnloadReport report;
                       if (!plugins_.unload(w[2], &why, &report)) return error(why);
                       for (const std::string& p : report.problems()) notice(w[2] + ": " + p);
                       return true;
                   }
                   if (sub == "list" && w.size() == 2) {
                       for (const auto& p : plugins_.plugins())
                           out(p->className + " " + p->version + " \"" + p->title + "\"");
                       return true;
                   }
                   return error("usage: plugin load NAME|PATH, plugin unload NAME, plugin list");
               },
               [this](const std::vector<std::string>& before, const std::string& partial) {
                   std::vector<std::string> words;
                   if (before.size() == 1) return std::vector<std::string>{"load", "unload", "list"};
                   if (before.size() == 2 && before[1] == "load") {
                       if (partial.find('/') != std::string::npos) return pathCompletions(partial);
                       words = availablePlugins();
                   } else if (before.size() == 2 && before[1] == "unload") {
                       for (const auto& p : plugins_.plugins()) words.push_back(p->className);
                   }
                   return words;
               });

    addCommand("cvar", "cvar list | remove NAME", "lists the variables / removes one (to see a plugin without it)",
               [this](const std::vector<std::string>& w) {
                   SdkState& s = sdk();
                   if (w.size() == 2 && w[1] == "list") {
                       for (const ConsoleVariable* v : s.cvars.all())
                           out(v->name + " = \"" + escapeText(v->value) + "\"");
                       return true;
                   }
                   if (w.size() == 3 && w[1] == "remove") {
                       if (!s.cvars.remove(w[2])) return error("no variable named '" + w[2] + "'");
                       return true;
                   }
                   return error("usage: cvar list, cvar remove NAME");
               },
               [](const std::vector<std::string>& before, const std::string&) {
                   std::vector<std::string> words;
                   if (before.size() == 1) return std::vector<std::string>{"list", "remove"};
                   if (before.size() == 2 && before[1] == "remove")
                       for (const ConsoleVariable* v : sdk().cvars.all()) words.push_back(v->name);
                   return words;
               });

    addCommand("match", "match create | join | end",
               "a local match that you host / an online match as a client / no match",
               [this](const std::vector<std::string>& w) {
                   Match& m = sdk().match;
                   const std::string sub = w.size() == 2 ? w[1] : "";
                   if (sub == "create") m.start(MatchMode::Server);
                   else if (sub == "join") m.start(MatchMode::Client);
                   else if (sub == "end") m.end();
                   else return error("usage: match create, match join, match end");
                   return true;
               },
               [](const std::vector<std::string>& before, const std::string&) {
                   return before.size() == 1 ? std::vector<std::string>{"create", "join", "end"}
                                             : std::vector<std::string>();
               });

    addCommand("player", "player add NAME TEAM [nocar] | remove NAME | team NAME TEAM",
               "adds a player record (and its car) / removes one / moves one to a team",
               [this](const std::vector<std::string>& w) {
                   SdkState& s = sdk();
                   Match& m = s.match;
                   const std::string sub = w.size() > 1 ? w[1] : "";
                   if (m.mode() == MatchMode::None && (sub == "add" || sub == "remove" || sub == "team"))
                       return error("there is no match; start one with 'match create' or 'match join'");
                   auto team = [&](const std::string& text) {
                       std::optional<std::uint8_t> t = readTeam(text);
                       if (!t) error("bad team '" + text + "': use blue, orange, spectator or a number from 0 to 255");
                       return t;
                   };
                   if (sub == "add" && (w.size() == 4 || (w.size() == 5 && w[4] == "nocar"))) {
                       if (m.findByName(w[2])) return error("there is a player named '" + w[2] + "' already");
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
                       if (!m.removePlayer(w[2])) return error("no player named '" + w[2] + "'");
                       return true;
                   }
                   if (sub == "team" && w.size() == 4) {
                       PlayerRecord* r = m.findByName(w[2]);
                       if (!r) return error("no player named '" + w[2] + "'");
                       std::optional<std::uint8_t> t = team(w[3]);
                       if (!t) return false;
                       r->team = *t;
                       return true;
                   }
                   return error("usage: player add NAME TEAM [nocar], player remove NAME, player team NAME TEAM");
               },
               [](const std::vector<std::string>& before, const std::string&) {
                   const std::vector<std::string> teams{"blue", "orange", "spectator"};
                   if (before.size() == 1) return std::vector<std::string>{"add", "remove", "team"};
                   const std::string& sub = before[1];
                   if (before.size() == 2 && (sub == "remove" || sub == "team")) return playerNames();
                   if (before.size() == 3 && (sub == "add" || sub == "team")) return teams;
                   if (before.size() == 4 && sub == "add") return std::vector<std::string>{"nocar"};
                   return std::vector<std::string>();
               });

    addCommand("car", "car spawn NAME | destroy NAME", "gives a player a new car (firing AddCar) / takes it away",
               [this](const std::vector<std::string>& w) {
                   SdkState& s = sdk();
                   const std::string sub = w.size() == 3 ? w[1] : "";
                   if (sub != "spawn" && sub != "destroy") return error("usage: car spawn NAME, car destroy NAME");
                   if (s.match.mode() == MatchMode::None) return error("there is no match");
                   PlayerRecord* r = s.match.findByName(w[2]);
                   if (!r) return error("no player named '" + w[2] + "'");
                   if (sub == "spawn") {
                       s.match.spawnCar(*r);
                       s.fireEvent(kAddCarEvent);
                   } else {
                       if (!r->car) return error("'" + w[2] + "' has no car");
                       r->car.reset();
                   }
                   return true;
               },
               [](const std::vector<std::string>& before, const std::string&) {
                   if (before.size() == 1) return std::vector<std::string>{"spawn", "destroy"};
                   return before.size() == 2 ? playerNames() : std::vector<std::string>();
               });

    addCommand("countdown", "countdown", "starts the match's countdown (fires its event)",
               [this](const std::vector<std::string>& w) {
                   if (w.size() != 1) return error("usage: countdown");
                   if (sdk().match.mode() == MatchMode::None) return error("there is no match to count down");
                   sdk().fireEvent(kCountdownEvent);
                   return true;
               });

    addCommand("event", "event NAME", "fires a game event by its exact name", [this](const std::vector<std::string>& w) {
        if (w.size() < 2) return error("usage: event NAME");
        sdk().fireEvent(joinWords(w, 1));
        return true;
    }, [](const std::vector<std::string>& before, const std::string&) {
        return before.size() == 1 ? std::vector<std::string>{kAddCarEvent, kCountdownEvent} : std::vector<std::string>();
    });

    addCommand("cars", "cars", "lists the player records and their cars", [this](const std::vector<std::string>& w) {
        if (w.size() != 1) return error("usage: cars");
        const Match& m = sdk().match;
        if (m.mode() == MatchMode::None) {
            out("no match");
            return true;
        }
        for (const PlayerRecord& r : m.records()) {
            if (r.car)
                out(r.name + " " + teamName(r.team) + " scale=" + formatFixed6(r.car->scale) +
                    " mass=" + formatFixed6(r.car->mass));
            else
                out(r.name + " " + teamName(r.team) + " nocar");
        }
        return true;
    });
}

} // namespace ostrevin
