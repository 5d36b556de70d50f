#include "process.h"

#include "line_splitter.h"
#include "signals.h"
#include "utf16.h"

#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

namespace ostrevin_host {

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

// The report channel's write end, in the child (none: standard output).
HANDLE g_channel = nullptr;

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* info)
{
    // Where it crashed, as a frame for the parent: the module and the
    // offset in it of the faulting instruction.
    void* at = info->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH];
    if (g_channel &&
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
        WriteFile(g_channel, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    }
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
    case Interrupted: return "signal " + std::to_string(code);
    case NotStarted: return error;
    }
    return std::string();
}

namespace {

// The environment variable that gives a check's child the number of its
// report channel's handle.
const wchar_t kChannelVariable[] = L"OSTREVIN_VALIDATOR_CHANNEL";

} // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console)
{
    ChildEnd end;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // [0]: the report channel, [1]: the console (standard output and error).
    HANDLE readEnd[2] = {nullptr, nullptr}, writeEnd[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        // A large buffer: a plugin that writes much at once is read in few
        // calls.
        if (!CreatePipe(&readEnd[i], &writeEnd[i], &inherit, 1 << 20)) {
            end.error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
            for (int j = 0; j < i; ++j) {
                CloseHandle(readEnd[j]);
                CloseHandle(writeEnd[j]);
            }
            return end;
        }
        SetHandleInformation(readEnd[i], HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);

    std::wstring commandLine = quoteArgument(widen(program));
    for (const std::string& a : args) commandLine += L" " + quoteArgument(widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd[1];
    startup.hStdError = writeEnd[1];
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
    // The child inherits the channel's handle, with the same value, and the
    // environment that names it.
    SetEnvironmentVariableW(kChannelVariable,
                            std::to_wstring(static_cast<unsigned long long>(
                                                reinterpret_cast<std::uintptr_t>(writeEnd[0])))
                                .c_str());
    const BOOL started = CreateProcessW(widen(program).c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    SetEnvironmentVariableW(kChannelVariable, nullptr);
    CloseHandle(writeEnd[0]);
    CloseHandle(writeEnd[1]);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        end.error = "cannot start " + program + " (error " + std::to_string(startError) + ")";
        CloseHandle(readEnd[0]);
        CloseHandle(readEnd[1]);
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
    LineSplitter reportLines(kChildLineCap, [&](std::string l) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (report(l)) lastProgress = Clock::now();
    });
    LineSplitter consoleLines(kChildLineCap, [&](std::string l) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        console(l);
    });
    LineSplitter* splitters[2] = {&reportLines, &consoleLines};
    bool hung = false, interrupted = false;
    // As large as the pipes: few calls through Wine's server for much output.
    static char buffer[1 << 20];
    bool outputOpen[2] = {true, true};
    // Reads what a pipe holds now; false when nothing was there.
    auto readSome = [&](int i) {
        DWORD available = 0;
        if (!outputOpen[i]) return false;
        if (!PeekNamedPipe(readEnd[i], nullptr, 0, nullptr, &available, nullptr)) {
            outputOpen[i] = false;
            return false;
        }
        if (available == 0) return false;
        DWORD n = 0;
        if (ReadFile(readEnd[i], buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) && n) {
            splitters[i]->add(buffer, n);
            return true;
        }
        outputOpen[i] = false;
        return false;
    };
    // The watchdog covers the child's whole life: its output may be closed
    // (by a plugin) long before the process ends.
    while (true) {
        const bool read0 = readSome(0);
        const bool read1 = readSome(1);
        if (read0 || read1) continue;
        if (stopRequested()) {
            interrupted = true;
            TerminateProcess(process.hProcess, 1);
            break;
        }
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            // Ended: what it wrote last is still in the pipes.
            while (readSome(0) || readSome(1)) {
            }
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
    CloseHandle(readEnd[0]);
    CloseHandle(readEnd[1]);
    reportLines.finish();
    consoleLines.finish();
    end.cutBytes = reportLines.cut() + consoleLines.cut();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (interrupted) {
        end.how = ChildEnd::Interrupted;
        end.code = static_cast<unsigned long>(stopSignal());
    } else if (hung) {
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

void writeToParent(const std::string& bytes)
{
    if (!g_channel) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        return;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        if (!WriteFile(g_channel, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || !n)
            return;
        done += n;
    }
}

void prepareChildProcess()
{
    wchar_t number[32];
    const DWORD size = GetEnvironmentVariableW(kChannelVariable, number, 32);
    if (size > 0 && size < 32) {
        wchar_t* rest = nullptr;
        const unsigned long long value = std::wcstoull(number, &rest, 10);
        if (!*rest && value) {
            g_channel = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
            // Not for a program that the plugin starts.
            SetHandleInformation(g_channel, HANDLE_FLAG_INHERIT, 0);
        }
    }
    SetEnvironmentVariableW(kChannelVariable, nullptr);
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

} // namespace ostrevin_host
