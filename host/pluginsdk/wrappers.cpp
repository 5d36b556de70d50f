// The wrapper classes of the SDK, on the state of this library.
#include "sdk_state.h"

#include "numbers.h"
#include "language.h"

#include <ostrevin/cvar.h>
#include <ostrevin/game.h>
#include <ostrevin/plugin.h>

#include <cstdio>
#include <utility>

using namespace ostrevin_host;

// Journal texts are made only while the journal records or is observed:
// with it off, an SDK call formats nothing and allocates no text for it.
#define OSTREVIN_NOTE(handle, op, args)                                    \
    do {                                                                   \
        if (sdk().journal.active()) sdk().note((handle), (op), (args));    \
    } while (0)
// The argument expression (a cvarText call, a concatenation) sits only in the true branch, so with
// the journal off it is never evaluated and the handle gets an empty description.
#define OSTREVIN_WHAT(text) (sdk().journal.active() ? std::string(text) : std::string())

namespace {


const char* boolText(bool b) { return b ? "true" : "false"; }

// Null when the table holds no entry for `h`; every helper below starts here and treats null as a
// handle that names nothing.
const HandleEntry* entryOf(HandleId h) { return sdk().handles.find(h); }

// 0 stands for no owner: owner numbers are handed out from 1.
OwnerId ownerOf(HandleId h)
{
    const HandleEntry* e = entryOf(h);
    return e ? e->owner : 0;
}

// The console variable a handle names, if it still exists.
ConsoleVariable* cvarOf(HandleId h)
{
    const HandleEntry* e = entryOf(h);
    return e ? sdk().cvars.byId(e->target) : nullptr;
}

// The record a handle names: a player record, or the record of a car.
PlayerRecord* recordOf(HandleId h)
{
    // A target of 0 is a handle made for something that did not exist (a missing record, no car),
    // so it never matches. Car and rigid-body handles hold a car's id. An Actor handle may hold
    // either kind of id, so the car lookup is tried first and the record lookup second.
    const HandleEntry* e = entryOf(h);
    if (!e || e->target == 0) return nullptr;
    Match& m = sdk().match;
    switch (e->kind) {
    case HandleKind::Pri: return m.findById(e->target);
    case HandleKind::Car:
    case HandleKind::RBActor:
    case HandleKind::Actor: {
        PlayerRecord* r = m.findByCar(e->target);
        return r ? r : (e->kind == HandleKind::Actor ? m.findById(e->target) : nullptr);
    }
    default: return nullptr;
    }
}

// The car is looked up by the handle's target as a car id, whatever the handle's kind.
Car* carOf(HandleId h)
{
    const HandleEntry* e = entryOf(h);
    if (!e || e->target == 0) return nullptr;
    PlayerRecord* r = sdk().match.findByCar(e->target);
    return r ? &*r->car : nullptr;
}

// An event handle stays live only while a match runs and that match's event id is still the one
// the handle holds. Once the match ends or a new event takes another id, every older handle to it
// reads as dead.
bool eventAlive(std::uint64_t id)
{
    const Match& m = sdk().match;
    return id != 0 && m.mode() != MatchMode::None && m.eventId() == id;
}

// The test behind ActorWrapper's operator bool, made per kind. An Actor handle counts as live if
// its target is a current car, record or game event.
bool actorAlive(HandleId h)
{
    const HandleEntry* e = entryOf(h);
    if (!e || e->target == 0) return false;
    Match& m = sdk().match;
    switch (e->kind) {
    case HandleKind::Pri: return m.findById(e->target) != nullptr;
    case HandleKind::Car:
    case HandleKind::RBActor: return m.findByCar(e->target) != nullptr;
    case HandleKind::Actor: return m.findByCar(e->target) || m.findById(e->target) || eventAlive(e->target);
    case HandleKind::GameEvent:
    case HandleKind::Server: return eventAlive(e->target);
    default: return false;
    }
}

// 0 is the empty handle. Copying or releasing it leaves the table untouched, so empty wrappers
// cost nothing.
HandleId copyHandle(HandleId h) { return h ? sdk().handles.copy(h) : 0; }
void releaseHandle(HandleId h) { if (h) sdk().handles.release(h); }

// Copy and move of every handle class are the same four steps.
template <typename W> void assignCopy(HandleId& mine, const W& other)
{
    // When both already hold the same handle, the share is kept as it is. Otherwise the new share
    // is taken before the old one is released, so a failed copy leaves `mine` as it was.
    if (mine == other.handle()) return;
    HandleId fresh = copyHandle(other.handle());
    releaseHandle(mine);
    mine = fresh;
}

void assignMove(HandleId& mine, HandleId& theirs)
{
    // Self-move guard: without it the handle would be released and then zeroed, losing the share.
    if (&mine == &theirs) return;
    releaseHandle(mine);
    mine = theirs;
    theirs = 0;
}

} // namespace

