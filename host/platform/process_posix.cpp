#include "process.h"

#include "line_splitter.h"
#include "signals.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace ostrevin_host {

namespace {

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    case SIGSYS: return "SIGSYS";
    default: return nullptr;
    }
}

} // namespace

std::string ChildEnd::describe() const
{
    switch (how) {
    case Exited: return "exit status " + std::to_string(code);
    case Crashed: {
        const char* name = signalName(static_cast<int>(code));
        return "signal " + std::to_string(code) + (name ? std::string(" (") + name + ")" : std::string());
    }
    case Hung: return "no progress";
    case Interrupted: {
        const char* name = signalName(static_cast<int>(code));
        return "signal " + std::to_string(code) + (name ? std::string(" (") + name + ")" : std::string());
    }
    case NotStarted: return error;
    }
    return std::string();
}

namespace {

// The environment variable that gives a check's child the number of its
// report channel.
const char kChannelVariable[] = "OSTREVIN_VALIDATOR_CHANNEL";

// The report channel's write end, in the child (-1: standard output).
int g_channel = -1;

#ifdef __linux__
// Ends the processes that came to this one when their parent ended (this
// process is their subreaper): a check's workers that left its process
// group, and then what they started, which comes here in turn.
void endAdopted()
{
    const pid_t self = getpid();
    for (int round = 0; round < 64; ++round) {
        std::vector<pid_t> adopted;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
            if (!f) continue;
            char text[512];
            const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
            std::fclose(f);
            text[n] = 0;
            // "pid (name) state ppid ...": the name may hold anything.
            const char* close = std::strrchr(text, ')');
            char state = 0;
            int ppid = 0;
            if (close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == self)
                adopted.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
        }
        if (adopted.empty()) return;
        for (pid_t pid : adopted) kill(pid, SIGKILL);
        for (pid_t pid : adopted)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
}
#endif

} // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& report,
                  const std::function<void(const std::string&)>& console)
{
    ChildEnd end;
#ifdef __linux__
    // A worker that leaves the child's process group (setsid) comes to this
    // process when the child ends, instead of to init, and is ended here.
    static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
#endif
    // [0]: the report channel, [1]: the console (standard output and error).
    int fds[2][2];
    if (pipe(fds[0]) != 0) {
        end.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return end;
    }
    if (pipe(fds[1]) != 0) {
        end.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(fds[0][0]);
        close(fds[0][1]);
        return end;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The environment, with the channel's number (made before the fork: the
    // child only calls what is safe after one).
    std::vector<std::string> environment;
    const std::string prefix = std::string(kChannelVariable) + "=";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) environment.push_back(*e);
    environment.push_back(prefix + std::to_string(fds[0][1]));
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        end.error = std::string("cannot start a process: ") + std::strerror(errno);
        for (auto& p : fds) {
            close(p[0]);
            close(p[1]);
        }
        return end;
    }
    if (pid == 0) {
        // A process group of its own, so that whatever it starts ends with it.
        setpgid(0, 0);
#ifdef __linux__
        // Out of the terminal's group, it no longer gets its Ctrl-C: it ends
        // when the validator does instead (if that has happened already,
        // now).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
#else
        (void)parent;
#endif
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        dup2(fds[1][1], 1);
        dup2(fds[1][1], 2);
        close(fds[0][0]);
        close(fds[1][0]);
        close(fds[1][1]);
        execve(program.c_str(), argv.data(), envp.data());
        dprintf(2, "error: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(fds[0][1]);
    close(fds[1][1]);
    setpgid(pid, pid);  // as the child does, whichever of the two comes first
    const int reportFd = fds[0][0], consoleFd = fds[1][0];
    for (int fd : {reportFd, consoleFd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The child's group: the child and the processes that it started (a
    // plugin's workers), which may hold its output open after it ended.
    auto killGroup = [pid] { kill(-pid, SIGKILL); };

    // The watchdog covers the child's whole life: its output may end (closed
    // by a plugin) long before the process does. The loop waits in short
    // slices so that it sees the child end whatever the pipes do; once the
    // child has ended, its group is killed, what is left in the pipes is
    // read, and no end of a pipe is waited for.
    typedef std::chrono::steady_clock Clock;
    Clock::time_point lastProgress = Clock::now();
    LineSplitter reportLines(kChildLineCap, [&](const std::string& l) {
        if (report(l)) lastProgress = Clock::now();
    });
    LineSplitter consoleLines(kChildLineCap, console);
    LineSplitter* splitters[2] = {&reportLines, &consoleLines};
    const int readFds[2] = {reportFd, consoleFd};
    bool open_[2] = {true, true};
    bool hung = false, interrupted = false, ended = false;
    static char buffer[65536];
    // 1: read some (or interrupted), 0: nothing there now, -1: closed, by
    // the child and all that shared it.
    auto readSome = [&](int which) -> int {
        const ssize_t n = read(readFds[which], buffer, sizeof buffer);
        if (n > 0) {
            splitters[which]->add(buffer, static_cast<std::size_t>(n));
            return 1;
        }
        if (n < 0 && errno == EINTR) return 1;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;
    };
    while (!ended) {
        if (stopRequested()) {
            interrupted = true;
            break;
        }
        const double idle = std::chrono::duration<double>(Clock::now() - lastProgress).count();
        const double left = silenceSeconds - idle;
        if (left <= 0) {
            hung = true;
            break;
        }
        const int slice = static_cast<int>(std::min(left, 0.05) * 1000) + 1;
        pollfd p[2];
        nfds_t count = 0;
        int which[2];
        for (int i = 0; i < 2; ++i)
            if (open_[i]) {
                p[count] = pollfd{readFds[i], POLLIN, 0};
                which[count++] = i;
            }
        if (poll(count ? p : nullptr, count, slice) > 0) {
            for (nfds_t i = 0; i < count; ++i)
                if (p[i].revents && readSome(which[i]) < 0) open_[which[i]] = false;
        }
        // Ended, but not reaped: its id stays the group's until the group
        // is killed below.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            ended = true;
    }
    killGroup();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
#ifdef __linux__
    if (subreaper) endAdopted();
#endif
    // What the child wrote before it ended (the pipes do not block).
    for (int i = 0; i < 2; ++i)
        for (int r; !hung && !interrupted && open_[i] && (r = readSome(i)) != 0;)
            if (r < 0) open_[i] = false;
    close(reportFd);
    close(consoleFd);
    reportLines.finish();
    consoleLines.finish();
    end.cutBytes = reportLines.cut() + consoleLines.cut();

    if (interrupted) {
        end.how = ChildEnd::Interrupted;
        end.code = static_cast<unsigned long>(stopSignal());
    } else if (hung) {
        end.how = ChildEnd::Hung;
    } else if (WIFSIGNALED(status)) {
        end.how = ChildEnd::Crashed;
        end.code = static_cast<unsigned long>(WTERMSIG(status));
    } else {
        end.how = ChildEnd::Exited;
        end.code = static_cast<unsigned long>(WEXITSTATUS(status));
    }
    return end;
}

namespace {

// The crash handler of a check's child: each frame of the stack, as a
// message on the report channel ("0xOFFSET MODULE"), then the signal's own
// end, which the parent reads. Only calls that a crashed process may make:
// no allocation, no stdio.
char g_frameText[1024];
char g_frameLine[1200];

std::size_t putText(char* to, std::size_t at, std::size_t cap, const char* text)
{
    for (; *text && at < cap; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        to[at++] = c < 0x20 || c == 0x7f || c == '%' ? '?' : *text;
    }
    return at;
}

std::size_t putNumber(char* to, std::size_t at, std::size_t cap, std::uintptr_t n, int base)
{
    char digits[32];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[n % static_cast<unsigned>(base)];
        n /= static_cast<unsigned>(base);
    } while (n && count < 32);
    while (count && at < cap) to[at++] = digits[--count];
    return at;
}

extern "C" void onChildCrash(int sig, siginfo_t*, void* context)
{
    void* pcs[40];
    const int n = backtrace(pcs, 40);
    std::uintptr_t faulting = 0;
#if defined(__linux__) && defined(__x86_64__)
    faulting = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    bool reached = faulting == 0;
    for (int i = 1; i < n && g_channel >= 0; ++i) {  // 0: this handler
        std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(pcs[i]);
        // The frames of the handler's own call go; the faulting
        // instruction is its own address, every caller's a return address
        // (one past its call).
        if (!reached && pc != faulting) continue;
        const bool returnAddress = reached && pc != faulting;
        reached = true;
        if (returnAddress) --pc;
        Dl_info info{};
        std::size_t t = 0;
        const std::size_t cap = sizeof g_frameText;
        t = putText(g_frameText, t, cap, "0x");
        if (dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_fname && info.dli_fbase) {
            t = putNumber(g_frameText, t, cap, pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase), 16);
            t = putText(g_frameText, t, cap, " ");
            t = putText(g_frameText, t, cap, info.dli_fname);
        } else {
            t = putNumber(g_frameText, t, cap, pc, 16);
            t = putText(g_frameText, t, cap, " ?");
        }
        std::size_t l = 0;
        const std::size_t lineCap = sizeof g_frameLine - 1;
        l = putText(g_frameLine, l, lineCap, "\x1e");
        g_frameLine[0] = '\x1e';
        l = putText(g_frameLine, l, lineCap, "validator/1 frame ");
        l = putNumber(g_frameLine, l, lineCap, t, 10);
        l = putText(g_frameLine, l, lineCap, " ");
        for (std::size_t k = 0; k < t && l < lineCap; ++k) g_frameLine[l++] = g_frameText[k];
        g_frameLine[l++] = '\n';
        for (std::size_t done = 0; done < l;) {
            const ssize_t w = write(g_channel, g_frameLine + done, l - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
    }
    // The signal's own end: blocked while this runs, it ends the process
    // as it returns (a fault, by faulting again).
    signal(sig, SIG_DFL);
    raise(sig);
}

// "addr2line" on the PATH; "" when it is not there.
std::string findOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, colon - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return std::string();
}

} // namespace

std::vector<std::string> describeCrashFrames(const std::vector<std::string>& frames)
{
    struct Frame {
        std::string offset, module, function, place;
    };
    std::vector<Frame> parsed;
    for (const std::string& f : frames) {
        const std::size_t space = f.find(' ');
        parsed.push_back(Frame{f.substr(0, space), space == std::string::npos ? "?" : f.substr(space + 1), "", ""});
    }
    // Each module's frames named at once, by one run of addr2line.
    const std::string addr2line = findOnPath("addr2line");
    for (std::size_t i = 0; i < parsed.size() && !addr2line.empty(); ++i) {
        if (!parsed[i].function.empty() || parsed[i].module == "?") continue;
        std::vector<std::size_t> same;
        std::vector<std::string> args{"-f", "-C", "-e", parsed[i].module};
        for (std::size_t j = i; j < parsed.size(); ++j)
            if (parsed[j].module == parsed[i].module && parsed[j].function.empty()) {
                same.push_back(j);
                args.push_back(parsed[j].offset);
            }
        std::vector<std::string> out;
        runChild(addr2line, args, 10, [](const std::string&) { return false; },
                 [&out](const std::string& line) { out.push_back(line); });
        for (std::size_t k = 0; k < same.size(); ++k) {
            Frame& f = parsed[same[k]];
            f.function = 2 * k < out.size() && out[2 * k] != "??" ? out[2 * k] : "?";
            if (2 * k + 1 < out.size() && out[2 * k + 1].compare(0, 2, "??") != 0) {
                f.place = out[2 * k + 1];
                const std::size_t note = f.place.find(" (discriminator");
                if (note != std::string::npos) f.place.erase(note);
            }
        }
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < parsed.size() && i < 24; ++i) {
        const Frame& f = parsed[i];
        const std::string file = std::filesystem::path(f.module).filename().string();
        // A template's full name can fill a screen: the standard strings
        // and vectors by the names they are written with, and a cap.
        std::string function = f.function.empty() ? std::string("?") : f.function;
        for (const auto& names : {std::make_pair(std::string("std::__cxx11::basic_string<char, std::char_traits<char>, "
                                                             "std::allocator<char> >"),
                                                 std::string("std::string")),
                                  std::make_pair(std::string(", std::allocator<std::string > >"), std::string(">"))})
            for (std::size_t at; (at = function.find(names.first)) != std::string::npos;)
                function.replace(at, names.first.size(), names.second);
        if (function.size() > 400) function = function.substr(0, 397) + "...";
        std::string line = "#" + std::to_string(i) + " " + function;
        if (!f.place.empty()) {
            const std::size_t colon = f.place.rfind(':');
            line += " at " + std::filesystem::path(f.place.substr(0, colon)).lexically_normal().string() +
                    (colon == std::string::npos ? std::string() : f.place.substr(colon));
        }
        line += " (" + file + "+" + f.offset + ")";
        lines.push_back(line);
        // What runs before main is the C library's.
        if (function == "main") break;
    }
    return lines;
}

void writeToParent(const std::string& bytes)
{
    const int fd = g_channel >= 0 ? g_channel : 1;
    if (fd == 1) std::fflush(stdout);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void prepareChildProcess()
{
    const char* number = std::getenv(kChannelVariable);
    if (number) {
        char* rest = nullptr;
        const long fd = std::strtol(number, &rest, 10);
        if (*number && !*rest && fd > 2 && fcntl(static_cast<int>(fd), F_GETFD) >= 0) {
            g_channel = static_cast<int>(fd);
            // Not for a program that the plugin runs.
            fcntl(g_channel, F_SETFD, FD_CLOEXEC);
        }
        unsetenv(kChannelVariable);
    }
    if (g_channel < 0) return;
    // The crash handler, on a stack of its own (a stack overflow leaves
    // none), with the unwinder loaded now, not in the handler.
    void* warm[2];
    backtrace(warm, 2);
    static char altStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = onChildCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

void endChildProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace ostrevin_host
