#include "sdk_state.h"

#include "language.h"
#include "numbers.h"
#include "process_state.h"
#include "running_call.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <ostrevin/cvar.h>
#include <ostrevin/game.h>

#include <exception>

namespace ostrevin_host {

SdkState::SdkState() : process_(new ProcessState) {}
SdkState::~SdkState() = default;

SdkState& sdk()
{
    static SdkState state;
    return state;
}

std::string thrownMessage(const std::exception& e)
{
    const char* text = e.what();
    return text ? std::string(text) : std::string();
}

OwnerId SdkState::addOwner(const std::string& name)
{
    OwnerId id = nextOwner_++;
    owners_[id].name = name;
    return id;
}

void SdkState::removeOwner(OwnerId owner)
{
    owners_.erase(owner);
}

std::string SdkState::ownerName(OwnerId owner) const
{
    auto it = owners_.find(owner);
    return it == owners_.end() ? std::string("host") : it->second.name;
}

std::shared_ptr<CVarManagerWrapper> SdkState::makeConsoleService(OwnerId owner, std::function<void(HandleKind)> onRelease)
{
    HandleId h = handles.acquire(HandleKind::CVarManager, owner, owner, "console service of " + ownerName(owner));
    return std::shared_ptr<CVarManagerWrapper>(new CVarManagerWrapper(h), [onRelease](CVarManagerWrapper* p) {
        delete p;
        if (onRelease) onRelease(HandleKind::CVarManager);
    });
}

std::shared_ptr<GameWrapper> SdkState::makeGameService(OwnerId owner, std::function<void(HandleKind)> onRelease)
{
    HandleId h = handles.acquire(HandleKind::Game, owner, owner, "game service of " + ownerName(owner));
    GameWrapper* game = new GameWrapper(h);
    owners_[owner].game = game;
    return std::shared_ptr<GameWrapper>(game, [this, owner, onRelease](GameWrapper* p) {
        auto it = owners_.find(owner);
        if (it != owners_.end() && it->second.game == p) it->second.game = nullptr;
        delete p;
        if (onRelease) onRelease(HandleKind::Game);
    });
}

GameWrapper* SdkState::gameService(OwnerId owner) const
{
    auto it = owners_.find(owner);
    return it == owners_.end() ? nullptr : it->second.game;
}

int SdkState::callDepth(OwnerId owner) const
{
    auto it = owners_.find(owner);
    return it == owners_.end() ? 0 : it->second.depth;
}

SdkState::CallScope::CallScope(SdkState& state, OwnerId owner) : state_(state), owner_(owner)
{
    auto it = state_.owners_.find(owner_);
    if (it != state_.owners_.end()) ++it->second.depth;
}

SdkState::CallScope::~CallScope()
{
    auto it = state_.owners_.find(owner_);
    if (it != state_.owners_.end()) --it->second.depth;
}

const char* SdkState::partName(GuardedPart part)
{
    switch (part) {
    case GuardedPart::GlobalLocale: return "the locale";
    case GuardedPart::ThreadLocale: return "the thread's locale";
    case GuardedPart::WorkingFolder: return "the working folder";
    case GuardedPart::SignalActions: return "the signal actions";
    }
    return "the process";
}

// One record for each plugin and part; the first change is told of.
std::string SdkState::putBackMessage(const std::string& plugin, const std::string& call, GuardedPart part,
                                     const std::string& found)
{
    std::string message = plugin + "'s " + call + " changed " + partName(part);
    if (part == GuardedPart::SignalActions) message += " (" + found + ")";
    else if (part != GuardedPart::ThreadLocale) message += " to " + quoteText(found);
    return message + "; the host put it back";
}

void SdkState::recordPutBack(const std::string& plugin, const char* what, GuardedPart part, const std::string& found)
{
    for (PutBack& r : putBack_) {
        if (r.plugin == plugin && r.part == part) {
            ++r.times;
            r.lastCall = what;
            r.lastFound = found;
            return;
        }
    }
    putBack_.push_back(PutBack{plugin, what, part, found, 1, what, found});
    const std::string message = putBackMessage(plugin, what, part, found);
    if (noteSink) {
        noteSink(message);
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "note: %s\n", message.c_str());
        std::fflush(stderr);
    }
}

