#include "runner.h"

#include "child_protocol.h"
#include "process.h"
#include "language.h"
#include "numbers.h"
#include "shrink.h"
#include "signals.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace ostrevin_host {
namespace validator {

namespace {

// A text of the child's as the report gives it: on one line.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A check's name in the report's column of names, with the space after it.
std::string nameColumn(const std::string& name)
{
    std::size_t width = 0;
    for (const Check& c : checks()) width = std::max(width, std::strlen(c.info.name));
    return name + std::string(width + 2 - name.size(), ' ');
}

// A count of bytes as a reader takes it in: "127 MiB", "3 KiB", "12 bytes".
std::string byteCount(std::size_t bytes)
{
    if (bytes >= (std::size_t(1) << 20)) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// One check's child process, and what it said.
struct ChildRun {
    std::string lastStep;
    bool judged = false;  // its verdict came
    CheckResult result;   // the verdict, with its details
    std::vector<std::string> consoleLines;  // the fuzzer's, in order
    std::vector<std::string> frames;        // of its crash, innermost first

    // Where it was, for the report: "at step: …", or "before its first step".
    std::string at() const
    {
        return lastStep.empty() ? std::string("before its first step") : "at step: " + lastStep;
    }

    ChildEnd run(const std::string& program, const std::vector<std::string>& args, double timeout,
                 bool showConsole = true)
    {
        return runChild(
            program, args, timeout,
            [this](const std::string& line) {
            ChildMessage m;
            if (!decodeMessage(line, &m)) return false;
            switch (m.kind) {
            case ChildMessage::Step: lastStep = oneLine(m.text); break;
            case ChildMessage::ConsoleLine: consoleLines.push_back(oneLine(m.text)); break;
            case ChildMessage::Detail: result.details.push_back(oneLine(m.text)); break;
            case ChildMessage::Warning: result.warnings.push_back(oneLine(m.text)); break;
            case ChildMessage::Frame: frames.push_back(oneLine(m.text)); return false;
            case ChildMessage::Passed:
            case ChildMessage::Failed:
            case ChildMessage::Skipped:
                judged = true;
                result.outcome = m.kind == ChildMessage::Passed    ? CheckResult::Passed
                                 : m.kind == ChildMessage::Skipped ? CheckResult::Skipped
                                                                   : CheckResult::Failed;
                result.why = oneLine(m.text);
                break;
            }
            return true;
            },
            // The plugin's own output (and the SDK's trace): the console's,
            // on standard error, where the user sees it; never a message.
            [showConsole](const std::string& line) {
                if (!showConsole) return;
                const std::string text = escapeText(line) + "\n";
                std::fwrite(text.data(), 1, text.size(), stderr);
            });
    }
};

// The fuzzer's steps that crashed the plugin, tried again in children of
// their own: the last step alone, then longer ends of the list, then fewer
// of them; a try crashes in the same way or does not count.
std::vector<std::string> crashingSteps(const std::string& self, std::vector<std::string> args, double timeout,
                                       const std::string& path, const std::vector<std::string>& steps,
                                       const ChildEnd& crash)
{
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("ostrevin-validate-" + std::to_string(std::random_device()()) + ".steps"))
                                 .string();
    args.insert(args.end(), {"--replay", file});
    int tries = 0;
    const int maxTries = 16;
    auto crashes = [&](const std::vector<std::string>& candidate) {
        if (stopRequested()) return false;
        ++tries;
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (const std::string& line : candidate) out << line << "\n";
        }
        ChildRun child;
        const ChildEnd end = child.run(self, args, timeout, false);
        return end.how == crash.how && end.code == crash.code;
    };
    std::vector<std::string> found = steps;
    for (std::size_t n = 1; n < steps.size() && tries < maxTries; n *= 2) {
        std::vector<std::string> tail(steps.end() - static_cast<std::ptrdiff_t>(n), steps.end());
        if (crashes(tail)) {
            found = tail;
            break;
        }
    }
    if (tries < maxTries) found = shrinkFailing(found, crashes, maxTries - tries);
    if (tries < maxTries) found = simplifyEach(found, fewerArguments, crashes, maxTries - tries);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    std::vector<std::string> details{"the shortest steps found that still crash it, as console lines for ostrevin-host:",
                                     "plugin load " + quoteText(path)};
    details.insert(details.end(), found.begin(), found.end());
    return details;
}

// The verdict on a check from how its child (the program `self` run with
// `childArgs`) ended and what it said. A hang comes with the fuzzer's last
// steps; a crash with the fewest of them that crash it again (run in more
// children) and where it crashed.
CheckResult verdictOf(const ChildRun& child, const ChildEnd& end, const std::string& self,
                      const std::vector<std::string>& childArgs, double timeout, const std::string& path)
{
    // How the child ended outranks what it said: a verdict counts only
    // from a child that then exited normally, since the plugin may have
    // written a verdict's line itself, or crashed after the verdict.
    if (child.judged && end.how == ChildEnd::Exited && end.code == 0) return child.result;
    CheckResult r;
    if (end.how == ChildEnd::Hung) {
        r = fail("hung: no progress for " + formatShortest(static_cast<float>(timeout)) + " seconds, killed " +
                 child.at());
        // The steps that lead up to the hang, as the child told them (each
        // try of a shorter list would cost a whole timeout). A move of the
        // mouse that the next line moves on from is left out (only the last
        // place of the mouse, and each press, count), and so is all before
        // the latest window opened (`ui open`) when they are more than
        // kShown; at most kShown after it are shown.
        const std::vector<std::string>& lines = child.consoleLines;
        const std::size_t kShown = 64;
        auto move = [](const std::string& line) {
            return line.rfind("ui mouse ", 0) == 0 && line.find(" down") == std::string::npos &&
                   line.find(" up") == std::string::npos;
        };
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!move(lines[i]) || i + 1 == lines.size() || lines[i + 1].rfind("ui mouse ", 0) != 0)
                kept.push_back(lines[i]);
        const std::size_t from = kept.size() > kShown ? kept.size() - kShown : 0;
        auto opens = [](const std::string& line) { return line.rfind("ui open ", 0) == 0; };
        std::size_t opened = from;
        if (std::none_of(kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end(), opens))
            while (opened > 0 && !opens(kept[opened])) --opened;
        if (!lines.empty()) {
            r.details = {from > 0 ? "its last " + std::to_string(kept.size() - from) +
                                        " steps, as console lines for ostrevin-host:"
                                  : "its steps, as console lines for ostrevin-host:",
                         "plugin load " + quoteText(path)};
            if (opened < from && opens(kept[opened])) r.details.push_back(kept[opened]);
            r.details.insert(r.details.end(), kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end());
        } else if (child.lastStep.size() >= 7 &&
                   child.lastStep.compare(child.lastStep.size() - 7, 7, "loading") == 0) {
            r.details = {"as a console line for ostrevin-host:", "plugin load " + quoteText(path)};
        }
    } else if (end.how == ChildEnd::NotStarted) {
        r = fail("the check could not run: " + end.error);
    } else {
        const char* how = end.how == ChildEnd::Crashed ? "crashed ("
                          : child.judged              ? "ended abnormally after its verdict ("
                                                      : "ended without a verdict (";
        r = fail(how + end.describe() + ") " + child.at());
        if (!child.consoleLines.empty()) r.details = crashingSteps(self, childArgs, timeout, path, child.consoleLines, end);
        if (end.how == ChildEnd::Crashed && !child.frames.empty()) {
            r.details.push_back("where it crashed:");
            for (const std::string& f : describeCrashFrames(child.frames)) r.details.push_back(f);
        }
    }
    return r;
}

} // namespace

