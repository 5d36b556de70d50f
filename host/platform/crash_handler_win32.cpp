#include "crash_handler.h"

#include "process_platform.h"
#include "utf16.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdint>

namespace ostrevin_host {

namespace {

// The report channel's write end (none: no frames are sent).
HANDLE g_crashChannel = nullptr;
std::string g_framePrefix;  // what begins each frame's message

// The module that holds `at` and the offset in it (module "": in none).
struct CrashPlace {
    std::string module;
    std::uintptr_t offset = 0;
};

CrashPlace crashPlace(void* at)
{
    CrashPlace place;
    place.offset = reinterpret_cast<std::uintptr_t>(at);
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH];
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(at), &module) &&
        GetModuleFileNameW(module, name, MAX_PATH)) {
        for (char c : narrow(name)) place.module += c;
        place.offset -= reinterpret_cast<std::uintptr_t>(module);
    }
    return place;
}

std::string hexNumber(std::uintptr_t n)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(n));
    return hex;
}

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* info)
{
    // Where it crashed, as a frame for the parent: the module and the
    // offset in it of the faulting instruction.
    const CrashPlace place = crashPlace(info->ExceptionRecord->ExceptionAddress);
    if (g_crashChannel && !place.module.empty()) {
        const std::string text = hexNumber(place.offset) + " " + place.module;
        std::string line = g_framePrefix + std::to_string(text.size()) + " ";
        // Each control byte and '%' of the module's path as %XX.
        for (char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7f && u != '%') {
                line += c;
            } else {
                line += '%';
                line += "0123456789ABCDEF"[u >> 4];
                line += "0123456789ABCDEF"[u & 0xF];
            }
        }
        line += "\n";
        DWORD n = 0;
        WriteFile(g_crashChannel, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    }
    // The code of the exception becomes the process's exit status, which
    // the parent reads; no debugger is started.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The host's own crash report (installHostCrashHandler). An exception
// filter is no signal handler: the thread that crashed runs it, and may
// allocate (the heap's lock, if the crash came while it held it, is its
// own and taken again). Only the faulting instruction's place is told:
// the other frames would need the modules' debug information in a form
// that is not read here.
RunningCallNamer g_namer = nullptr;

void reportHostCrash(const std::string& how)
{
    char call[300];
    const bool inCall = g_namer && g_namer(call, sizeof call) > 0;
    const std::string line = "error: " + std::string(inCall ? call : "the host") + " crashed (" + how + ")\n";
    std::fflush(stdout);
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    // Status 1, as any failure of the host's; no debugger is started.
    TerminateProcess(GetCurrentProcess(), 1);
}

DWORD WINAPI reportException(void* record)
{
    const auto* exception = static_cast<const EXCEPTION_RECORD*>(record);
    const CrashPlace place = crashPlace(exception->ExceptionAddress);
    const std::size_t slash = place.module.find_last_of("/\\");
    const std::string module = place.module.empty() ? std::string("?") : place.module.substr(slash + 1);
    reportHostCrash(describeCrash(exception->ExceptionCode) + " at " + module + "+" + hexNumber(place.offset));
    return 0;
}

LONG WINAPI onHostCrash(EXCEPTION_POINTERS* info)
{
    // On a thread of its own: after a stack overflow the crashed thread
    // has next to no stack left to write a report with.
    HANDLE reporter = CreateThread(nullptr, 256 * 1024, reportException, info->ExceptionRecord, 0, nullptr);
    if (reporter) WaitForSingleObject(reporter, INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void installHostCrashHandler(RunningCallNamer namer)
{
    g_namer = namer;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Room for the filter to start its thread after a stack overflow.
    ULONG reserve = 32 * 1024;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(onHostCrash);
    std::signal(SIGABRT, [](int) { reportHostCrash("abort() was called"); });
}

void installCrashHandler(std::intptr_t channel, const std::string& framePrefix)
{
    g_crashChannel = reinterpret_cast<HANDLE>(channel);
    g_framePrefix = framePrefix;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
    // abort() ends the process with status 3, without asking anyone.
    std::signal(SIGABRT, [](int) {
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    });
}

std::vector<std::string> describeCrashFrames(const std::vector<std::string>& frames)
{
    std::vector<std::string> lines;
    // "0xOFFSET MODULE" as "#0 (module.dll+0xOFFSET)": no names without
    // the module's debug information in a form that is read here.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t space = frames[i].find(' ');
        std::string module = space == std::string::npos ? std::string("?") : frames[i].substr(space + 1);
        const std::size_t slash = module.find_last_of("/\\");
        if (slash != std::string::npos) module = module.substr(slash + 1);
        lines.push_back("#" + std::to_string(i) + " (" + module + "+" + frames[i].substr(0, space) + ")");
    }
    return lines;
}

} // namespace ostrevin_host
