#include "process.h"

#include "line_splitter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ostrevin {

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
    case NotStarted: return error;
    }
    return std::string();
}

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args, double silenceSeconds,
                  const std::function<bool(const std::string&)>& line)
{
    ChildEnd end;
    int fds[2];
    if (pipe(fds) != 0) {
        end.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return end;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        end.error = std::string("cannot start a process: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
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
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "error: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(fds[1]);
    setpgid(pid, pid);  // as the child does, whichever of the two comes first
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    // The child's group: the child and the processes that it started (a
    // plugin's workers), which may hold its output open after it ended.
    auto killGroup = [pid] { kill(-pid, SIGKILL); };

    // The watchdog covers the child's whole life: its output may end (closed
    // by a plugin) long before the process does. The loop waits in short
    // slices so that it sees the child end whatever the pipe does; once the
    // child has ended, its group is killed, what is left in the pipe is
    // read, and no end of the pipe is waited for.
    typedef std::chrono::steady_clock Clock;
    Clock::time_point lastProgress = Clock::now();
    LineSplitter lines(kChildLineCap, [&](const std::string& l) {
        if (line(l)) lastProgress = Clock::now();
    });
    bool hung = false, outputOpen = true, ended = false;
    char buffer[65536];
    // 1: read some (or interrupted), 0: nothing there now, -1: closed, by
    // the child and all that shared its output.
    auto readSome = [&]() -> int {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            lines.add(buffer, static_cast<std::size_t>(n));
            return 1;
        }
        if (n < 0 && errno == EINTR) return 1;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;
    };
    while (!ended) {
        const double idle = std::chrono::duration<double>(Clock::now() - lastProgress).count();
        const double left = silenceSeconds - idle;
        if (left <= 0) {
            hung = true;
            break;
        }
        const int slice = static_cast<int>(std::min(left, 0.05) * 1000) + 1;
        if (outputOpen) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, slice) > 0 && readSome() < 0) outputOpen = false;
        } else {
            poll(nullptr, 0, slice);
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
    // What the child wrote before it ended (the pipe does not block).
    for (int r; !hung && outputOpen && (r = readSome()) != 0;)
        if (r < 0) outputOpen = false;
    close(fds[0]);
    lines.finish();
    end.cutBytes = lines.cut();

    if (hung) {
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

void prepareChildProcess()
{
}

void endChildProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace ostrevin
