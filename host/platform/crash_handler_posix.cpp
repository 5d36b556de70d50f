#include "crash_handler.h"

#include "process.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits.h>

namespace ostrevin_host {

namespace {

// The crash handlers. Only calls that a crashed process may make: no
// allocation, no stdio, no locks; what they write is put together in
// static buffers.

std::size_t putText(char* to, std::size_t at, std::size_t cap, const char* text)
{
    for (; *text && at < cap; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        to[at++] = c < 0x20 || c == 0x7f || c == '%' ? '?' : *text;
    }
    return at;
}

// `text` as it is, whatever bytes it holds.
std::size_t putRaw(char* to, std::size_t at, std::size_t cap, const char* text)
{
    for (; *text && at < cap; ++text) to[at++] = *text;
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

void writeAll(int fd, const char* text, std::size_t length)
{
    for (std::size_t done = 0; done < length;) {
        const ssize_t w = write(fd, text + done, length - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
}

// One frame of the crashed stack: the module's file and the offset in it
// (module null: in no module; the offset is then the address).
struct CrashFrame {
    std::uintptr_t offset;
    const char* module;
};
constexpr int kMostFrames = 40;

// The frames of the stack, innermost first, from the faulting instruction
// on (the handler's own frames left out). backtrace() and dladdr() are the
// two calls made here that POSIX does not count as async-signal-safe:
// backtrace is called once at install, so that its library is loaded
// before a crash, and dladdr only reads the loader's list of modules.
int crashFrames(void* context, CrashFrame* frames)
{
    void* pcs[kMostFrames + 8];
    const int n = backtrace(pcs, kMostFrames + 8);
    std::uintptr_t faulting = 0;
    int count = 0;
#if defined(__linux__) && defined(__x86_64__)
    const ucontext_t* crashed = static_cast<ucontext_t*>(context);
    faulting = static_cast<std::uintptr_t>(crashed->uc_mcontext.gregs[REG_RIP]);
    Dl_info at{};
    if (!dladdr(reinterpret_cast<void*>(faulting), &at) || !at.dli_fbase) {
        // A call through a null or stale pointer: the unwinder finds no
        // frame at an address in no module, but the call has just put the
        // caller's return address on the stack. The caller is named, the
        // frames above it cannot be found.
        frames[count++] = {faulting, nullptr};
        const std::uintptr_t returnTo = *reinterpret_cast<const std::uintptr_t*>(crashed->uc_mcontext.gregs[REG_RSP]);
        Dl_info caller{};
        if (dladdr(reinterpret_cast<void*>(returnTo - 1), &caller) && caller.dli_fname && caller.dli_fbase)
            frames[count++] = {returnTo - 1 - reinterpret_cast<std::uintptr_t>(caller.dli_fbase), caller.dli_fname};
        return count;
    }
#else
    (void)context;
#endif
    bool reached = faulting == 0;
    for (int i = 1; i < n && count < kMostFrames; ++i) {  // 0: this handler
        std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(pcs[i]);
        // The frames of the handler's own call go; the faulting
        // instruction is its own address, every caller's a return address
        // (one past its call).
        if (!reached && pc != faulting) continue;
        const bool returnAddress = reached && pc != faulting;
        reached = true;
        if (returnAddress) --pc;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_fname && info.dli_fbase)
            frames[count++] = {pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase), info.dli_fname};
        else
            frames[count++] = {pc, nullptr};
    }
    return count;
}

// A template's full name can fill a screen: the standard strings and
// vectors by the names they are written with, in place, without
// allocating; and a cap of 400 bytes.
void shortenFunctionName(char* name)
{
    static const char* const kNames[][2] = {
        {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
        {", std::allocator<std::string > >", ">"},
    };
    for (const auto& names : kNames) {
        std::size_t longLength = 0, shortLength = 0;
        while (names[0][longLength]) ++longLength;
        while (names[1][shortLength]) ++shortLength;
        std::size_t to = 0;
        for (std::size_t from = 0; name[from];) {
            std::size_t k = 0;
            while (k < longLength && name[from + k] == names[0][k]) ++k;
            if (k == longLength) {
                for (std::size_t c = 0; c < shortLength; ++c) name[to++] = names[1][c];
                from += longLength;
            } else {
                name[to++] = name[from++];
            }
        }
        name[to] = '\0';
    }
    std::size_t length = 0;
    while (name[length]) ++length;
    if (length > 400) {
        for (int k = 0; k < 3; ++k) name[397 + k] = '.';
        name[400] = '\0';
    }
}

// "0xOFFSET MODULE" ("0xADDRESS ?" in no module), as the parent reads it.
// A frame as the report channel's message says it: "0xOFFSET MODULE", the
// module's path as it is, whatever bytes it holds.
std::size_t putFrame(char* to, std::size_t at, std::size_t cap, const CrashFrame& frame)
{
    at = putText(to, at, cap, "0x");
    at = putNumber(to, at, cap, frame.offset, 16);
    at = putText(to, at, cap, " ");
    return putRaw(to, at, cap, frame.module ? frame.module : "?");
}

// `text` as a message's text is written on the channel: a control byte
// and '%' as %XX, as every message of a check's child (child_protocol.h).
std::size_t putEncoded(char* to, std::size_t at, std::size_t cap, const char* text, std::size_t length)
{
    for (std::size_t k = 0; k < length && at < cap; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c != 0x7f && c != '%') {
            to[at++] = text[k];
        } else if (at + 3 <= cap) {
            to[at++] = '%';
            to[at++] = "0123456789ABCDEF"[c >> 4];
            to[at++] = "0123456789ABCDEF"[c & 0xF];
        } else {
            break;
        }
    }
    return at;
}

// The crash handler of a check's child: each frame of the stack, as a
// message on the report channel, then the signal's own end, which the
// parent reads.

// The report channel (-1: none).
int g_crashChannel = -1;
char g_frameText[1024];
char g_framePrefix[201];  // what begins each frame's message
char g_frameLine[3200];  // the frame's text, each byte of it as %XX at worst

// The signal's own end: blocked while the handler runs, it ends the
// process as the handler returns (a fault, by faulting again).
void endWithSignal(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

extern "C" void onChildCrash(int sig, siginfo_t*, void* context)
{
    static CrashFrame frames[kMostFrames];
    const int n = g_crashChannel >= 0 ? crashFrames(context, frames) : 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t t = putFrame(g_frameText, 0, sizeof g_frameText, frames[i]);
        std::size_t l = 0;
        const std::size_t lineCap = sizeof g_frameLine - 1;
        l = putRaw(g_frameLine, l, lineCap, g_framePrefix);
        l = putNumber(g_frameLine, l, lineCap, t, 10);
        l = putText(g_frameLine, l, lineCap, " ");
        l = putEncoded(g_frameLine, l, lineCap, g_frameText, t);
        g_frameLine[l++] = '\n';
        writeAll(g_crashChannel, g_frameLine, l);
    }
    endWithSignal(sig);
}

void installCrashSignals(void (*handler)(int, siginfo_t*, void*))
{
    // On a stack of its own (a stack overflow leaves none), with the
    // unwinder loaded now, not in the handler.
    void* warm[2];
    backtrace(warm, 2);
    static char altStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

} // namespace

void installCrashHandler(std::intptr_t channel, const std::string& framePrefix)
{
    g_crashChannel = static_cast<int>(channel);
    const std::size_t n = std::min(framePrefix.size(), sizeof g_framePrefix - 1);
    std::copy(framePrefix.begin(), framePrefix.begin() + static_cast<std::ptrdiff_t>(n), g_framePrefix);
    g_framePrefix[n] = '\0';
    installCrashSignals(onChildCrash);
}

namespace {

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
        const ChildEnd end = runChild(addr2line, args, 10, [](const std::string&) { return false; },
                                      [&out](const std::string& line) { out.push_back(line); });
        // Two lines a frame, or nothing that can be trusted: what it says
        // of a file it cannot read (on the same output) is no frame's name.
        if (end.how != ChildEnd::Exited || end.code != 0 || out.size() != 2 * same.size()) out.clear();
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
        std::vector<char> name(f.function.begin(), f.function.end());
        name.push_back('\0');
        shortenFunctionName(name.data());
        const std::string function = name[0] ? std::string(name.data()) : std::string("?");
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

namespace {

// The host's own crash report, on standard error. What the frames' names
// cost is a child process: the handler cannot read debug information
// itself (that needs allocation, and the modules' files opened and
// parsed), and dladdr() names only the exported functions, which a
// plugin's are not. So it starts addr2line, with _Fork() rather than
// fork(): fork() runs the atfork handlers, which take locks (malloc's
// among them) that the crashed code may hold, while _Fork() only makes
// the process and is async-signal-safe. The child only sets up its
// descriptors and execs; the argument vector and the environment are
// built in static buffers, and addr2line's output is read back through a
// pipe, for at most 10 seconds. Without _Fork() (a C library before glibc
// 2.34) the frames have their module and offset only.

RunningCallNamer g_namer = nullptr;
char g_addr2line[PATH_MAX];  // "" when there is none on the PATH
CrashFrame g_frames[kMostFrames];
struct FrameNames {
    char function[2048];
    char place[512];
};
FrameNames g_names[kMostFrames];
char g_addresses[kMostFrames][24];
char g_namesRead[1 << 16];
char g_report[4096];

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define OSTREVIN_HAVE_UNLOCKED_FORK 1
#endif

bool same(const char* a, const char* b)
{
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// addr2line's output for `addresses` of `module`, in g_namesRead: its
// length, 0 when it did not run.
std::size_t runAddr2line(const char* module, const char* const* addresses, int count)
{
#ifdef OSTREVIN_HAVE_UNLOCKED_FORK
    static const char* argv[kMostFrames + 8];
    int a = 0;
    argv[a++] = "addr2line";
    argv[a++] = "-f";
    argv[a++] = "-C";
    argv[a++] = "-e";
    argv[a++] = module;
    for (int i = 0; i < count; ++i) argv[a++] = addresses[i];
    argv[a] = nullptr;
    static const char* const environment[] = {"LC_ALL=C", nullptr};
    int pipeEnds[2];
    if (!g_addr2line[0] || pipe(pipeEnds) != 0) return 0;
    const pid_t child = _Fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(pipeEnds[1], 1);
        dup2(nothing, 2);
        close(pipeEnds[0]);
        execve(g_addr2line, const_cast<char* const*>(argv), const_cast<char* const*>(environment));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::size_t length = 0;
    bool ended = child < 0;
    for (int waited = 0; !ended && waited < 10 && length < sizeof g_namesRead;) {
        pollfd ready = {pipeEnds[0], POLLIN, 0};
        const int p = poll(&ready, 1, 1000);
        if (p == 0) ++waited;
        if (p <= 0) continue;
        const ssize_t n = read(pipeEnds[0], g_namesRead + length, sizeof g_namesRead - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended = true;
        else length += static_cast<std::size_t>(n);
    }
    close(pipeEnds[0]);
    if (child > 0) {
        if (!ended) kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return length;
#else
    (void)module, (void)addresses, (void)count;
    return 0;
#endif
}

// Copies one line of `text` from `at` into `to` (what addr2line does not
// know, "??...", as nothing; a place without its " (discriminator N)"),
// and returns where the next line starts.
std::size_t takeLine(const char* text, std::size_t at, std::size_t length, char* to, std::size_t cap, bool place)
{
    std::size_t t = 0;
    const std::size_t start = at;
    for (; at < length && text[at] != '\n'; ++at)
        if (t + 1 < cap) to[t++] = text[at];
    to[t] = '\0';
    if (at - start >= 2 && text[start] == '?' && text[start + 1] == '?') to[0] = '\0';
    // The discriminator is the compiler's, of no use to a reader.
    for (std::size_t k = 0; place && k < t; ++k)
        if (to[k] == ' ' && to[k + 1] == '(') to[k] = '\0';
    return at < length ? at + 1 : at;
}

// The function and FILE:LINE of each frame, by one run of addr2line for
// each module.
void nameFrames(int count)
{
    static const char* addresses[kMostFrames];
    static int which[kMostFrames];
    for (int i = 0; i < count; ++i) g_names[i].function[0] = g_names[i].place[0] = '\0';
    static bool named[kMostFrames];
    for (int i = 0; i < count; ++i) named[i] = g_frames[i].module == nullptr;
    for (int i = 0; i < count; ++i) {
        if (named[i]) continue;
        int n = 0;
        for (int j = i; j < count; ++j) {
            if (named[j] || !same(g_frames[j].module, g_frames[i].module)) continue;
            named[j] = true;
            // A recursion's frames repeat an address: asked once.
            bool asked = false;
            for (int k = 0; k < n && !asked; ++k) asked = g_frames[which[k]].offset == g_frames[j].offset;
            if (asked) continue;
            std::size_t at = putText(g_addresses[n], 0, sizeof g_addresses[n] - 1, "0x");
            at = putNumber(g_addresses[n], at, sizeof g_addresses[n] - 1, g_frames[j].offset, 16);
            g_addresses[n][at] = '\0';
            addresses[n] = g_addresses[n];
            which[n++] = j;
        }
        const std::size_t length = runAddr2line(g_frames[i].module, addresses, n);
        std::size_t at = 0;
        for (int k = 0; k < n && at < length; ++k) {
            FrameNames& names = g_names[which[k]];
            at = takeLine(g_namesRead, at, length, names.function, sizeof names.function, false);
            at = takeLine(g_namesRead, at, length, names.place, sizeof names.place, true);
            shortenFunctionName(names.function);
        }
    }
    for (int j = 0; j < count; ++j)
        for (int k = 0; k < j; ++k)
            if (g_frames[k].module && g_frames[j].module && g_frames[k].offset == g_frames[j].offset &&
                same(g_frames[k].module, g_frames[j].module)) {
                g_names[j] = g_names[k];
                break;
            }
}

const char* baseName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/') name = c + 1;
    return name;
}

// What the signal says of the crash, for a reader.
const char* crashMeaning(int sig, const siginfo_t* info, void* context)
{
    switch (sig) {
    case SIGSEGV: {
#if defined(__linux__) && defined(__x86_64__)
        // A fault within a little of the stack pointer is the stack's end.
        const auto sp = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
        const auto address = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
        if (address && address + 65536 > sp && address < sp + 65536) return "SIGSEGV: the stack overflowed";
#else
        (void)info, (void)context;
#endif
        return "SIGSEGV: a bad memory access";
    }
    case SIGBUS: return "SIGBUS: a bad memory access";
    case SIGFPE: return "SIGFPE: an arithmetic fault";
    case SIGILL: return "SIGILL: an illegal instruction";
    default: return "SIGABRT: abort() was called";
    }
}

extern "C" void onHostCrash(int sig, siginfo_t* info, void* context)
{
    const std::size_t cap = sizeof g_report - 1;
    std::size_t at = putText(g_report, 0, cap, "error: ");
    char call[300];
    if (g_namer && g_namer(call, sizeof call) > 0) at = putText(g_report, at, cap, call);
    else at = putText(g_report, at, cap, "the host");
    at = putText(g_report, at, cap, " crashed (");
    at = putText(g_report, at, cap, crashMeaning(sig, info, context));
    at = putText(g_report, at, cap, ")");
    g_report[at++] = '\n';
    writeAll(2, g_report, at);

    const int count = crashFrames(context, g_frames);
    nameFrames(count);
    for (int i = 0; i < count && i < 24; ++i) {
        const FrameNames& names = g_names[i];
        at = putText(g_report, 0, cap, "#");
        at = putNumber(g_report, at, cap, static_cast<std::uintptr_t>(i), 10);
        at = putText(g_report, at, cap, " ");
        at = putText(g_report, at, cap, names.function[0] ? names.function : "?");
        if (names.place[0]) {
            at = putText(g_report, at, cap, " at ");
            at = putText(g_report, at, cap, names.place);
        }
        at = putText(g_report, at, cap, " (");
        at = putText(g_report, at, cap, g_frames[i].module ? baseName(g_frames[i].module) : "?");
        at = putText(g_report, at, cap, "+0x");
        at = putNumber(g_report, at, cap, g_frames[i].offset, 16);
        at = putText(g_report, at, cap, ")");
        g_report[at++] = '\n';
        writeAll(2, g_report, at);
        // What runs before main is the C library's.
        if (same(names.function, "main")) break;
    }
    endWithSignal(sig);
}

} // namespace

void installHostCrashHandler(RunningCallNamer namer)
{
    g_namer = namer;
    const std::string addr2line = findOnPath("addr2line");
    if (addr2line.size() < sizeof g_addr2line)
        std::copy(addr2line.c_str(), addr2line.c_str() + addr2line.size() + 1, g_addr2line);
    installCrashSignals(onHostCrash);
}

} // namespace ostrevin_host