// `Name` is the class name as its constructors are spelled (ArrayWrapper for
// ArrayWrapper<PriWrapper>).
#define OSTREVIN_HANDLE_MEMBERS2(Class, Name)                                                \
    Class::Name(const Class& other) : handle_(copyHandle(other.handle_)) {}                  \
    Class::Name(Class&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }      \
    Class& Class::operator=(const Class& other) { assignCopy(handle_, other); return *this; } \
    Class& Class::operator=(Class&& other) noexcept { assignMove(handle_, other.handle_); return *this; } \
    Class::~Name() { releaseHandle(handle_); }
// Gives every wrapper shared-share semantics. A copy takes another share of the handle, a move
// passes the share on and leaves the source at 0, and destruction releases one share.
#define OSTREVIN_HANDLE_MEMBERS(Class) OSTREVIN_HANDLE_MEMBERS2(Class, Class)

// ---------------------------------------------------------------- console

CVarManagerWrapper::CVarManagerWrapper(HandleId handle) : handle_(handle) {}
OSTREVIN_HANDLE_MEMBERS(CVarManagerWrapper)

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue, std::string description,
                                             bool searchable, bool hasMin, float min, bool hasMax, float max,
                                             bool saveToCfg)
{
    // Each call acquires a fresh handle to the stored variable, owned by the plugin that holds
    // this console service. The journal note lists every argument in call order, with floats fixed
    // to six places.
    SdkState& s = sdk();
    OwnerId owner = ownerOf(handle_);
    OSTREVIN_NOTE(handle_, "registerCvar",
           quoteText(name) + ", " + quoteText(defaultValue) + ", " + quoteText(description) + ", " + boolText(searchable) +
               ", " + boolText(hasMin) + ", " + formatFixed6(min) + ", " + boolText(hasMax) + ", " +
               formatFixed6(max) + ", " + boolText(saveToCfg));
    ConsoleVariable definition;
    definition.name = name;
    definition.defaultText = defaultValue;
    definition.description = description;
    definition.searchable = searchable;
    definition.hasMin = hasMin;
    definition.min = min;
    definition.hasMax = hasMax;
    definition.max = max;
    definition.save = saveToCfg;
    definition.owner = owner;
    ConsoleVariable& var = s.cvars.add(definition);
    return CVarWrapper(s.handles.acquire(HandleKind::CVar, var.id, owner, OSTREVIN_WHAT(SdkState::cvarText(name))));
}

void CVarManagerWrapper::registerNotifier(std::string name, std::function<void(std::vector<std::string>)> callback,
                                          std::string description, unsigned char permissions)
{
    SdkState& s = sdk();
    OwnerId owner = ownerOf(handle_);
    OSTREVIN_NOTE(handle_, "registerNotifier",
           quoteText(name) + ", <callable>, " + quoteText(description) + ", " + std::to_string(permissions));
    ConsoleCommand command;
    command.name = name;
    command.description = description;
    command.owner = owner;
    command.callback = std::move(callback);
    // add refuses a name already held by another plugin; that is reported and the callback is
    // dropped.
    if (!s.commands.add(std::move(command)) && s.errorSink)
        s.errorSink(owner, "command \"" + name + "\" belongs to another plugin; not registered");
}

// A missing variable still yields a handle, with target 0. Its operator bool is false, its getters
// return empty or zero, and its writes and added callbacks are ignored.
CVarWrapper CVarManagerWrapper::getCvar(std::string name)
{
    SdkState& s = sdk();
    OSTREVIN_NOTE(handle_, "getCvar", quoteText(name));
    ConsoleVariable* var = s.cvars.find(name);
    return CVarWrapper(s.handles.acquire(HandleKind::CVar, var ? var->id : 0, ownerOf(handle_),
                                         OSTREVIN_WHAT(var ? SdkState::cvarText(name) : "no " + SdkState::cvarText(name))));
}

