#include "process_state.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

namespace ostrevin_host {

namespace {

// The signals whose actions the host sets: the ones that end it, the one
// it ignores (a file-size limit) and the crash signals.
constexpr NamedSignal kSignals[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"},
    {SIGXFSZ, "SIGXFSZ"}, {SIGALRM, "SIGALRM"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

void readAction(int sig, struct sigaction* action)
{
    std::memset(action, 0, sizeof *action);
    sigaction(sig, nullptr, action);
}

// Field by field: the C library may leave bytes of the mask beyond the
// kernel's as they were, and adds a flag of its own (SA_RESTORER) to every
// action it sets.
bool sameAction(const struct sigaction& a, const struct sigaction& b)
{
    int ignored = 0;
#ifdef SA_RESTORER
    ignored = SA_RESTORER;
#endif
    if (a.sa_handler != b.sa_handler) return false;
    // The flags and mask of "default" or "ignore" change nothing.
    if (a.sa_handler == SIG_DFL || a.sa_handler == SIG_IGN) return true;
    if ((a.sa_flags & ~ignored) != (b.sa_flags & ~ignored)) return false;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&a.sa_mask, sig) != sigismember(&b.sa_mask, sig)) return false;
    return true;
}

// The working folder, in `out` (kept between calls, so that it is rarely
// allocated); "" when it cannot be read (it was removed).
void readFolder(std::vector<char>* out)
{
    if (out->size() < 256) out->resize(256);
    while (!::getcwd(out->data(), out->size())) {
        if (errno != ERANGE) {
            (*out)[0] = '\0';
            return;
        }
        out->resize(out->size() * 2);
    }
}

} // namespace

struct ProcessState::Saved {
    std::string locale;
    locale_t threadLocale = LC_GLOBAL_LOCALE;
    std::vector<char> folder;
    std::vector<char> folderNow;
    struct sigaction actions[kSignalCount];
};

ProcessState::ProcessState() : saved_(new Saved) {}
ProcessState::~ProcessState() = default;

void ProcessState::take(bool all)
{
    Saved& s = *saved_;
    s.threadLocale = ::uselocale(static_cast<locale_t>(0));
    readGlobalLocale(&s.locale);
    if (!all) return;
    readFolder(&s.folder);
    for (std::size_t i = 0; i < kSignalCount; ++i) readAction(kSignals[i].number, &s.actions[i]);
}

void ProcessState::put(ProcessChanges* changes)
{
    Saved& s = *saved_;
    *changes = ProcessChanges();
    // The thread's locale first: setlocale's name is the global one's
    // whatever the thread uses, but the host reads numbers by the thread's.
    if (::uselocale(static_cast<locale_t>(0)) != s.threadLocale) {
        ::uselocale(s.threadLocale);
        changes->threadLocale = true;
    }
    putBackGlobalLocale(s.locale, changes);
    readFolder(&s.folderNow);
    if (std::strcmp(s.folder.data(), s.folderNow.data()) != 0 && s.folder[0] != '\0') {
        changes->workingFolder = true;
        changes->folder = s.folderNow.data();
        (void)::chdir(s.folder.data());
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction now;
        readAction(kSignals[i].number, &now);
        if (sameAction(now, s.actions[i])) continue;
        sigaction(kSignals[i].number, &s.actions[i], nullptr);
        changes->addSignal(kSignals[i].name);
    }
}

} // namespace ostrevin_host
