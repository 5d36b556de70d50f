#include "signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#ifndef _WIN32
#include <signal.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace ostrevin_host {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
// The pipe that stopWakeDescriptor reads: the handler writes a byte to
// [1] at the first stop signal, which no one ever reads.
int g_stopWake[2] = {-1, -1};
volatile std::sig_atomic_t g_atPrompt = 0;
volatile std::sig_atomic_t g_interrupted = 0;
PluginCalls g_calls;

#ifndef _WIN32
// The wait for a hung call: ticks of a quarter of a second after the first
// signal, while plugin code runs.
constexpr int kTicksToNote = 1, kTicksToEnd = 12;
volatile std::sig_atomic_t g_ticks = 0;
std::uint64_t g_waitedCall = 0;  // the serial of the outermost call waited for

bool inPluginCall() { return g_calls.depth && g_calls.depth() > 0; }

void writeText(const char* text, std::size_t length)
{
    while (length) {
        const ssize_t w = write(2, text, length);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        length -= static_cast<std::size_t>(w);
    }
}

void noteTheWait()
{
    static char call[300];
    const std::size_t length = g_calls.describe ? g_calls.describe(call, sizeof call) : 0;
    static const char before[] = "note: the host waits for ";
    static const char after[] = " to return; a second signal, or 3 seconds, ends it\n";
    writeText(before, sizeof before - 1);
    if (length) writeText(call, length);
    else writeText("a plugin's call", 15);
    writeText(after, sizeof after - 1);
}

void setTicks(long microseconds)
{
    itimerval every = {};
    every.it_interval.tv_usec = microseconds;
    every.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &every, nullptr);
}

// The first signal's own end, at once: its default action, unblocked.
[[noreturn]] void endNow()
{
    const int sig = g_stopSignal;
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(sig, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

extern "C" void onWaitTick(int)
{
    const int saved = errno;
    const std::uint64_t serial = g_calls.serial ? g_calls.serial() : 0;
    if (!inPluginCall()) {
        // The host's own code runs: it ends between its lines.
        g_waitedCall = 0;
        g_ticks = 0;
    } else if (serial != g_waitedCall) {
        // A call that began since the last tick (the one before returned):
        // waited for from now.
        g_waitedCall = serial;
        g_ticks = 0;
    } else {
        const int ticks = g_ticks + 1;
        g_ticks = ticks;
        if (ticks == kTicksToNote) noteTheWait();
        if (ticks >= kTicksToEnd) endNow();
    }
    errno = saved;
}

// The ticks' action is set with the others at start, never later: the
// guard around plugin calls takes an action that changed after the first
// call for the plugin's doing, and puts back the one it saw before.
void installWaitTicks()
{
    // SA_RESTART: a tick interrupts none of the host's own waits.
    struct sigaction tick = {};
    tick.sa_handler = onWaitTick;
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &tick, nullptr);
}

void startWaiting()
{
    g_ticks = 0;
    g_waitedCall = g_calls.serial && inPluginCall() ? g_calls.serial() : 0;
    setTicks(250000);
}
#endif

extern "C" void onStopSignal(int sig)
{
#ifdef _WIN32
    std::signal(sig, onStopSignal);  // the C library resets it to the default
#endif
    if (sig == SIGINT && g_atPrompt) {
        g_interrupted = 1;
        return;
    }
#ifdef _WIN32
    if (!g_stopSignal) g_stopSignal = sig;
#else
    // SIGPIPE comes of a write, the host's or a plugin's, and the write
    // fails: no call hangs on it.
    const bool hung = sig != SIGPIPE && inPluginCall();
    if (!g_stopSignal) {
        g_stopSignal = sig;
        if (g_stopWake[1] >= 0) {
            const int saved = errno;
            const char byte = 1;
            if (write(g_stopWake[1], &byte, 1) < 0) errno = saved;
            errno = saved;
        }
        // From now on until the end, whatever plugin code the host runs
        // on its way there (a plugin's onUnload) is waited for so.
        if (sig != SIGPIPE && g_calls.depth) {
            const int saved = errno;
            startWaiting();
            errno = saved;
        }
    } else if (hung) {
        endNow();
    }
#endif
}

} // namespace

void watchPluginCalls(const PluginCalls& calls) { g_calls = calls; }

void installStopSignals()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
#ifdef _WIN32
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
    if (pipe2(g_stopWake, O_CLOEXEC | O_NONBLOCK) != 0) g_stopWake[0] = g_stopWake[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read waiting for input returns
    // A closed standard output (a reader that went) ends the host as the
    // others do: the write fails with EPIPE and the host saves, then ends.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
    // A file-size limit makes the write fail with EFBIG, which is reported,
    // instead of killing the host.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    installWaitTicks();
#endif
}

bool stopRequested() { return g_stopSignal != 0; }

int stopWakeDescriptor()
{
#ifdef _WIN32
    return -1;
#else
    return g_stopWake[0];
#endif
}

int stopSignal() { return g_stopSignal; }

int stopStatus() { return g_stopSignal ? 128 + g_stopSignal : 0; }

bool hasBrokenPipeSignal()
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

void setAtPrompt(bool waiting) { g_atPrompt = waiting ? 1 : 0; }

bool takeInterrupt()
{
    if (!g_interrupted) return false;
    g_interrupted = 0;
    return true;
}

} // namespace ostrevin_host
