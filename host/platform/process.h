// The validator's child processes: the host program started again to run
// one check, under a watchdog (fork and exec on POSIX, CreateProcess on
// Windows). The child reports to its parent on a channel of its own (a pipe
// whose number it finds in the environment), apart from its standard output
// and error, which are the plugin's too and are read as console output: a
// plugin cannot speak for the child by printing.
#pragma once

#include <cstddef>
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

/// Runs `program` with `args` (no shell), standard input empty. What it
/// writes on its report channel is read a line at a time (cut to
/// kChildLineCap) into `report`, which returns true when the line shows
/// progress; its standard output and error, a line at a time too, go to
/// `console` (no progress, whatever they say). A child that shows none for
/// `silenceSeconds` is killed and reported as hung; so is everything it
/// started. A stop signal to this process (installStopSignals) ends it too.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console);

/// In the child: writes `bytes` on the report channel to the parent (on
/// standard output when it was started without one, by hand).
void writeToParent(const std::string& bytes);

/// In the child: takes the report channel out of the environment (the
/// plugin's code finds no number there), so that only writeToParent writes
/// on it; a crash ends the process at once with the platform's code,
/// without a debugger or a dialogue in between (Windows), and the output
/// written so far reaches the parent.
void prepareChildProcess();

/// In the parent: the frames that a crashed child sent (each "0xOFFSET
/// MODULE", as its crash handler writes them) as lines for a developer:
/// "#1 Greeter::onLoad() at greeter.cpp:12 (Greeter.so+0x1a2b)", with the
/// function and FILE:LINE where the module has them (addr2line, from
/// binutils, on POSIX), else the module and offset alone.
std::vector<std::string> describeCrashFrames(const std::vector<std::string>& frames);

/// Ends the child now, without its exit handlers (a plugin that was left
/// loaded, or broke the heap, cannot spoil the verdict already written).
[[noreturn]] void endChildProcess(int status);

} // namespace ostrevin_host
