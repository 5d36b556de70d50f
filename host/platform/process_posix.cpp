#include "process.h"

#include "process_platform.h"
#include "signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <cerrno>
#include <cstdio>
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

// The environment variable that gives a check's child the number of its
// report channel.
const char kChannelVariable[] = "OSTREVIN_VALIDATOR_CHANNEL";

// The report channel's write end, in the child (-1: standard output).
int g_channel = -1;

#ifdef __linux__
// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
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
        if (close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return children;
}

// The children this process had before its first child of its own: what
// the shell that ran it made it the parent of (a shell that ends with
// `exec`, or that runs its last command in its own place, leaves it the
// reader of a `>(...)`). They are no check's, and are never ended here.
std::vector<pid_t>& childrenFromBefore()
{
    static std::vector<pid_t> before;
    return before;
}

// The children spawnChild started that are not reaped yet: checks that run
// beside the one that ended, none of them adopted.
std::mutex g_liveMutex;
std::vector<pid_t> g_live;
#endif

// A worker that leaves the child's process group (setsid) comes to this
// process when the child ends, instead of to init, and is ended here.
// Asked once, before the first child starts.
bool subreaper()
{
#ifdef __linux__
    static const bool is = [] {
        childrenFromBefore() = childrenOf(getpid());
        return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    }();
    return is;
#else
    return false;
#endif
}

#ifdef __linux__
// Ends the processes that came to this one when their parent ended (this
// process is their subreaper): a check's workers that left its process
// group, and then what they started, which comes here in turn.
void endAdopted()
{
    const std::vector<pid_t>& before = childrenFromBefore();
    for (int round = 0; round < 64; ++round) {
        std::vector<pid_t> adopted;
        {
            const std::lock_guard<std::mutex> lock(g_liveMutex);
            for (pid_t pid : childrenOf(getpid()))
                if (std::find(before.begin(), before.end(), pid) == before.end() &&
                    std::find(g_live.begin(), g_live.end(), pid) == g_live.end())
                    adopted.push_back(pid);
        }
        if (adopted.empty()) return;
        for (pid_t pid : adopted) kill(pid, SIGKILL);
        for (pid_t pid : adopted)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
}
#endif


// The program's words and the environment, with the channel's number,
// made before the fork: the child only calls what is safe after one.
struct ExecImage {
    std::vector<std::string> words, environment;
    std::vector<char*> argv, envp;

    // Where the channel sits in the child: a number chosen at random, so
    // that no plugin code finds it where it always is.
    int channel;

    explicit ExecImage(const ChildOptions& options)
        : channel(3 + static_cast<int>(std::random_device()() % 1000))
    {
        words.push_back(options.program);
        words.insert(words.end(), options.args.begin(), options.args.end());
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::vector<std::string> added = options.environment;
        added.push_back(std::string(kChannelVariable) + "=" + std::to_string(channel));
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; *e; ++e) {
            const std::string name = nameOf(*e);
            if (std::none_of(added.begin(), added.end(), [&](const std::string& a) { return nameOf(a) == name; }))
                environment.push_back(*e);
        }
        environment.insert(environment.end(), added.begin(), added.end());
        for (std::string& e : environment) envp.push_back(&e[0]);
        envp.push_back(nullptr);
    }
};

// Closes every descriptor from `from` on, but `keep`, in a forked child
// (only what is safe after a fork).
void closeFrom(int from, int keep)
{
#if defined(__linux__) && defined(SYS_close_range)
    if (keep > from && syscall(SYS_close_range, from, keep - 1, 0) == 0 &&
        syscall(SYS_close_range, keep + 1, ~0U, 0) == 0)
        return;
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = from; fd < (most > 0 && most < 65536 ? most : 65536); ++fd)
        if (fd != keep) close(fd);
}

// In the forked child: its own process group, standard input empty, the
// console pipe as its standard output and error, then the program.
[[noreturn]] void execInChild(const ExecImage& image, int (&fds)[2][2], pid_t parent)
{
    // A process group of its own, so that whatever it starts ends with it.
    setpgid(0, 0);
#ifdef __linux__
    // Out of the terminal's group, it no longer gets its Ctrl-C: it ends
    // when the validator does instead (if that has happened already, now).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
#else
    (void)parent;
#endif
    const int null = open("/dev/null", O_RDONLY);
    if (null > 0) {
        dup2(null, 0);
        close(null);
    }
    dup2(fds[1][1], 1);
    dup2(fds[1][1], 2);
    // The channel at its number, and nothing else open but the standard
    // three: not the parent's other pipes, nor whatever the program that
    // started the validator left open to it.
    if (fds[0][1] != image.channel) dup2(fds[0][1], image.channel);
    closeFrom(3, image.channel);
    execve(image.argv[0], image.argv.data(), image.envp.data());
    dprintf(2, "error: cannot run %s: %s\n", image.argv[0], std::strerror(errno));
    _exit(127);
}

// Reads what output `which` holds now: 1: read some (or interrupted), 0:
// nothing there now, -1: closed, by the child and all that shared it.
int readSome(Child& child, ChildOutput& output, int which)
{
    thread_local char buffer[65536];  // checks run side by side, each on a thread
    const ssize_t n = read(static_cast<int>(child.output[which]), buffer, sizeof buffer);
    if (n > 0) {
        output.add(which, buffer, static_cast<std::size_t>(n));
        return 1;
    }
    if (n < 0 && errno == EINTR) return 1;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
}

