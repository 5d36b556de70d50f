#include "console.h"

#include "builtins.h"
#include "line_reader.h"
#include "open_file.h"
#include "signals.h"
#include "language.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace ostrevin_host {

Console::Console(PluginManager& plugins, std::string pluginFolder)
    : plugins_(plugins), pluginFolder_(std::move(pluginFolder))
{
    std::error_code ec;
    startFolder_ = std::filesystem::current_path(ec).string();
    // What comes from a line or a plugin (names, values, titles, paths) is
    // escaped, in output as in errors: a control character never reaches
    // the terminal raw. (A plugin's log lines go out exactly, by another
    // sink.) Escaping a text twice changes nothing, so a command may escape
    // its part itself.
    out = [](const std::string& line) {
        const std::string shown = escapeText(line);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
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
    addBuiltins(*this);
    setSettingsFile(std::string());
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

bool Console::runScriptsAndLines(const std::vector<std::string>& scripts, const std::vector<std::string>& lines,
                                 const std::function<void(const std::string& what)>& starting)
{
    bool ok = true;
    for (const std::string& script : scripts) {
        if (stopping()) break;
        if (starting) starting("exec " + script);
        ok = runFile(script) && ok;
    }
    for (const std::string& line : lines) {
        if (stopping()) break;
        if (starting) starting(line);
        ok = runLine(line) && ok;
    }
    return ok;
}

std::string Console::formsUsage(const std::string& name, const std::vector<FormText>& forms)
{
    std::string usage = name;
    for (std::size_t i = 0; i < forms.size(); ++i)
        usage += (i ? " | " : " ") + forms[i].name + (forms[i].arguments.empty() ? "" : " " + forms[i].arguments);
    return usage;
}

std::vector<std::string> Console::formsDetails(const std::string& name, const std::vector<FormText>& forms,
                                               const std::vector<std::string>& notes)
{
    // The help stands in a column of its own, after the longest usage that
    // fits beside it; a longer one has a line of its own.
    const std::size_t column = 19;
    std::vector<std::string> lines;
    for (const FormText& f : forms) {
        if (!f.help) continue;
        const std::string usage = name + " " + f.name + (f.arguments.empty() ? "" : " " + f.arguments);
        std::string line = usage.size() < column ? usage + std::string(column - usage.size(), ' ') : usage;
        if (usage.size() >= column) {
            lines.push_back(line);
            line = std::string(column, ' ');
        }
        const std::string help = f.help;
        std::size_t start = 0;
        for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(line + help.substr(start, end - start));
            line = std::string(column, ' ');
        }
        lines.push_back(line + help.substr(start));
    }
    lines.insert(lines.end(), notes.begin(), notes.end());
    return lines;
}

std::string Console::formsRefusal(const std::string& name, const std::vector<FormText>& forms, Refusal refusal)
{
    if (refusal == Refusal::NameUsage) return name + " needs one of its forms; usage: " + formsUsage(name, forms);
    std::string listed = "usage: ";
    for (std::size_t i = 0; i < forms.size(); ++i)
        listed += (i ? ", " : "") + name + " " + forms[i].name + (forms[i].arguments.empty() ? "" : " " + forms[i].arguments);
    return listed;
}

bool Console::formFits(const std::string& arguments, std::size_t count)
{
    std::size_t required = 0, optional = 0;
    std::istringstream words(arguments);
    for (std::string word; words >> word;) (word[0] == '[' ? optional : required) += 1;
    return count >= required && count <= required + optional;
}

const Console::Builtin* Console::builtin(const std::string& name) const
{
    auto it = builtins_.find(name);
    return it == builtins_.end() ? nullptr : &it->second;
}

std::string Console::resolvePlugin(const std::string& nameOrPath, std::string* error) const
{
    return PluginManager::resolve(pluginFolder_, nameOrPath, error);
}

void Console::removeCommand(const std::string& name)
{
    builtins_.erase(name);
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

void Console::addDetails(const std::string& name, std::vector<std::string> lines)
{
    auto it = builtins_.find(name);
    if (it != builtins_.end()) it->second.details = std::move(lines);
}

bool Console::error(const std::string& message)
{
    ++errors_;
    err(message);
    return false;
}

void Console::setSettingsFile(const std::string& path)
{
    settingsFile_ = path;
    for (const char* name : {"quit", "exit"}) {
        auto it = builtins_.find(name);
        if (it != builtins_.end()) it->second.help = "ends the host; " + settingsFate();
    }
}

std::string Console::settingsFate() const
{
    return settingsFile_.empty() ? "the settings are not kept (--data DIR keeps them)"
                                 : "the settings are saved in " + escapeText(settingsFile_);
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

void Console::step(double seconds)
{
    ++nested_;  // as in runQueue: what the step runs does not run the queue again
    sdk().stepClock(seconds);
    --nested_;
}

bool Console::wait(double seconds)
{
    // A step inside a frame or a plugin's call would run the game side
    // inside itself, and the plugin's code inside its own.
    if (nested_ > 0 || sdk().inPluginCode())
        return error("wait cannot run inside a frame or a plugin's code (its command, hook, callable, timer, change "
                     "callback or panel); the game clock steps only at the console's own lines");
    SdkState& s = sdk();
    const double start = s.clockSeconds(), end = start + seconds;
    struct Nested {
        int& nested;
        ~Nested() { --nested; }
    } nested{++nested_};
    // Each step's time from the start, so that no rounding of the steps
    // drifts: a timer of 1 s that sets itself again runs 10 times in 10 s.
    for (long i = 1; !stopping(); ++i) {
        const double time = std::min(start + double(i) / 60.0, end);
        s.stepClockTo(time);
        if (time >= end) break;
    }
    return true;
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
    if (first == std::string::npos || isComment(line)) return true;
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    if (scriptLine && !places_.empty() && nested_ == 0) scriptLine(line.substr(first, last - first + 1), places_.size());
    // How deep in exec the line runs counts the same whether the first line
    // came from a script, -c or standard input: 1 for that line, 2 inside
    // an exec of it.
    struct Depth {
        int& depth;
        bool counted;
        ~Depth() { depth -= counted ? 1 : 0; }
    } depth{lineDepth_, nested_ == 0};
    if (depth.counted) ++lineDepth_;
    if (echo && nested_ == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s %s\n", std::string(std::size_t(lineDepth_), '+').c_str(),
                     escapeText(line.substr(first, last - first + 1)).c_str());
        std::fflush(stderr);
    }
    std::vector<std::vector<std::string>> commands;
    std::string why;
    if (!splitLine(line, &commands, &why)) return error(why + ": " + line);
    // A command fails when it says so, and when anything it ran reported an
    // error: a plugin's exception, a refused value.
    const std::size_t errorsBefore = errors_;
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
    return ok && errors_ == errorsBefore;
}

bool Console::runFile(const std::string& path)
{
    // The line that runs exec is lineDepth_ deep: 16 execs inside one
    // another are allowed, from whatever source the first came.
    if (lineDepth_ > 16) return error("exec nested too deep at " + path);
    // Opened without waiting: a FIFO or a device is refused before any read.
    // A relative path is read from the folder the host started in, whatever
    // folder a plugin changed to since; messages name it as given.
    const OpenedFile file = openRegularFile(
        std::filesystem::path(path).is_relative() && !startFolder_.empty()
            ? (std::filesystem::path(startFolder_) / path).string()
            : path);
    switch (file.kind) {
    case OpenedFile::Missing: return error("cannot read " + path + ": " + std::strerror(file.error));
    case OpenedFile::Failed: return error("cannot read " + path + ": " + std::strerror(file.error));
    case OpenedFile::Folder: return error(path + " is a folder, not a script of console lines");
    case OpenedFile::Other: return error(path + " is not a regular file; only files of console lines are run");
    case OpenedFile::Regular: break;
    }
    const int fd = file.fd;
    struct FdCloser {
        int fd;
        ~FdCloser() { closeFile(fd); }
    } closer{fd};
    // The same file by any name (a hard link, another path) is the same script.
    const std::string id = std::to_string(file.device) + ":" + std::to_string(file.inode);
    for (const Place& p : places_) {
        if (p.id != id) continue;
        std::string chain;
        for (const Place& q : places_) chain += q.path + " -> ";
        // Another name of that file is told too ("b.cfg is a.cfg, which ...").
        namespace fs = std::filesystem;
        const bool sameName = fs::path(p.path).lexically_normal() == fs::path(path).lexically_normal();
        return error("exec loop: " + path + (sameName ? "" : " is " + p.path + ", which") + " is running already (" +
                     chain + path + ")");
    }
    LineReader reader(fd);
    if (reader.firstBlockHasNul()) {
        const std::string suffix = Module::suffix();
        const bool module = path.size() > suffix.size() &&
                            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
        return error(path + " is not a script of console lines (it holds a NUL byte)" +
                     (module ? std::string("; a plugin module is loaded with --plugin or 'plugin load'") : ""));
    }
    places_.push_back(Place{path, id, 0});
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
        const std::string before = var->value;
        switch (ConsoleVariables::writeText(*var, words[1], &why)) {
        case WriteResult::Refused: return error(why);
        case WriteResult::Clamped:
            notice(words[1] + " is out of the range of " + name + "; set to " + var->value);
            break;
        case WriteResult::Stored: break;
        }
        // A callback's throw is an error, and fails the line.
        s.variableWritten(var->id, before);
        return true;
    }
    return error("unknown command or variable '" + name + "'; 'help' lists the commands");
}

} // namespace ostrevin_host
