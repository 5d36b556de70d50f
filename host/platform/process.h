// The validator's child processes: the host program started again to run
// one check, with its standard output read line by line under a watchdog
// (fork and exec on POSIX, CreateProcess on Windows).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ostrevin {

/// The longest line of a child's output that is kept; the rest of a longer
/// one is counted and dropped.
constexpr std::size_t kChildLineCap = std::size_t(1) << 20;

struct ChildEnd {
    enum How { Exited, Crashed, Hung, NotStarted } how = NotStarted;
    /// The exit status, the signal (POSIX) or the exception code (Windows).
    unsigned long code = 0;
    /// Why it could not start (NotStarted).
    std::string error;
    /// The bytes of its output dropped from lines longer than
    /// kChildLineCap.
    std::size_t cutBytes = 0;
    /// "signal 11 (SIGSEGV)", "exception 0xC0000005 (access violation)", ...
    std::string describe() const;
};

/// Runs `program` with `args` (no shell), standard input empty, standard
/// error shared with this process, standard output read a line at a time
/// (cut to kChildLineCap) into `line`, which returns true when the line
/// shows progress. A child
/// that shows none for `silenceSeconds` is killed and reported as hung.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& line);

/// In the child: a crash ends the process at once with the platform's
/// code, without a debugger or a dialogue in between (Windows), and the
/// output written so far reaches the parent.
void prepareChildProcess();

/// Ends the child now, without its exit handlers (a plugin that was left
/// loaded, or broke the heap, cannot spoil the verdict already written).
[[noreturn]] void endChildProcess(int status);

} // namespace ostrevin