void CVarManagerWrapper::executeCommand(std::string command, bool log)
{
    SdkState& s = sdk();
    OwnerId owner = ownerOf(handle_);
    OSTREVIN_NOTE(handle_, "executeCommand", quoteText(command) + ", " + boolText(log));
    // A command that executes itself would never end.
    static int depth = 0;
    if (depth >= 32) {
        if (s.errorSink) s.errorSink(owner, "executeCommand nested too deep; \"" + command + "\" not run");
        return;
    }
    ++depth;
    // The destructor lowers the counter on every way out, early returns and exceptions included.
    struct Leave { ~Leave() { --depth; } } leave;
    if (s.commandRunner) {
        s.commandRunner(owner, command);
        return;
    }
    // Without a console the line reads as the console would read it, and
    // only the plugins' registered commands are understood.
    Commands commands;
    std::string why;
    // A comment line is accepted and does nothing, with no error report.
    if (isComment(command)) return;
    if (!splitLine(command, &commands, &why)) {
        if (s.errorSink) s.errorSink(owner, "executeCommand: " + why + "; \"" + command + "\" not run");
        return;
    }
    // Each split command is run by its first word, in the order the line gave them.
    for (const std::vector<std::string>& words : commands) s.runCommand(words[0], words);
}

void CVarManagerWrapper::log(std::string text)
{
    SdkState& s = sdk();
    OSTREVIN_NOTE(handle_, "log", quoteText(text));
    // With no sink installed, each line goes to stdout with its newline and is flushed at once.
    if (s.logSink) {
        s.logSink(ownerOf(handle_), text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

CVarWrapper::CVarWrapper(HandleId handle) : handle_(handle) {}
OSTREVIN_HANDLE_MEMBERS(CVarWrapper)

CVarWrapper::operator bool() const
{
    // Calls note directly rather than through OSTREVIN_NOTE: there are no arguments to format, and
    // note itself records nothing while the journal is off.
    sdk().note(handle_, "operator bool");
    return cvarOf(handle_) != nullptr;
}

std::string CVarWrapper::getCVarName()
{
    sdk().note(handle_, "getCVarName");
    ConsoleVariable* v = cvarOf(handle_);
    return v ? v->name : std::string();
}

std::string CVarWrapper::getDescription()
{
    sdk().note(handle_, "getDescription");
    ConsoleVariable* v = cvarOf(handle_);
    return v ? v->description : std::string();
}

std::string CVarWrapper::getDefaultValue()
{
    sdk().note(handle_, "getDefaultValue");
    ConsoleVariable* v = cvarOf(handle_);
    return v ? v->defaultText : std::string();
}

std::string CVarWrapper::getStringValue()
{
    sdk().note(handle_, "getStringValue");
    ConsoleVariable* v = cvarOf(handle_);
    return v ? v->value : std::string();
}

float CVarWrapper::getFloatValue()
{
    sdk().note(handle_, "getFloatValue");
    ConsoleVariable* v = cvarOf(handle_);
    return v ? v->floatValue() : 0.0f;
}

// NaN (the only value with f != f) gives 0. Values at or beyond the int range are clamped, because
// converting them to int would be undefined. 2147483647.0f rounds to 2^31 as a float, so the first
// bound catches exactly the first value that cannot fit. Everything else truncates toward zero:
// 2.9 gives 2 and -2.9 gives -2.
static int truncatedInt(float f)
{
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(f);
}

int CVarWrapper::getIntValue()
{
    sdk().note(handle_, "getIntValue");
    ConsoleVariable* v = cvarOf(handle_);
    return v ? truncatedInt(v->floatValue()) : 0;
}

bool CVarWrapper::getBoolValue()
{
    sdk().note(handle_, "getBoolValue");
    ConsoleVariable* v = cvarOf(handle_);
    // Truncated first, so "0.5" reads false while "-1" and "1.7" read true.
    return v ? truncatedInt(v->floatValue()) != 0 : false;
}

namespace {

// A plugin's write of a variable, then the variable's change callbacks when
// the write changed its text.
template <typename Write> void writeVariable(HandleId handle, Write write)
{
    // The id and a copy of the old text are taken before the write, since the write replaces
    // v->value. A handle that names no variable writes nothing and runs no callbacks.
    ConsoleVariable* v = cvarOf(handle);
    if (!v) return;
    const std::uint64_t id = v->id;
    const std::string before = v->value;
    write(*v);
    sdk().variableWritten(id, before);
}

} // namespace

void CVarWrapper::setValue(int value)
{
    OSTREVIN_NOTE(handle_, "setValue", std::to_string(value));
    writeVariable(handle_, [value](ConsoleVariable& v) { ConsoleVariables::writeInt(v, value); });
}

void CVarWrapper::setValue(float value)
{
    OSTREVIN_NOTE(handle_, "setValue", formatFixed6(value));
    writeVariable(handle_, [value](ConsoleVariable& v) { ConsoleVariables::writeFloat(v, value); });
}

void CVarWrapper::setValue(std::string value)
{
    OSTREVIN_NOTE(handle_, "setValue", quoteText(value));
    const HandleId handle = handle_;
    // `value` is captured by reference; the lambda runs inside writeVariable, before this call
    // returns. A refused write leaves the text unchanged, so variableWritten then runs no change
    // callbacks.
    writeVariable(handle_, [&value, handle](ConsoleVariable& v) {
        std::string error;
        if (ConsoleVariables::writeText(v, value, &error) == WriteResult::Refused && sdk().errorSink)
            sdk().errorSink(ownerOf(handle), error);
    });
}

void CVarWrapper::addChangeCallback(std::function<void(std::string oldValue, CVarWrapper cvar)> callback)
{
    SdkState& s = sdk();
    OSTREVIN_NOTE(handle_, "addChangeCallback", "<callable>");
    // A handle that names no variable keeps nothing: there is nothing to change.
    ConsoleVariable* v = cvarOf(handle_);
    if (!v) return;
    ChangeCallback change;
    change.owner = ownerOf(handle_);
    // Keyed by variable id and owner, so dropOwner can remove the callback while the variable
    // itself stays.
    change.variable = v->id;
    change.callback = std::move(callback);
    s.changeCallbacks.add(std::move(change));
}

// ---------------------------------------------------------------- game

GameWrapper::GameWrapper(HandleId handle) : handle_(handle) {}
OSTREVIN_HANDLE_MEMBERS(GameWrapper)

void GameWrapper::HookEvent(std::string eventName, std::function<void(std::string)> callback)
{
    SdkState& s = sdk();
    OSTREVIN_NOTE(handle_, "HookEvent", quoteText(eventName) + ", <callable>");
    // The observer is called while eventName still holds the name; the add below moves it away.
    if (s.hookObserver) s.hookObserver(ownerOf(handle_), eventName);
    s.hooks.add(ownerOf(handle_), std::move(eventName), std::move(callback));
}

ServerWrapper GameWrapper::GetGameEventAsServer()
{
    SdkState& s = sdk();
    s.note(handle_, "GetGameEventAsServer");
    // The handle names the current event only in a server match; otherwise its target is 0 and it
    // reads as dead. Even a live one dies when that event ends (see eventAlive).
    bool server = s.match.mode() == MatchMode::Server;
    std::uint64_t target = server ? s.match.eventId() : 0;
    return ServerWrapper(s.handles.acquire(HandleKind::Server, target, ownerOf(handle_),
                                           OSTREVIN_WHAT(server ? "game event " + std::to_string(target) : "no server game event")));
}

void GameWrapper::Execute(std::function<void(GameWrapper*)> callback)
{
    SdkState& s = sdk();
    OSTREVIN_NOTE(handle_, "Execute", "<callable>");
    QueuedCall call;
    call.owner = ownerOf(handle_);
    call.callback = std::move(callback);
    // Nothing runs here: the callable waits for the host's next runQueue or stepClock.
    s.queue.push(std::move(call));
}

void GameWrapper::ExecuteAfter(float seconds, std::function<void(GameWrapper*)> callback)
{
    OSTREVIN_NOTE(handle_, "ExecuteAfter", formatFixed6(seconds) + ", <callable>");
    // The due time is measured on the game clock, which moves only when the host steps it, not
    // with wall time.
    sdk().addTimer(ownerOf(handle_), seconds, std::move(callback));
}

double GameWrapper::GetSecondsElapsed()
{
    sdk().note(handle_, "GetSecondsElapsed");
    // Reads the game clock, not wall time; restartClock may set it back to 0 between validator
    // cycles.
    return sdk().clockSeconds();
}

ActorWrapper::ActorWrapper(HandleId handle) : handle_(handle) {}
OSTREVIN_HANDLE_MEMBERS(ActorWrapper)

ActorWrapper::operator bool() const
{
    sdk().note(handle_, "operator bool");
    return actorAlive(handle_);
}

unsigned char ActorWrapper::GetTeamNum2()
{
    sdk().note(handle_, "GetTeamNum2");
    PlayerRecord* r = recordOf(handle_);
    // A handle that names no current record answers TEAM_SPECTATOR.
    return r ? r->team : static_cast<unsigned char>(TEAM_SPECTATOR);
}

RBActorWrapper::RBActorWrapper(HandleId handle) : ActorWrapper(handle) {}

void RBActorWrapper::SetMass(float mass)
{
    OSTREVIN_NOTE(handle(), "SetMass", formatFixed6(mass));
    // Ignored when the handle names no current car.
    if (Car* car = carOf(handle())) car->mass = mass;
}

CarWrapper::CarWrapper(HandleId handle) : RBActorWrapper(handle) {}

void CarWrapper::SetCarScale(float scale)
{
    OSTREVIN_NOTE(handle(), "SetCarScale", formatFixed6(scale));
    // Ignored when the handle names no current car.
    if (Car* car = carOf(handle())) car->scale = scale;
}

PriWrapper::PriWrapper(HandleId handle) : ActorWrapper(handle) {}

CarWrapper PriWrapper::GetCar()
{
    SdkState& s = sdk();
    s.note(handle(), "GetCar");
    const HandleEntry* e = entryOf(handle());
    // Only a Pri handle leads to a car; any other kind, or a record without a car, yields a car
    // handle with target 0.
    PlayerRecord* r = e && e->kind == HandleKind::Pri ? s.match.findById(e->target) : nullptr;
    std::uint64_t car = r && r->car ? r->car->id : std::uint64_t(0);
    return CarWrapper(s.handles.acquire(HandleKind::Car, car, ownerOf(handle()),
                                        OSTREVIN_WHAT(car ? "car " + std::to_string(car) : "no car")));
}

ArrayWrapper<PriWrapper>::ArrayWrapper(HandleId handle) : handle_(handle) {}
OSTREVIN_HANDLE_MEMBERS2(ArrayWrapper<PriWrapper>, ArrayWrapper)

int ArrayWrapper<PriWrapper>::Count() const
{
    SdkState& s = sdk();
    s.note(handle_, "Count");
    const HandleEntry* e = entryOf(handle_);
    // The array handle holds an event id and is rechecked on every call. Once that event is over
    // the count is 0. Otherwise it is the match's record list as it stands now, so it follows
    // players joining or leaving.
    if (!e || !eventAlive(e->target)) return 0;
    return static_cast<int>(s.match.records().size());
}

PriWrapper ArrayWrapper<PriWrapper>::Get(int index) const
{
    SdkState& s = sdk();
    OSTREVIN_NOTE(handle_, "Get", std::to_string(index));
    const HandleEntry* e = entryOf(handle_);
    std::uint64_t record = 0;
    // index is checked for being non-negative before the size_t cast, so a negative index cannot
    // wrap into a huge one. With 3 records, Get(3) and Get(-1) both return a handle with target 0.
    if (e && eventAlive(e->target) && index >= 0 && static_cast<std::size_t>(index) < s.match.records().size())
        record = s.match.records()[static_cast<std::size_t>(index)].id;
    return PriWrapper(s.handles.acquire(HandleKind::Pri, record, ownerOf(handle_),
                                        OSTREVIN_WHAT(record ? "record " + std::to_string(record) : "no record")));
}

GameEventWrapper::GameEventWrapper(HandleId handle) : ActorWrapper(handle) {}

ArrayWrapper<PriWrapper> GameEventWrapper::GetPRIs()
{
    SdkState& s = sdk();
    s.note(handle(), "GetPRIs");
    const HandleEntry* e = entryOf(handle());
    // The event id is kept only while the event is live; Count and Get check it again each time.
    std::uint64_t event = e && eventAlive(e->target) ? e->target : 0;
    return ArrayWrapper<PriWrapper>(s.handles.acquire(HandleKind::PriArray, event, ownerOf(handle()),
                                                      OSTREVIN_WHAT(event ? "records of game event " + std::to_string(event)
                                                            : "no records")));
}

ServerWrapper::ServerWrapper(HandleId handle) : GameEventWrapper(handle) {}
