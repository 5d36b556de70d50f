// The validator's child processes: the host program started again to run
// one check, under a watchdog (fork and exec on POSIX, CreateProcess on
// Windows). The child reports to its parent on a channel of its own (a pipe
// whose number it finds in the environment), apart from its standard output
// and error, which are the plugin's too and are read as console output: a
// plugin cannot speak for the child by printing.
//
// A child's life is three steps, each a call: spawnChild starts it,
// watchChild reads its output until it ends, goes silent or this process
// is asked to stop, and reapChild ends what is left of it and tells how it
// ended. runChild is the three in a row.
#pragma once

#include "crash_handler.h"
#include "line_splitter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrevin_host {

/// The longest line of a child's output that is kept; the rest of a longer
/// one is counted and dropped.
constexpr std::size_t kChildLineCap = std::size_t(1) << 20;

struct ChildEnd {
    /// Interrupted: this process was asked to stop (SIGINT, SIGTERM), and
    /// the child was ended for it.
    enum How { Exited, Crashed, Hung, Interrupted, NotStarted } how = NotStarted;
    /// The exit status, the signal (POSIX) or the exception code (Windows).
    unsigned long code = 0;
    /// Why it could not start (NotStarted).
    std::string error;
    /// The bytes of its output (report and console) dropped from lines
    /// longer than kChildLineCap.
    std::size_t cutBytes = 0;
    /// "signal 11 (SIGSEGV)", "exception 0xC0000005 (access violation)", ...
    std::string describe() const;
};

/// What to start. Later needs go here beside these (a sandbox, the
/// descriptors the child keeps besides its standard ones and its report
/// channel, a wake-up source other than the watchdog's clock).
struct ChildOptions {
    /// The program's file, run without a shell.
    std::string program;
    /// Its arguments (after its own name, which is `program`).
    std::vector<std::string> args;
    /// "NAME=VALUE" entries the child's environment has besides this
    /// process's (one of the same name replaced).
    std::vector<std::string> environment;
};

/// A started child, as spawnChild leaves it for watchChild and reapChild.
struct Child {
    /// POSIX: its process id, which is also its process group's; Windows:
    /// its process handle.
    std::intptr_t process = 0;
    /// Windows: the job of the child and of what it starts (0: none, the
    /// child alone is ended). POSIX: unused.
    std::intptr_t group = 0;
    /// The read ends of its report channel [0] and its console, standard
    /// output and error together [1]; `open` tells which of them has not
    /// reached its end yet.
    std::intptr_t output[2] = {-1, -1};
    bool open[2] = {true, true};
};

/// A child's output as it arrives: cut into lines (each cut to
/// kChildLineCap), report lines to `report`, whose true marks progress,
/// console lines to `console`.
class ChildOutput {
public:
    ChildOutput(const std::function<bool(const std::string&)>& report,
                const std::function<void(const std::string&)>& console);
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;
    /// Bytes read from output `which` (0: report, 1: console).
    void add(int which, const char* data, std::size_t size);
    /// The last lines, if they had no newline.
    void finish();
    /// The seconds since the last progress (or since this was made).
    double idleSeconds() const;
    /// The bytes dropped from lines longer than the cap, so far.
    std::size_t cut() const;

private:
    std::chrono::steady_clock::time_point lastProgress_;
    LineSplitter report_;
    LineSplitter console_;
};

/// How watchChild stopped watching.
enum class Watched {
    Ended,        ///< the child ended by itself (not reaped yet)
    Hung,         ///< it showed no progress for the time given
    Interrupted,  ///< a stop signal came to this process
};

/// Starts `options.program` (no shell) with standard input empty, its
/// standard output and error on one pipe and its report channel on
/// another, in a group of its own (a process group on POSIX, which ends
/// when this process does; a job on Windows). False, with why in `error`
/// ("cannot make a pipe: ...", "cannot start ..."), when it
/// could not be started; then nothing is left open.
bool spawnChild(const ChildOptions& options, Child* child, std::string* error);

/// Reads the child's output into `output` until the child ends, shows no
/// progress for `silenceSeconds`, or a stop signal (installStopSignals)
/// comes. The watchdog covers the child's whole life: its output may be
/// closed long before it ends.
Watched watchChild(Child& child, ChildOutput& output, double silenceSeconds);

/// Ends the child (when it was watched to no end of its own) and all it
/// started, waits for it, reads what it wrote last (when it ended by
/// itself), closes its output and tells how it ended: Interrupted with the
/// stop signal, Hung, Crashed with the signal (POSIX) or the exception code
/// (Windows), or Exited with its status.
ChildEnd reapChild(Child& child, ChildOutput& output, Watched watched);

/// Runs `program` with `args` (no shell), standard input empty. What it
/// writes on its report channel is read a line at a time (cut to
/// kChildLineCap) into `report`, which returns true when the line shows
/// progress; its standard output and error, a line at a time too, go to
/// `console` (no progress, whatever they say). A child that shows none for
/// `silenceSeconds` is killed and reported as hung; so is everything it
/// started. A stop signal to this process (installStopSignals) ends it too.
/// The three steps above, in a row.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console);

/// runChild with what `options` say to start.
ChildEnd runChild(const ChildOptions& options, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console);

/// Drops `name` from this process's environment.
void unsetEnvironment(const char* name);

/// In the child: writes `bytes` on the report channel to the parent (on
/// standard output when it was started without one, by hand).
void writeToParent(const std::string& bytes);

/// In the child: takes the report channel out of the environment (the
/// plugin's code finds no number there), so that only writeToParent writes
/// on it; a crash writes its frames there, each line `framePrefix`, the
/// frame's length and its text (child_protocol.h), then ends the process at
/// once with the platform's code,
/// without a debugger or a dialogue in between (Windows), and the output
/// written so far reaches the parent.
void prepareChildProcess(const std::string& framePrefix);

/// Ends the child now, without its exit handlers (a plugin that was left
/// loaded, or broke the heap, cannot spoil the verdict already written).
[[noreturn]] void endChildProcess(int status);

} // namespace ostrevin_host
