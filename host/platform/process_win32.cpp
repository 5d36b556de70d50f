#include "process.h"

#include "line_splitter.h"
#include "utf16.h"

#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace ostrevin {

namespace {

// One argument as the C runtime's parser reads it back: quoted when it has
// white space or quotes, backslashes doubled only before a quote.
std::wstring quoteArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++slashes;
            ++i;
        }
        if (i == arg.size()) {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            out.append(slashes * 2 + 1, L'\\');
        } else {
            out.append(slashes, L'\\');
        }
        out += arg[i];
    }
    out += L'"';
    return out;
}

const char* exceptionName(unsigned long code)
{
    switch (code) {
    case 0xC0000005UL: return "access violation";
    case 0xC00000FDUL: return "stack overflow";
    case 0xC0000094UL: return "integer division by zero";
    case 0xC0000095UL: return "integer overflow";
    case 0xC000001DUL: return "illegal instruction";
    case 0xC0000096UL: return "privileged instruction";
    case 0xC0000409UL: return "stack buffer overrun";
    case 0xC0000374UL: return "heap corruption";
    case 0xC000008EUL: return "float division by zero";
    case 0x80000003UL: return "breakpoint";
    case 0xE06D7363UL: return "C++ exception";
    default: return nullptr;
    }
}

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* info)
{
    // The code of the exception becomes the process's exit status, which
    // the parent reads; no debugger is started.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

std::string ChildEnd::describe() const
{
    char hex[16];
    switch (how) {
    case Exited:
        if (code == 3) return "exit status 3 (abort)";
        return "exit status " + std::to_string(code);
    case Crashed: {
        std::snprintf(hex, sizeof hex, "0x%08lX", code);
        const char* name = exceptionName(code);
        return std::string("exception ") + hex + (name ? std::string(" (") + name + ")" : std::string());
    }
    case Hung: return "no progress";
    case NotStarted: return error;
    }
    return std::string();
}

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& line)
{
    ChildEnd end;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        end.error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
        return end;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);

    std::wstring commandLine = quoteArgument(widen(program));
    for (const std::string& a : args) commandLine += L" " + quoteArgument(widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // A job for the child and the processes it starts (a plugin's workers),
    // all ended with it; without one (a job that allows none inside it), the
    // child alone is.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const BOOL started = CreateProcessW(widen(program).c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        end.error = "cannot start " + program + " (error " + std::to_string(GetLastError()) + ")";
        CloseHandle(readEnd);
        if (job) CloseHandle(job);
        return end;
    }
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    typedef std::chrono::steady_clock Clock;
    Clock::time_point lastProgress = Clock::now();
    LineSplitter lines(kChildLineCap, [&](std::string l) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (line(l)) lastProgress = Clock::now();
    });
    bool hung = false;
    char buffer[65536];
    auto take = [&](const char* data, DWORD n) { lines.add(data, n); };
    // The watchdog covers the child's whole life: its output may be closed
    // (by a plugin) long before the process ends.
    bool outputOpen = true;
    while (true) {
        DWORD available = 0;
        if (outputOpen && !PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) outputOpen = false;
        if (outputOpen && available > 0) {
            DWORD n = 0;
            if (ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) && n)
                take(buffer, n);
            else
                outputOpen = false;
            continue;
        }
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            // Ended: what it wrote last is still in the pipe.
            DWORD n = 0;
            while (outputOpen && PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
                   ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) && n)
                take(buffer, n);
            break;
        }
        if (std::chrono::duration<double>(Clock::now() - lastProgress).count() >= silenceSeconds) {
            hung = true;
            TerminateProcess(process.hProcess, 1);
            break;
        }
    }
    if (job) {
        // The child has ended, or was ended: what it left running ends too.
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    CloseHandle(readEnd);
    lines.finish();
    end.cutBytes = lines.cut();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (hung) {
        end.how = ChildEnd::Hung;
    } else if (status >= 0xC0000000UL || status == 0x80000003UL) {
        end.how = ChildEnd::Crashed;
        end.code = status;
    } else {
        end.how = ChildEnd::Exited;
        end.code = status;
    }
    return end;
}

void prepareChildProcess()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
    // abort() ends the process with status 3, without asking anyone.
    std::signal(SIGABRT, [](int) {
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    });
}

void endChildProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

} // namespace ostrevin
