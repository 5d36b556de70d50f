#include "signals.h"

#include <csignal>
#include <initializer_list>
#ifndef _WIN32
#include <signal.h>
#endif

namespace ostrevin_host {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
volatile std::sig_atomic_t g_atPrompt = 0;
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onStopSignal(int sig)
{
    if (sig == SIGINT && g_atPrompt) g_interrupted = 1;
    else if (!g_stopSignal) g_stopSignal = sig;
#ifdef _WIN32
    std::signal(sig, onStopSignal);  // the C library resets it to the default
#endif
}

} // namespace

void installStopSignals()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
#ifdef _WIN32
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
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
#endif
}

bool stopRequested() { return g_stopSignal != 0; }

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
