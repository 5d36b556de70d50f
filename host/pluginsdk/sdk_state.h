// The state of the pluginsdk library, in one context: the handles and their
// journal, the console's variables and commands and the callbacks on their
// changes, the event hooks, the Execute queue, the game clock and its
// timers, and the match. The host program drives it through this
// header; plugins reach it only through the wrapper classes.
//
// Everything here runs on the host's one thread.
#pragma once

#include "console_vars.h"
#include "events.h"
#include "journal.h"
#include "match.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CVarManagerWrapper;
class GameWrapper;

namespace ostrevin_host {

class ProcessState;

class OSTREVIN_SDK_API SdkState {
public:
    SdkState();
    ~SdkState();
    SdkState(const SdkState&) = delete;
    SdkState& operator=(const SdkState&) = delete;

    HandleTable handles;
    Journal journal;
    ConsoleVariables cvars;
    ConsoleCommands commands;
    ChangeCallbacks changeCallbacks;
    EventHooks hooks;
    ExecuteQueue queue;
    Timers timers;
    Match match;

    /// Where plugin log lines go (default: standard output, one line each).
    std::function<void(OwnerId, const std::string&)> logSink;
    /// Where the host's warnings about a plugin's calls go (default: stderr).
    std::function<void(OwnerId, const std::string&)> errorSink;
    /// Runs one console line for CVarManagerWrapper::executeCommand; the
    /// host's console installs it. Without it the line is split as the
    /// console splits one (language.h), and only the plugins' registered
    /// commands are understood.
    std::function<void(OwnerId, const std::string&)> commandRunner;
    /// Hears of each hook a plugin makes, with the event's name, before the
    /// hook is added; the host installs it to note a hook on an event the
    /// simulated game never fires by itself.
    std::function<void(OwnerId, const std::string&)> hookObserver;
    /// Runs after each write that changed the stored text of a variable
    /// with the save flag, whoever wrote it (the console, a plugin, the
    /// panel), before the variable's change callbacks; the host installs it
    /// to keep the new value on disk at once.
    std::function<void(const ConsoleVariable&)> savedValueChanged;

    /// A new owner (a plugin being loaded) with the name it is known by.
    OwnerId addOwner(const std::string& name);
    void removeOwner(OwnerId owner);
    std::string ownerName(OwnerId owner) const;

    /// The services of one plugin, owned by shared handles that the host
    /// hands to the plugin; `onRelease` runs when the last share of each is
    /// released, with the service's kind.
    std::shared_ptr<CVarManagerWrapper> makeConsoleService(OwnerId owner, std::function<void(HandleKind)> onRelease = {});
    std::shared_ptr<GameWrapper> makeGameService(OwnerId owner, std::function<void(HandleKind)> onRelease = {});
    /// The game service of an owner, while one lives.
    GameWrapper* gameService(OwnerId owner) const;

    /// How many calls into the owner's code are running now.
    int callDepth(OwnerId owner) const;
    /// True while any plugin's code runs (the host's code that it called
    /// included).
    bool inPluginCode() const { return pluginCalls_ > 0; }

    /// Fires an event: runs every hook on exactly that name, in the order
    /// they were made. Returns the number of hooks run.
    std::size_t fireEvent(const std::string& eventName);
    /// Runs the callables queued before it started, oldest first, as a
    /// game's tick does: those queued while it runs (a timer queueing itself
    /// again) wait for the next run. Returns how many ran.
    std::size_t runQueue();
    /// One step of the game clock: moves it on by `seconds` (none when not
    /// a positive number), runs the queue as runQueue does, then the timers
    /// whose due time the clock has reached (due time <= the clock after
    /// the move) and that were set before this pass over them began, by due
    /// time, then by order of setting. A timer set while they run, even
    /// for 0 seconds, waits for a later step; a step nested in one of them
    /// (a timer's executeCommand of `ui frame`) runs its own pass, and no
    /// timer runs twice.
    void stepClock(double seconds);
    /// The same step, to the time `time` (no move when it is not later than
    /// the clock): a caller that steps towards a target computes each
    /// step's time from its start, so that no rounding of the steps drifts.
    void stepClockTo(double time);
    /// The game clock's time, in seconds since the host started.
    double clockSeconds() const { return clock_; }
    /// Sets the game clock back to 0, as a host that just started, when no
    /// timer waits on it; false, changing nothing, when one does. For the
    /// validator, each of whose cycles loads the plugin into a game of its
    /// own.
    bool restartClock();
    /// A timer of `owner` that falls due `seconds` from now (ExecuteAfter):
    /// below 0 or not a number counts as 0, infinity as never.
    void addTimer(OwnerId owner, float seconds, std::function<void(GameWrapper*)> callback);