// The child: runs one check and sends its steps and verdict.
void runCheckAsChild(const std::string& name, const std::string& path, const ValidatorOptions& options)
{
    prepareChildProcess();
    const Check* check = findCheck(name);
    if (!check) {
        sendMessage({ChildMessage::Failed, "no check named " + name});
        endChildProcess(2);
    }
    std::setlocale(LC_ALL, "C");
    // A file that is no plugin fails `exports`, which says why; every other
    // check needs a plugin, and is skipped.
    if (name != "exports") {
        sendMessage({ChildMessage::Step, "opening the module"});
        const std::string why = notAPlugin(path);
        if (!why.empty()) {
            sendMessage({ChildMessage::Skipped, "not a plugin module (" + why + "): see exports"});
            endChildProcess(0);
        }
    }
    const Progress progress([](const std::string& step) { sendMessage({ChildMessage::Step, step}); },
                            [](const std::string& line) { sendMessage({ChildMessage::ConsoleLine, line}); });
    const CheckResult r = check->run(path, options, progress);
    for (const std::string& d : r.details) sendMessage({ChildMessage::Detail, d});
    for (const std::string& w : r.warnings) sendMessage({ChildMessage::Warning, w});
    sendMessage({r.outcome == CheckResult::Passed    ? ChildMessage::Passed
                 : r.outcome == CheckResult::Skipped ? ChildMessage::Skipped
                                                     : ChildMessage::Failed,
                 r.why});
    endChildProcess(0);
}