// After the outermost call into a plugin: the process is the host's again,
// as it was when the host called in. The locales decide how numbers are
// read and written (Dear ImGui's and the C library's included), the folder
// where relative paths go, the signal actions how the host ends.
void SdkState::keepProcess(OwnerId owner, const char* what)
{
    ProcessChanges found;
    process_->put(&found);
    if (!found.any()) return;
    const std::string plugin = ownerName(owner);
    if (found.globalLocale) recordPutBack(plugin, what, GuardedPart::GlobalLocale, found.locale);
    if (found.threadLocale) recordPutBack(plugin, what, GuardedPart::ThreadLocale, std::string());
    if (found.workingFolder) recordPutBack(plugin, what, GuardedPart::WorkingFolder, found.folder);
    if (found.signalActions) recordPutBack(plugin, what, GuardedPart::SignalActions, found.signals);
}

namespace {

// The frames of the calls that ended lie below this one, where the call
// about to begin will lie: what a plugin kept a reference to there (a
// command's words, captured by reference in a callable that runs later)
// still reads as it was, unless some other code happened to overwrite it.
// Overwriting it before each call makes such a reference fault at its
// first use, as a rule rather than by chance: each 8 bytes become another
// address that no process can map (non-canonical on x86-64), so that a
// dangling vector has elements, and each of them points nowhere.
void keepArray(std::uint64_t*) {}
// Called through pointers the compiler cannot see through: the array must
// be written, and in a frame of its own below the caller's (inlined, it
// would lie in the caller's frame, above what it is to overwrite).
void (*volatile const keepDead)(std::uint64_t*) = keepArray;
void overwriteBelow()
{
    std::uint64_t dead[64 * 1024 / sizeof(std::uint64_t)];
    for (std::size_t i = 0; i < sizeof dead / sizeof dead[0]; ++i)
        dead[i] = 0xa5a5a5a5a5a50000ull + (static_cast<std::uint64_t>(i) << 8);
    keepDead(dead);
}
void (*volatile const scrubDeadFrames)() = overwriteBelow;

} // namespace

bool SdkState::callPlugin(OwnerId owner, const char* what, const std::function<void()>& fn)
{
    CallScope scope(*this, owner);
    const RunningCallMark mark(ownerName(owner), what);
    // The process as the host has it is the one of the outermost call; a
    // call that the plugin makes back into the host, and from there into a
    // plugin, keeps it.
    const bool outermost = pluginCalls_++ == 0;
    if (outermost) {
        // The folder and the signal actions are as the last call left them:
        // the host's.
        process_->take(takeAll_);
        takeAll_ = false;
        scrubDeadFrames();
    }
    bool ok = false;
    try {
        fn();
        ok = true;
    } catch (const std::exception& e) {
        const std::string message = thrownMessage(e);
        if (errorSink)
            errorSink(owner, std::string(what) + (message.empty() ? " threw an exception without a message"
                                                                  : " threw: " + message));
    } catch (...) {
        if (errorSink) errorSink(owner, std::string(what) + " threw an exception");
    }
    if (outermost) keepProcess(owner, what);
    --pluginCalls_;
    return ok;
}

std::size_t SdkState::fireEvent(const std::string& eventName)
{
    std::size_t ran = 0;
    // A hook that an earlier hook's code dropped (its plugin unloaded) is
    // not run: every hook is looked up again just before it runs.
    for (std::uint64_t id : hooks.hooksOn(eventName)) {
        EventHook* hook = hooks.find(id);
        if (!hook) continue;
        std::function<void(std::string)> callback = hook->callback;  // the hook may go while it runs
        OwnerId owner = hook->owner;
        callPlugin(owner, ("hook on \"" + eventName + "\"").c_str(), [&] { callback(eventName); });
        ++ran;
    }
    return ran;
}

std::size_t SdkState::runQueue()
{
    std::size_t ran = 0;
    const std::uint64_t mark = queue.mark();
    QueuedCall call;
    while (queue.popOlderThan(mark, call)) {
        GameWrapper* game = gameService(call.owner);
        if (!game) continue;  // the plugin's game service is gone; so is the plugin
        callPlugin(call.owner, "queued callable", [&] { call.callback(game); });
        ++ran;
    }
    return ran;
}

void SdkState::stepClock(double seconds)
{
    stepClockTo(seconds > 0.0 ? clock_ + seconds : clock_);
}

void SdkState::stepClockTo(double time)
{
    if (time > clock_) clock_ = time;
    runQueue();
    runTimers();
}

void SdkState::runTimers()
{
    // The pass takes the timers set before it began: one that a timer sets,
    // even for 0 seconds, waits for a later step. Each is looked up again
    // just before it runs, as one may have gone meanwhile.
    const std::uint64_t mark = timers.mark();
    for (const Timers::Key& key : timers.dueAt(clock_, mark)) {
        Timer timer;
        if (!timers.take(key, timer)) continue;
        GameWrapper* game = gameService(timer.owner);
        if (!game) continue;  // the plugin's game service is gone; so is the plugin
        callPlugin(timer.owner, "timer callable", [&] { timer.callback(game); });
    }
}