    /// After a write to the variable `id` (the console's, a plugin's, the
    /// panel's): when its stored text is no longer `oldText`, runs its
    /// change callbacks, in the order they were added, each with `oldText`
    /// and a handle to the variable that is released after the call. A
    /// write from inside the variable's own callbacks comes back here and
    /// runs none of them again.
    void variableWritten(std::uint64_t id, const std::string& oldText);

    /// Runs a registered command with its words (the name first).
    bool runCommand(const std::string& name, const std::vector<std::string>& words);

    /// A live handle as reports name it (handleText): its kind and number,
    /// and what it names where the host still has that without the journal
    /// (a variable's name, a service's plugin). "" for no live handle.
    std::string describeHandle(HandleId handle);
    /// What a handle to the variable `name` names: cvar "NAME".
    static std::string cvarText(const std::string& name);

    /// Drops everything a plugin registered or queued: commands, hooks,
    /// queued callables, timers and change callbacks. Variables stay, as
    /// they hold the player's settings.
    void dropOwner(OwnerId owner);

    /// Back to an empty host (tests start each case here).
    void reset();

    /// A journal entry for an operation (nothing when the journal is off).
    void note(HandleId handle, const char* op, const std::string& args = std::string());

    /// Marks the code of `owner` as running for its lifetime, and reports
    /// an exception that escapes a plugin instead of letting it cross into
    /// the host.
    class OSTREVIN_SDK_API CallScope {
    public:
        CallScope(SdkState& state, OwnerId owner);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        SdkState& state_;
        OwnerId owner_;
    };

    /// Runs `fn` as a call into `owner`'s code; an exception it throws is
    /// reported through errorSink and false returned. The outermost call (a
    /// plugin's call back into the host, and from there into a plugin, is
    /// part of it) guards the process: what the call changed of the global
    /// locale, the thread's locale, the working folder and the signal
    /// actions the host set is put back as it was when the call began,
    /// recorded (putBack) and told through noteSink, once per plugin and
    /// part, naming the plugin and the call ("Tinker's onLoad changed the
    /// working folder to "/tmp"; the host put it back").
    bool callPlugin(OwnerId owner, const char* what, const std::function<void()>& fn);

    /// Where the notes about what a plugin changed go (default: standard
    /// error, after "note: ").
    std::function<void(const std::string&)> noteSink;

    /// A part of the process that the guard around plugin calls keeps.
    enum class GuardedPart { GlobalLocale, ThreadLocale, WorkingFolder, SignalActions };
    /// What the guard put back after a plugin's call: the first time, for
    /// each plugin and part, the call that changed it and what it held then
    /// (the locale's name, the folder, the signals' names; "" for the
    /// thread's locale), and how many outermost calls changed it since.
    struct PutBack {
        std::string plugin;
        std::string call;
        GuardedPart part = GuardedPart::GlobalLocale;
        std::string found;
        std::size_t times = 0;
        /// The call that changed it last, and what it held then.
        std::string lastCall, lastFound;
    };
    /// The note on one change: "Tinker's onLoad changed the working folder
    /// to "/tmp"; the host put it back".
    static std::string putBackMessage(const std::string& plugin, const std::string& call, GuardedPart part,
                                      const std::string& found);
    /// Every record so far, in the order of their first change; reset()
    /// clears them. Read on the host's thread, between calls.
    const std::vector<PutBack>& putBack() const { return putBack_; }
    /// The part's name in the notes: "the locale", "the thread's locale",
    /// "the working folder", "the signal actions".
    static const char* partName(GuardedPart part);
    // The working folder and the signal actions are read at the first call
    // only: each call puts them back as they were. The host sets its own
    // before it loads a plugin, and changes them only on its way to its end
    // (a signal's default action, raised at once).

private:
    void keepProcess(OwnerId owner, const char* what);
    void recordPutBack(const std::string& plugin, const char* what, GuardedPart part, const std::string& found);
    void runTimers();
    double clock_ = 0.0;             // the game clock; only stepClockTo moves it
    std::set<std::uint64_t> changing_;  // the variables whose change callbacks run now
    int pluginCalls_ = 0;            // calls into plugins running, one inside another
    std::unique_ptr<ProcessState> process_;  // the process when the outermost of them began
    std::vector<PutBack> putBack_;
    bool takeAll_ = true;  // the folder and signal actions are yet to be read

    struct Owner {
        std::string name;
        int depth = 0;
        GameWrapper* game = nullptr;
    };
    std::map<OwnerId, Owner> owners_;
    OwnerId nextOwner_ = 1;
};

/// The one state of this library.
OSTREVIN_SDK_API SdkState& sdk();

/// What an exception that plugin code threw says: its what(), or "" when
/// that is null or empty (a plugin's own exception class may give either),
/// so that a report never reads through a null pointer.
OSTREVIN_SDK_API std::string thrownMessage(const std::exception& e);

} // namespace ostrevin_host
