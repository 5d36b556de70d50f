#include "runner.h"

#include "child_protocol.h"
#include "comma_locale.h"
#include "process.h"
#include "language.h"
#include "locales.h"
#include "numbers.h"
#include "shrink.h"
#include "signals.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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

    // A message on the channel without this child's secret: a plugin wrote
    // it there, and the check fails whatever else came.
    bool forged = false;

    ChildEnd run(const std::string& program, const std::vector<std::string>& args, double timeout,
                 bool showConsole = true)
    {
        ChildOptions options;
        options.program = program;
        options.args = args;
        const std::string secret = newRunSecret();
        options.environment.push_back(std::string(kRunSecretVariable) + "=" + secret);
        return runChild(
            options, timeout,
            [this, secret](const std::string& line) {
            ChildMessage m;
            const Decoded decoded = decodeMessage(line, secret, &m);
            if (decoded == Decoded::Forged) forged = true;
            if (decoded != Decoded::Message) return false;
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

// Where the validator keeps its own files (the steps that a crash is shrunk
// with): the system's temporary folder, or, when TMPDIR names none that
// takes a file, a folder of its own in the user's cache (else the working
// folder); `why`, when TMPDIR could not be used, says why, once. Found
// once, by the run's first call.
const std::string& scratchFolder(std::string* why = nullptr)
{
    static std::string because;
    static const std::string folder = [] {
        std::error_code ec;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        if (!ec) {
            const std::filesystem::path probe =
                tmp / ("ostrevin-validate-" + std::to_string(std::random_device()()) + ".probe");
            std::ofstream(probe, std::ios::binary) << "probe";
            if (std::filesystem::remove(probe, ec) && !ec) return tmp.string();
            because = quoteText(tmp.string()) + " takes no file";
        } else {
            const char* named = std::getenv("TMPDIR");
            because = (named ? quoteText(named) + ": " : std::string()) + ec.message();
        }
        std::filesystem::path own = cacheHome();
        own = own.empty() ? std::filesystem::path("ostrevin-validate") : own / "ostrevin" / "validate";
        std::filesystem::create_directories(own, ec);
        return own.string();
    }();
    if (why) *why = because;
    return folder;
}

// The fuzzer's steps that crashed the plugin, tried again in children of
// their own: the last step alone, then longer ends of the list, then the
// steps of several commands split into a line a command, fewer steps and
// fewer and shorter words (shrinkSteps); a try crashes in the same way or
// does not count. Each try costs a child's start, so they are counted.
std::vector<std::string> crashingSteps(const std::string& self, std::vector<std::string> args, double timeout,
                                       const std::string& path, const std::vector<std::string>& steps,
                                       const ChildEnd& crash)
{
    const std::string file = (std::filesystem::path(scratchFolder()) /
                              ("ostrevin-validate-" + std::to_string(std::random_device()()) + ".steps"))
                                 .string();
    args.insert(args.end(), {"--replay", file});
    int tries = 0;
    const int maxTries = 64;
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
    if (tries < maxTries) found = shrinkSteps(found, separateCommands, simplerLines, crashes, maxTries - tries);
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
    takeRunSecret();
    prepareChildProcess(framePrefix());
    const Check* check = findCheck(name);
    if (!check) {
        sendMessage({ChildMessage::Failed, "no check named " + name});
        endChildProcess(2);
    }
    // The user's locale, as a plugin's setlocale(LC_ALL, "") takes it, is
    // one with a decimal comma, so that such a call changes the locale
    // (and the host's guard reports it); the host's own stays "C".
    const CommaLocale& comma = commaLocale([](const std::string& step) { sendMessage({ChildMessage::Step, step}); });
    if (!comma.name.empty()) nameUserLocale(comma.name);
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

namespace {

// The console lines of a report's details (those after the line that says
// they are console lines) when one holds bytes that the report shows
// escaped (a name with a control byte): written as they are into a script
// in the scratch folder, whose path is returned, so that they still repeat
// the fault; "" when none needed it, or it could not be written.
std::string rawLinesScript(const std::vector<std::string>& details, const std::string& check, unsigned seed)
{
    std::vector<std::string> lines;
    bool inLines = false, escaped = false;
    for (const std::string& d : details) {
        const std::string header = "as console lines for ostrevin-host:";
        if (d.size() >= header.size() && d.compare(d.size() - header.size(), header.size(), header) == 0) {
            inLines = true;
            continue;
        }
        if (!inLines) continue;
        if (d.empty() || d.back() == ':') break;  // the next part of the report ("where it crashed:")
        lines.push_back(d);
        escaped = escaped || escapeText(d) != d;
    }
    if (!escaped) return std::string();
    const std::string file = (std::filesystem::path(scratchFolder()) /
                              ("ostrevin-validate-" + check + "-" + std::to_string(seed) + ".lines"))
                                 .string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
    out.close();
    return out ? file : std::string();
}

// One check, run in its child (and the children that shrink its crash):
// its verdict, or Skipped with `stopped` set when a stop came before it
// began; an unfinished one with `interrupted` saying where it was.
struct CheckRun {
    const Check* check = nullptr;
    Verdict verdict;
    bool notRun = false;       // a stop came before it began
    std::string interrupted;   // "signal 15 (SIGTERM)" and where, when a stop ended it
    std::string stopSignal;    // "signal 15 (SIGTERM)"
    bool done = false;
};

void runOne(CheckRun& run, const ValidateArguments& arguments, const std::string& self)
{
    const std::string name = run.check->info.name;
    Verdict& v = run.verdict;
    v = Verdict{run.check, CheckResult(), 0};
    if (stopRequested()) {
        run.notRun = true;
        return;
    }
    const std::vector<std::string> childArgs = childArguments(name, arguments.path, arguments.options);
    ChildRun child;
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd end = child.run(self, childArgs, arguments.timeout);
    v.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (end.how == ChildEnd::Interrupted) {
        v.unfinished = true;
        v.result.outcome = CheckResult::Failed;
        v.result.why = "unfinished: stopped by " + end.describe() + " " + child.at();
        run.stopSignal = end.describe();
        run.interrupted = end.describe() + " during " + name + ", " + child.at();
    } else {
        v.result = verdictOf(child, end, self, childArgs, arguments.timeout, arguments.path);
    }
    if (child.forged)
        v.result = fail("forged: its report channel carried a message without this run's secret, which only "
                        "the plugin's code can have written there");
    if (end.cutBytes)
        v.result.details.push_back("its output: … " + byteCount(end.cutBytes) + " cut (of lines longer than " +
                                   byteCount(kChildLineCap) + ")");
}

} // namespace

std::vector<Verdict> runChecks(const ValidateArguments& arguments, const std::string& self, const PrintFn& print)
{
    const ValidatorOptions& options = arguments.options;
    const std::vector<std::string>& only = arguments.only;
    const std::vector<std::string>& skip = arguments.skip;
    print("validating " + escapeText(arguments.path) + " at strictness " + std::to_string(options.strictness) +
          ", seed " + std::to_string(options.seed) + " (--seed " + std::to_string(options.seed) +
          " repeats this run)");

    std::string noTemporary;
    const std::string& scratch = scratchFolder(&noTemporary);
    if (!noTemporary.empty())
        print("note: the temporary folder cannot be used (" + escapeText(noTemporary) + "); the validator keeps its "
              "files in " + quoteText(scratch));

    std::vector<CheckRun> runs;
    for (const Check& c : checks()) {
        const std::string name = c.info.name;
        if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        runs.emplace_back();
        runs.back().check = &c;
    }
    // The checks run side by side, each in its own child, taken in their
    // order by as many threads as --jobs says; the report is printed in
    // their order as each is done, so that it reads the same whatever the
    // number, for the same seed.
    std::mutex mutex;
    std::condition_variable doneOne;
    std::size_t next = 0;
    auto work = [&] {
        while (true) {
            std::size_t i;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (next >= runs.size()) return;
                i = next++;
            }
            runOne(runs[i], arguments, self);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                runs[i].done = true;
            }
            doneOne.notify_all();
        }
    };
    const std::size_t wanted = arguments.jobs ? arguments.jobs : std::thread::hardware_concurrency();
    const std::size_t jobs = std::max<std::size_t>(1, std::min<std::size_t>(wanted, runs.size()));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(work);

    std::vector<Verdict> verdicts;
    int passed = 0, failed = 0, skippedCount = 0, unfinished = 0;
    std::size_t warnings = 0;
    std::string stopped;  // why the checks that did not begin did not run
    for (CheckRun& run : runs) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            doneOne.wait(lock, [&run] { return run.done; });
        }
        Verdict& v = run.verdict;
        if (!run.interrupted.empty() && stopped.empty()) {
            // The first check that a stop cut short: the report says so.
            print("stopped by " + run.interrupted + "; the checks not begun by then did not run");
            stopped = "not run: the run was stopped by " + run.stopSignal + " during " + run.check->info.name;
        }
        if (run.notRun) {
            // No report may read as passed for a check that did not run.
            v.result.outcome = CheckResult::Skipped;
            if (stopped.empty()) {
                // The stop came before this one began.
                ChildEnd stop;
                stop.how = ChildEnd::Interrupted;
                stop.code = static_cast<unsigned long>(stopSignal());
                print("stopped by " + stop.describe() + " before " + run.check->info.name +
                      " began; it and the checks after it did not run");
                stopped = "not run: the run was stopped by " + stop.describe() + " before " + run.check->info.name;
            }
            v.result.why = stopped;
        }
        std::string line;
        switch (v.result.outcome) {
        case CheckResult::Passed: line = "ok     "; ++passed; break;
        case CheckResult::Failed:
            line = v.unfinished ? "ERROR  " : "FAILED ";
            ++(v.unfinished ? unfinished : failed);
            break;
        case CheckResult::Skipped: line = "skip   "; ++skippedCount; break;
        }
        line += nameColumn(run.check->info.name) + run.check->info.purpose;
        // The plugin's texts as a terminal may show them (ESC, bytes that are
        // no UTF-8 and the like escaped).
        if (!v.result.why.empty()) line += ": " + escapeText(v.result.why);
        print(line);
        for (const std::string& d : v.result.details) print("       " + escapeText(d));
        const std::string script = rawLinesScript(v.result.details, run.check->info.name, options.seed);
        if (!script.empty())
            print("       (those lines hold bytes shown escaped above; as they are, they are in " + quoteText(script) +
                  ": ostrevin-host " + quoteText(script) + " runs them)");
        for (const std::string& w : v.result.warnings) print("       warning: " + escapeText(w));
        warnings += v.result.warnings.size();
        verdicts.push_back(v);
    }
    for (std::thread& t : threads) t.join();
    std::string closing = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (unfinished) closing += ", " + std::to_string(unfinished) + " unfinished";
    if (skippedCount) closing += ", " + std::to_string(skippedCount) + " skipped";
    if (warnings) closing += ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    print(closing);
    return verdicts;
}

} // namespace validator
} // namespace ostrevin_host