bool SdkState::restartClock()
{
    if (timers.size()) return false;
    clock_ = 0.0;
    return true;
}

void SdkState::addTimer(OwnerId owner, float seconds, std::function<void(GameWrapper*)> callback)
{
    Timer timer;
    timer.owner = owner;
    // A float's seconds as the decimal it writes: 0.1f falls due at `wait 0.1`.
    timer.due = clock_ + (seconds > 0.0f ? decimalValue(seconds) : 0.0);
    timer.callback = std::move(callback);
    timers.add(std::move(timer));
}

void SdkState::variableWritten(std::uint64_t id, const std::string& oldText)
{
    ConsoleVariable* var = cvars.byId(id);
    if (!var || var->value == oldText) return;
    // Kept on disk before anything else runs, even a write from inside the
    // variable's own callbacks.
    if (var->save && savedValueChanged) savedValueChanged(*var);
    if (changing_.count(id)) return;
    changing_.insert(id);
    struct Done {
        std::set<std::uint64_t>& changing;
        std::uint64_t id;
        ~Done() { changing.erase(id); }
    } done{changing_, id};
    const std::string name = var->name;
    const std::string what = "change callback of \"" + name + "\"";
    // A callback dropped meanwhile (its plugin unloaded), or a variable
    // removed, runs nothing more.
    for (std::uint64_t callbackId : changeCallbacks.idsOn(id)) {
        const ChangeCallback* c = changeCallbacks.find(callbackId);
        if (!c || !cvars.byId(id)) continue;
        std::function<void(std::string, CVarWrapper)> callback = c->callback;  // it may go while it runs
        const OwnerId owner = c->owner;
        // The handle is the host's to release: it goes with the call.
        const HandleId handle =
            handles.acquire(HandleKind::CVar, id, owner, journal.active() ? cvarText(name) : std::string());
        callPlugin(owner, what.c_str(), [&] { callback(oldText, CVarWrapper(handle)); });
    }
}

bool SdkState::runCommand(const std::string& name, const std::vector<std::string>& words)
{
    ConsoleCommand* command = commands.find(name);
    if (!command) return false;
    std::function<void(std::vector<std::string>)> callback = command->callback;
    OwnerId owner = command->owner;
    callPlugin(owner, ("command \"" + name + "\"").c_str(), [&] { callback(words); });
    return true;
}

std::string SdkState::cvarText(const std::string& name)
{
    return "cvar " + quoteText(name);
}

std::string SdkState::describeHandle(HandleId handle)
{
    const HandleEntry* entry = handles.find(handle);
    if (!entry) return std::string();
    std::string what;
    if (entry->kind == HandleKind::CVar) {
        const ConsoleVariable* var = cvars.byId(entry->target);
        if (var) what = cvarText(var->name);
    } else if (entry->kind == HandleKind::CVarManager) {
        what = "console service of " + ownerName(entry->owner);
    } else if (entry->kind == HandleKind::Game) {
        what = "game service of " + ownerName(entry->owner);
    }
    return handleText(entry->kind, handle, what);
}

void SdkState::dropOwner(OwnerId owner)
{
    commands.dropOwner(owner);
    hooks.dropOwner(owner);
    queue.dropOwner(owner);
    timers.dropOwner(owner);
    changeCallbacks.dropOwner(owner);
}

void SdkState::reset()
{
    queue.clear();
    timers.clear();
    changeCallbacks.clear();
    changing_.clear();
    hooks.clear();
    commands.clear();
    cvars.clear();
    match.end();
    journal.clear();
    journal.setRecording(false);
    journal.observer = nullptr;
    handles.clear();
    owners_.clear();
    clock_ = 0.0;
    logSink = nullptr;
    errorSink = nullptr;
    noteSink = nullptr;
    putBack_.clear();
    takeAll_ = true;
    commandRunner = nullptr;
    hookObserver = nullptr;
    savedValueChanged = nullptr;
}

void SdkState::note(HandleId handle, const char* op, const std::string& args)
{
    if (!journal.active()) return;
    const HandleEntry* entry = handles.find(handle);
    JournalEntry e;
    e.owner = entry ? entry->owner : 0;
    e.op = op;
    e.kind = entry ? entry->kind : HandleKind::Actor;
    e.handle = handle;
    e.args = args;
    journal.add(std::move(e));
}

} // namespace ostrevin_host
