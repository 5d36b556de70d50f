#include "crash_handler.h"

#include "process.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace ostrevin_host {

namespace {

// The crash handler of a check's child: each frame of the stack, as a
// message on the report channel ("0xOFFSET MODULE"), then the signal's own
// end, which the parent reads. Only calls that a crashed process may make:
// no allocation, no stdio.

// The report channel (-1: none).
int g_crashChannel = -1;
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
    for (int i = 1; i < n && g_crashChannel >= 0; ++i) {  // 0: this handler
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
            const ssize_t w = write(g_crashChannel, g_frameLine + done, l - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
    }
    // The signal's own end: blocked while this runs, it ends the process
    // as it returns (a fault, by faulting again).
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void installCrashHandler(std::intptr_t channel)
{
    g_crashChannel = static_cast<int>(channel);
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
    action.sa_sigaction = onChildCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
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

} // namespace ostrevin_host
