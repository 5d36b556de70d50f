#include "process_state.h"

#include "utf16.h"

#include <clocale>
#include <csignal>
#include <locale.h>

#include <windows.h>

namespace ostrevin_host {

namespace {

// The signals of the C library that the host handles: the ones that end it
// and the crash signals.
constexpr NamedSignal kSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGSEGV, "SIGSEGV"},
    {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

using SignalHandler = void (*)(int);

// The C library has no call that only reads a handler: it is swapped for
// "ignore" and back at once (a Ctrl-C in between is lost, never fatal).
SignalHandler readHandler(int sig)
{
    SignalHandler handler = std::signal(sig, SIG_IGN);
    if (handler != SIG_ERR) std::signal(sig, handler);
    return handler;
}

LPTOP_LEVEL_EXCEPTION_FILTER readFilter()
{
    LPTOP_LEVEL_EXCEPTION_FILTER filter = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(filter);
    return filter;
}

std::wstring readFolder()
{
    DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    n = ::GetCurrentDirectoryW(n, &folder[0]);
    folder.resize(n);
    return folder;
}

} // namespace

struct ProcessState::Saved {
    std::string locale;
    int threadMode = 0;
    std::wstring folder;
    SignalHandler handlers[kSignalCount] = {};
    LPTOP_LEVEL_EXCEPTION_FILTER filter = nullptr;
};

ProcessState::ProcessState() : saved_(new Saved) {}
ProcessState::~ProcessState() = default;

void ProcessState::take(bool all)
{
    Saved& s = *saved_;
    s.threadMode = ::_configthreadlocale(0);
    readGlobalLocale(&s.locale);
    if (!all) return;
    s.folder = readFolder();
    for (std::size_t i = 0; i < kSignalCount; ++i) s.handlers[i] = readHandler(kSignals[i].number);
    s.filter = readFilter();
}

void ProcessState::put(ProcessChanges* changes)
{
    Saved& s = *saved_;
    *changes = ProcessChanges();
    // A thread locale of its own (per-thread mode, then setlocale): the
    // thread takes the host's locale again, then the host's mode.
    if (::_configthreadlocale(0) != s.threadMode) {
        std::setlocale(LC_ALL, s.locale.c_str());
        ::_configthreadlocale(s.threadMode);
        changes->threadLocale = true;
    }
    putBackGlobalLocale(s.locale, changes);
    const std::wstring folder = readFolder();
    if (folder != s.folder && !s.folder.empty()) {
        changes->workingFolder = true;
        changes->folder = narrow(folder);
        ::SetCurrentDirectoryW(s.folder.c_str());
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (readHandler(kSignals[i].number) == s.handlers[i]) continue;
        std::signal(kSignals[i].number, s.handlers[i]);
        changes->addSignal(kSignals[i].name);
    }
    if (readFilter() != s.filter) {
        ::SetUnhandledExceptionFilter(s.filter);
        changes->addSignal("the unhandled exception filter");
    }
}

} // namespace ostrevin_host
