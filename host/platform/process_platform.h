// What process.cpp, the part of the child processes that every platform
// shares, asks of process_posix.cpp or process_win32.cpp.
#pragma once

#include "process.h"

#include <string>

namespace ostrevin_host {

/// How a reaped child ended by itself.
struct ExitStatus {
    /// Ended by a signal (POSIX) or an exception (Windows), whose number or
    /// code is `code`; else `code` is its exit status.
    bool crashed = false;
    unsigned long code = 0;
};

/// Ends the child and its group (what it started), waits for it, reads
/// what it wrote last when it ended by itself (`watched` is Ended), and
/// closes its output.
ExitStatus collectChild(Child& child, ChildOutput& output, Watched watched);

/// "exit status 3 (abort)": an exit status as the platform reads it.
std::string describeExit(unsigned long status);
/// "signal 11 (SIGSEGV)", "exception 0xC0000005 (access violation)".
std::string describeCrash(unsigned long code);
/// "signal 15 (SIGTERM)": the stop signal that ended this process.
std::string describeStop(int signal);

/// Whether a child's lines may end in "\r\n" (Windows), read as "\n".
bool childLinesEndInCrLf();

} // namespace ostrevin_host
