#include "crash_handler.h"

#include "utf16.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdint>

namespace ostrevin_host {

namespace {

// The report channel's write end (none: no frames are sent).
HANDLE g_crashChannel = nullptr;

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* info)
{
    // Where it crashed, as a frame for the parent: the module and the
    // offset in it of the faulting instruction.
    void* at = info->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH];
    if (g_crashChannel &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(at), &module) &&
        GetModuleFileNameW(module, name, MAX_PATH)) {
        std::string text = "0x";
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(at) -
                                                      reinterpret_cast<std::uintptr_t>(module)));
        text += hex;
        text += " ";
        for (char c : narrow(name)) text += static_cast<unsigned char>(c) < 0x20 || c == '%' ? '?' : c;
        const std::string line = "\x1evalidator/1 frame " + std::to_string(text.size()) + " " + text + "\n";
        DWORD n = 0;
        WriteFile(g_crashChannel, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    }
    // The code of the exception becomes the process's exit status, which
    // the parent reads; no debugger is started.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void installCrashHandler(std::intptr_t channel)
{
    g_crashChannel = reinterpret_cast<HANDLE>(channel);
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
