// A check's child that crashes tells its parent where: its crash handler
// sends the frames of the stack on the report channel, each as a message
// "\x1evalidator/1 frame LENGTH 0xOFFSET MODULE" (the module's file and the
// offset in it), and the parent turns them into lines for a developer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrevin_host {

/// In the child: installs the crash handler, which writes the frames on
/// `channel` (a descriptor on POSIX, a HANDLE's value on Windows, where 0
/// sends none), then ends the process with the platform's own end for the
/// crash (the signal on POSIX; on Windows the exception's code as the exit
/// status, abort() as status 3, without a debugger or a dialogue). On POSIX
/// it runs on a stack of its own (a stack overflow leaves none), with no
/// allocation and no stdio; backtrace() and dladdr() are the two calls it
/// makes that POSIX does not count as async-signal-safe (backtrace is
/// called once at install, so that its library is loaded before a crash).
void installCrashHandler(std::intptr_t channel);

/// In the parent: the frames that a crashed child sent (each "0xOFFSET
/// MODULE", as its crash handler writes them) as lines for a developer:
/// "#1 Greeter::onLoad() at greeter.cpp:12 (Greeter.so+0x1a2b)", with the
/// function and FILE:LINE where the module has them (addr2line, from
/// binutils, on POSIX), else the module and offset alone.
std::vector<std::string> describeCrashFrames(const std::vector<std::string>& frames);

} // namespace ostrevin_host
