// What the whole process shares and any code in it may change: the global
// locale, the calling thread's locale, the working folder and the actions of
// the signals the host handles. The host takes them before it calls into a
// plugin and puts back, after the call, whatever the plugin changed, so that
// one plugin's setlocale, uselocale, chdir or signal() cannot change how the
// host reads numbers, where its relative paths go or how it ends.
//
// Compiled into the pluginsdk library itself (which must not link the
// static platform library: its globals would be doubled), so only
// SdkState uses it.
#pragma once

#include <memory>
#include <string>

namespace ostrevin_host {

/// What put() found changed since take(), each part as the plugin left it.
struct ProcessChanges {
    bool globalLocale = false;
    std::string locale;      ///< the global locale's name as setlocale(LC_ALL) gives it
    bool threadLocale = false;
    bool workingFolder = false;
    std::string folder;      ///< the working folder the call left (UTF-8)
    bool signalActions = false;
    std::string signals;     ///< the signals whose action changed: "SIGTERM, SIGINT"
    bool any() const { return globalLocale || threadLocale || workingFolder || signalActions; }
    /// Adds a signal (or the like) whose action changed to `signals`.
    void addSignal(const char* name)
    {
        signalActions = true;
        if (!signals.empty()) signals += ", ";
        signals += name;
    }
};

/// A signal the guard keeps, by its number and its name.
struct NamedSignal {
    int number;
    const char* name;
};

/// The global locale's name as setlocale(LC_ALL) gives it, into `name`.
void readGlobalLocale(std::string* name);
/// Sets the global locale back to `saved` when it is another now, and says
/// so in `changes`. Both sides of the platform share these two.
void putBackGlobalLocale(const std::string& saved, ProcessChanges* changes);

/// One saved state of the process. Used from one thread only (the one that
/// calls into plugins). The locales are read at every take(), which costs
/// no system call; the working folder and the signal actions, a dozen
/// system calls, only when asked: put() leaves them as saved, so that
/// they stay the host's until the host itself changes them.
class ProcessState {
public:
    ProcessState();
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    /// Saves the process's locales as they are now, and with `all` its
    /// working folder and signal actions too (the first time: each put()
    /// leaves them as saved).
    void take(bool all);
    /// Puts back each part that is no longer as saved, and says in
    /// `changes` (reset first) which parts those were and what they held.
    void put(ProcessChanges* changes);

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace ostrevin_host
