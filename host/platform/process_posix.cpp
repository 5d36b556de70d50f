#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
    const pid_t pid = fork();
    if (pid < 0) {
        end.error = std::string("cannot start a process: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return end;
    }
    if (pid == 0) {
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

    // The watchdog covers the child's whole life: its output may end (closed
    // by a plugin) long before the process does, and a process that has
    // ended may have left its output open in others. The loop waits in
    // short slices so that it sees the child end whatever the pipe does.
    typedef std::chrono::steady_clock Clock;
    Clock::time_point lastProgress = Clock::now();
    std::string pending;
    bool hung = false, outputOpen = true, reaped = false;
    int status = 0;
    char buffer[4096];
    while (outputOpen || !reaped) {
        const double idle = std::chrono::duration<double>(Clock::now() - lastProgress).count();
        const double left = silenceSeconds - idle;
        if (left <= 0) {
            hung = true;
            break;
        }
        const int slice = static_cast<int>(std::min(left, 0.05) * 1000) + 1;
        if (outputOpen) {
            pollfd p{fds[0], POLLIN, 0};
            const int ready = poll(&p, 1, slice);
            if (ready > 0) {
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n > 0) {
                    pending.append(buffer, static_cast<std::size_t>(n));
                    std::size_t start = 0;
                    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
                        if (line(pending.substr(start, nl - start))) lastProgress = Clock::now();
                    pending.erase(0, start);
                } else if (n == 0 || errno != EINTR) {
                    outputOpen = false;  // closed, by the child or by all that shared it
                }
            }
        } else {
            poll(nullptr, 0, slice);
        }
        if (!reaped) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) reaped = true;
        }
    }
    if (hung && !reaped) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(fds[0]);
    if (!pending.empty()) line(pending);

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
