// What a crash leaves behind. The host itself reports a crash on its
// standard error: the plugin call it was in and the frames of the stack.
// A check's child that crashes tells its parent where: its crash handler
// sends the frames of the stack on the report channel, each as a message
// "\x1evalidator/1 frame LENGTH 0xOFFSET MODULE" (the module's file and the
// offset in it), and the parent turns them into lines for a developer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrevin_host {

/// Names the plugin code that runs now into `out` as "PLUGIN's CALL" (at
/// most `capacity` - 1 bytes and a NUL) and returns its length, 0 when
/// only the host's code runs. It must be async-signal-safe: the handlers
/// of a crash and of an ending signal call it. The platform's code cannot
/// see the plugin calls; the program hands it this function.
using RunningCallNamer = std::size_t (*)(char* out, std::size_t capacity);

/// In the host (not in a check's child): installs the crash handler for
/// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on POSIX, and for an
/// unhandled exception and abort() on Windows. Call it once, on the main
/// thread, before any plugin loads. At a crash it writes to standard error
///   error: PLUGIN's CALL crashed (SIGSEGV: a bad memory access)
/// ("the host" when `namer` names no call, or is null), then, on POSIX,
/// the frames of the stack, innermost first, as describeCrashFrames gives
/// them ("#0 FUNCTION at FILE:LINE (MODULE+0xOFFSET)", the function and
/// place where addr2line finds them) and ends the process with the signal
/// itself, whose status the parent sees (139 for SIGSEGV). On Windows it
/// writes the exception's code and the module and offset where it came,
/// and ends with status 1, without a debugger or a dialogue. A stack
/// overflow is reported too (the handler has a stack of its own).
void installHostCrashHandler(RunningCallNamer namer);

/// In the child: installs the crash handler, which writes the frames on
/// `channel` (a descriptor on POSIX, a HANDLE's value on Windows, where 0
/// sends none), then ends the process with the platform's own end for the
/// crash (the signal on POSIX; on Windows the exception's code as the exit
/// status, abort() as status 3, without a debugger or a dialogue). On POSIX
/// it runs on a stack of its own (a stack overflow leaves none), with no
/// allocation and no stdio; backtrace() and dladdr() are the two calls it
/// makes that POSIX does not count as async-signal-safe (backtrace is
/// called once at install, so that its library is loaded before a crash).
/// Each frame is one line there: `framePrefix` (at most 200 bytes), the
/// length of "0xOFFSET MODULE", a space, and that text with each control
/// byte and '%' as %XX.
void installCrashHandler(std::intptr_t channel, const std::string& framePrefix);

/// In the parent: the frames that a crashed child sent (each "0xOFFSET
/// MODULE", as its crash handler writes them) as lines for a developer:
/// "#1 Greeter::onLoad() at greeter.cpp:12 (Greeter.so+0x1a2b)", with the
/// function and FILE:LINE where the module has them (addr2line, from
/// binutils, on POSIX), else the module and offset alone.
std::vector<std::string> describeCrashFrames(const std::vector<std::string>& frames);

} // namespace ostrevin_host