void printCheckList(const PrintFn& print)
{
    for (const Check& c : checks()) print(nameColumn(c.info.name) + c.info.purpose);
}

std::vector<Verdict> runChecks(const ValidateArguments& arguments, const std::string& self, const PrintFn& print)
{
    const ValidatorOptions& options = arguments.options;
    const std::string& path = arguments.path;
    const std::vector<std::string>& only = arguments.only;
    const std::vector<std::string>& skip = arguments.skip;
    const double timeout = arguments.timeout;
    print("validating " + path + " at strictness " + std::to_string(options.strictness) + ", seed " +
          std::to_string(options.seed) + " (--seed " + std::to_string(options.seed) + " repeats this run)");

    std::vector<Verdict> verdicts;
    int passed = 0, failed = 0, skippedCount = 0;
    std::size_t warnings = 0;
    for (const Check& c : checks()) {
        const std::string name = c.info.name;
        if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        const std::vector<std::string> childArgs = childArguments(name, path, options);
        ChildRun child;
        const auto started = std::chrono::steady_clock::now();
        const ChildEnd end = child.run(self, childArgs, timeout);
        if (end.how == ChildEnd::Interrupted) {
            // Its child has been ended: the report ends with what was done.
            print("stopped by " + end.describe() + " during " + name + ", " + child.at() +
                  "; the checks after it did not run");
            break;
        }
        Verdict v{&c, CheckResult(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
        v.result = verdictOf(child, end, self, childArgs, timeout, path);
        std::string line;
        switch (v.result.outcome) {
        case CheckResult::Passed: line = "ok     "; ++passed; break;
        case CheckResult::Failed: line = "FAILED "; ++failed; break;
        case CheckResult::Skipped: line = "skip   "; ++skippedCount; break;
        }
        line += nameColumn(name) + c.info.purpose;
        // The plugin's texts as a terminal may show them (ESC, bytes that are
        // no UTF-8 and the like escaped).
        if (!v.result.why.empty()) line += ": " + escapeText(v.result.why);
        if (end.cutBytes)
            v.result.details.push_back("its output: … " + byteCount(end.cutBytes) + " cut (of lines longer than " +
                                       byteCount(kChildLineCap) + ")");
        print(line);
        for (const std::string& d : v.result.details) print("       " + escapeText(d));
        for (const std::string& w : v.result.warnings) print("       warning: " + escapeText(w));
        warnings += v.result.warnings.size();
        verdicts.push_back(v);
    }
    std::string closing = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (skippedCount) closing += ", " + std::to_string(skippedCount) + " skipped";
    if (warnings) closing += ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    print(closing);
    return verdicts;
}

} // namespace validator
} // namespace ostrevin_host