// Waits up to `milliseconds` for output, and reads what came.
// Waits until the child writes, its process ends (`ended`, a pidfd, when
// there is one), a stop signal comes or `seconds` pass, and reads what
// came. The stop signals are let in only while it waits (ppoll), so that
// one that comes just before the wait still ends it at once.
void readWhatComes(Child& child, ChildOutput& output, int ended, double seconds, const sigset_t& waiting)
{
    pollfd p[4];
    nfds_t count = 0;
    int which[4];
    for (int i = 0; i < 2; ++i)
        if (child.open[i]) {
            p[count] = pollfd{static_cast<int>(child.output[i]), POLLIN, 0};
            which[count++] = i;
        }
    if (ended >= 0) {
        p[count] = pollfd{ended, POLLIN, 0};
        which[count++] = -1;
    }
    // A stop signal interrupts one thread's wait: the others see it here.
    if (stopWakeDescriptor() >= 0) {
        p[count] = pollfd{stopWakeDescriptor(), POLLIN, 0};
        which[count++] = -1;
    }
    const long nanoseconds = static_cast<long>(seconds * 1e9) + 1000000;
    const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000), nanoseconds % 1000000000};
    if (ppoll(count ? p : nullptr, count, &timeout, &waiting) <= 0) return;
    for (nfds_t i = 0; i < count; ++i)
        if (which[i] >= 0 && p[i].revents && readSome(child, output, which[i]) < 0) child.open[which[i]] = false;
}

// A descriptor that becomes readable when the process ends (Linux 5.3 and
// later); -1 where the kernel has none, and the watch looks in slices.
int endOf(pid_t pid)
{
#if defined(__linux__) && defined(SYS_pidfd_open)
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

std::string describeExit(unsigned long status)
{
    return "exit status " + std::to_string(status);
}

std::string describeCrash(unsigned long code)
{
    const char* name = signalName(static_cast<int>(code));
    return "signal " + std::to_string(code) + (name ? std::string(" (") + name + ")" : std::string());
}

std::string describeStop(int signal)
{
    return describeCrash(static_cast<unsigned long>(signal));
}

bool childLinesEndInCrLf()
{
    return false;
}

bool spawnChild(const ChildOptions& options, Child* child, std::string* error)
{
    subreaper();
    // [0]: the report channel, [1]: the console (standard output and error).
    int fds[2][2];
    if (pipe(fds[0]) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe(fds[1]) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(fds[0][0]);
        close(fds[0][1]);
        return false;
    }
    const ExecImage image(options);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    // Held across the fork: another thread's endAdopted never finds the
    // new child unlisted (the child itself only execs).
    std::unique_lock<std::mutex> listing(g_liveMutex);
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        for (auto& p : fds) {
            close(p[0]);
            close(p[1]);
        }
        return false;
    }
    if (pid == 0) execInChild(image, fds, parent);
    if (pid > 0) g_live.push_back(pid);
    listing.unlock();
    close(fds[0][1]);
    close(fds[1][1]);
    setpgid(pid, pid);  // as the child does, whichever of the two comes first
    for (int fd : {fds[0][0], fds[1][0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    child->process = pid;
    child->output[0] = fds[0][0];
    child->output[1] = fds[1][0];
    return true;
}

Watched watchChild(Child& child, ChildOutput& output, double silenceSeconds)
{
    // The loop wakes when the child writes or ends, or a stop signal comes:
    // no slice of time is waited out after its end. Without a pidfd it
    // looks in slices of 50 ms, so that it sees the child end whatever the
    // pipes do (a worker may hold them open).
    const pid_t pid = static_cast<pid_t>(child.process);
    const int ended = endOf(pid);
    sigset_t stops, waiting;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &waiting);
    Watched watched;
    while (true) {
        if (stopRequested()) {
            watched = Watched::Interrupted;
            break;
        }
        const double left = silenceSeconds - output.idleSeconds();
        if (left <= 0) {
            watched = Watched::Hung;
            break;
        }
        readWhatComes(child, output, ended, ended >= 0 ? left : std::min(left, 0.05), waiting);
        // Ended, but not reaped: its id stays the group's until the group
        // is killed.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            watched = Watched::Ended;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
    if (ended >= 0) close(ended);
    return watched;
}

ExitStatus collectChild(Child& child, ChildOutput& output, Watched watched)
{
    const pid_t pid = static_cast<pid_t>(child.process);
    // The child's group: the child and the processes that it started (a
    // plugin's workers), which may hold its output open after it ended.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        const std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live.erase(std::remove(g_live.begin(), g_live.end(), pid), g_live.end());
    }
#ifdef __linux__
    if (subreaper()) endAdopted();
#endif
    // What the child wrote before it ended (the pipes do not block).
    for (int i = 0; i < 2; ++i)
        for (int r; watched == Watched::Ended && child.open[i] && (r = readSome(child, output, i)) != 0;)
            if (r < 0) child.open[i] = false;
    close(static_cast<int>(child.output[0]));
    close(static_cast<int>(child.output[1]));
    ExitStatus end;
    end.crashed = WIFSIGNALED(status);
    end.code = static_cast<unsigned long>(end.crashed ? WTERMSIG(status) : WEXITSTATUS(status));
    return end;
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

void unsetEnvironment(const char* name)
{
    unsetenv(name);
}

void prepareChildProcess(const std::string& framePrefix)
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
    if (g_channel >= 0) installCrashHandler(g_channel, framePrefix);
}

void endChildProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace ostrevin_host
