#include "process.h"

#include "process_platform.h"
#include "signals.h"
#include "utf16.h"

#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <mutex>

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

// The environment variable that gives a check's child the number of its
// report channel's handle.
const wchar_t kChannelVariable[] = L"OSTREVIN_VALIDATOR_CHANNEL";

// The two pipes, [0]: the report channel, [1]: the console (standard
// output and error); the write ends are inherited, the read ends not.
bool makePipes(HANDLE (&readEnd)[2], HANDLE (&writeEnd)[2], SECURITY_ATTRIBUTES* inherit, std::string* error)
{
    for (int i = 0; i < 2; ++i) {
        // A large buffer: a plugin that writes much at once is read in few
        // calls.
        if (!CreatePipe(&readEnd[i], &writeEnd[i], inherit, 1 << 20)) {
            *error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
            for (int j = 0; j < i; ++j) {
                CloseHandle(readEnd[j]);
                CloseHandle(writeEnd[j]);
            }
            return false;
        }
        SetHandleInformation(readEnd[i], HANDLE_FLAG_INHERIT, 0);
    }
    return true;
}

// A job for the child and the processes it starts (a plugin's workers),
// all ended with it; without one (a job that allows none inside it), the
// child alone is.
HANDLE makeJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return job;
}

// Reads what output `i` holds now; false when nothing was there.
bool readSome(Child& child, ChildOutput& output, int i)
{
    // As large as the pipes: few calls through Wine's server for much output.
    thread_local std::vector<char> buffer(1 << 20);  // checks run side by side, each on a thread
    DWORD available = 0;
    if (!child.open[i]) return false;
    HANDLE pipe = reinterpret_cast<HANDLE>(child.output[i]);
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        child.open[i] = false;
        return false;
    }
    if (available == 0) return false;
    DWORD n = 0;
    if (ReadFile(pipe, buffer.data(), available < buffer.size() ? available : static_cast<DWORD>(buffer.size()), &n, nullptr) && n) {
        output.add(i, buffer.data(), n);
        return true;
    }
    child.open[i] = false;
    return false;
}

} // namespace

std::string describeExit(unsigned long status)
{
    if (status == 3) return "exit status 3 (abort)";
    return "exit status " + std::to_string(status);
}

std::string describeCrash(unsigned long code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    const char* name = exceptionName(code);
    return std::string("exception ") + hex + (name ? std::string(" (") + name + ")" : std::string());
}

std::string describeStop(int signal)
{
    return "signal " + std::to_string(signal);
}

bool childLinesEndInCrLf()
{
    return true;
}

bool spawnChild(const ChildOptions& options, Child* child, std::string* error)
{
    // One start at a time: the environment that names the channel is this
    // process's for the moment of the start, and a child inherits every
    // inheritable handle open then, which must be its own pipes alone.
    static std::mutex starting;
    const std::lock_guard<std::mutex> one(starting);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd[2] = {nullptr, nullptr}, writeEnd[2] = {nullptr, nullptr};
    if (!makePipes(readEnd, writeEnd, &inherit, error)) return false;
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
    std::wstring commandLine = quoteArgument(widen(options.program));
    for (const std::string& a : options.args) commandLine += L" " + quoteArgument(widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd[1];
    startup.hStdError = writeEnd[1];
    PROCESS_INFORMATION process{};
    HANDLE job = makeJob();
    std::fflush(stdout);
    std::fflush(stderr);
    // The child inherits the channel's handle, with the same value, and the
    // environment that names it.
    SetEnvironmentVariableW(kChannelVariable,
                            std::to_wstring(static_cast<unsigned long long>(
                                                reinterpret_cast<std::uintptr_t>(writeEnd[0])))
                                .c_str());
    // The entries of its own, as this process's for the moment of the start.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const std::string& entry : options.environment) {
        const std::size_t equals = entry.find('=');
        const std::wstring name = widen(entry.substr(0, equals));
        wchar_t before[32768];
        const DWORD had = GetEnvironmentVariableW(name.c_str(), before, 32768);
        saved.emplace_back(name, had > 0 && had < 32768 ? std::wstring(before, had) : std::wstring(1, L'\0'));
        SetEnvironmentVariableW(name.c_str(), widen(equals == std::string::npos ? "" : entry.substr(equals + 1)).c_str());
    }
    const BOOL started = CreateProcessW(widen(options.program).c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    SetEnvironmentVariableW(kChannelVariable, nullptr);
    for (const auto& kv : saved)
        SetEnvironmentVariableW(kv.first.c_str(), kv.second == std::wstring(1, L'\0') ? nullptr : kv.second.c_str());
    CloseHandle(writeEnd[0]);
    CloseHandle(writeEnd[1]);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        *error = "cannot start " + options.program + " (error " + std::to_string(startError) + ")";
        CloseHandle(readEnd[0]);
        CloseHandle(readEnd[1]);
        if (job) CloseHandle(job);
        return false;
    }
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    child->process = reinterpret_cast<std::intptr_t>(process.hProcess);
    child->group = reinterpret_cast<std::intptr_t>(job);
    child->output[0] = reinterpret_cast<std::intptr_t>(readEnd[0]);
    child->output[1] = reinterpret_cast<std::intptr_t>(readEnd[1]);
    return true;
}

Watched watchChild(Child& child, ChildOutput& output, double silenceSeconds)
{
    HANDLE process = reinterpret_cast<HANDLE>(child.process);
    while (true) {
        const bool read0 = readSome(child, output, 0);
        const bool read1 = readSome(child, output, 1);
        if (read0 || read1) continue;
        if (stopRequested()) return Watched::Interrupted;
        if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) {
            // Ended: what it wrote last is still in the pipes.
            while (readSome(child, output, 0) || readSome(child, output, 1)) {
            }
            return Watched::Ended;
        }
        if (output.idleSeconds() >= silenceSeconds) return Watched::Hung;
    }
}

ExitStatus collectChild(Child& child, ChildOutput&, Watched watched)
{
    HANDLE process = reinterpret_cast<HANDLE>(child.process);
    if (watched != Watched::Ended) TerminateProcess(process, 1);
    if (child.group) {
        // The child has ended, or was ended: what it left running ends too.
        HANDLE job = reinterpret_cast<HANDLE>(child.group);
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    CloseHandle(reinterpret_cast<HANDLE>(child.output[0]));
    CloseHandle(reinterpret_cast<HANDLE>(child.output[1]));
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    ExitStatus end;
    end.crashed = status >= 0xC0000000UL || status == 0x80000003UL;
    end.code = status;
    return end;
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

void unsetEnvironment(const char* name)
{
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
}

void prepareChildProcess(const std::string& framePrefix)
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
    installCrashHandler(reinterpret_cast<std::intptr_t>(g_channel), framePrefix);
}

void endChildProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

} // namespace ostrevin_host
