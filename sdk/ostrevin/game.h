// The game: GameWrapper, the match and its objects.
//
// Class tree of the game objects:
//   ActorWrapper            any object of the match; truth test, team number
//   +- RBActorWrapper       an actor with a rigid body: mass
//   |  +- CarWrapper        a car: scale
//   +- PriWrapper           a player record: its car
//   +- GameEventWrapper     a match: its player records
//      +- ServerWrapper     a match that this game hosts as its server
#pragma once

#include "export.h"
#include "handle.h"

#include <functional>
#include <string>

class GameWrapper;
class ServerWrapper;
class CarWrapper;
class PriWrapper;

/// The host's game service as one plugin sees it (one per plugin, like
/// CVarManagerWrapper).
class OSTREVIN_SDK_API GameWrapper {
public:
    /// Host use: wraps a game service handle that the host acquired.
    explicit GameWrapper(Ostrevin::HandleId handle);
    GameWrapper(const GameWrapper& other);
    GameWrapper(GameWrapper&& other) noexcept;
    GameWrapper& operator=(const GameWrapper& other);
    GameWrapper& operator=(GameWrapper&& other) noexcept;
    ~GameWrapper();

    /// Runs `callback` every time the game fires the event named exactly
    /// `eventName`, with that name as its text. The host keeps its own copy
    /// of the callable until the plugin is unloaded. The game fires events
    /// on the host's thread, from the console's commands (`countdown`, a
    /// car that joins, `event NAME`), those that a plugin's executeCommand
    /// runs included. An event's hooks run in the order they
    /// were made; one made while the event fires waits for its next firing,
    /// one dropped meanwhile (its plugin unloaded) does not run. A throw is
    /// reported ("hook on "EVENT" threw: ..."), fails the line, and the
    /// other hooks still run.
    void HookEvent(std::string eventName, std::function<void(std::string)> callback);

    /// The match that this game hosts as its server; converts to false when
    /// there is no match, or when the game is only a client of an online
    /// match.
    ServerWrapper GetGameEventAsServer();

    /// Hands `callback` to the host, which runs it later on its game side,
    /// on its thread, never from inside this call: after the console
    /// command that is running ends (one of a line typed, scripted or given
    /// with -c; not one that executeCommand runs inside it), after each
    /// frame of the overlay and at each step of the game clock (see
    /// ExecuteAfter). Callables run oldest first; those handed over
    /// while they run wait for the next time. The pointer it gets is this
    /// plugin's game service. The callables of a plugin that is unloaded
    /// first do not run. A throw is reported ("queued callable threw: ...")
    /// and the others still run.
    void Execute(std::function<void(GameWrapper*)> callback);

    /// Hands `callback` to the host, which runs it once, on its game side
    /// as Execute does, at the first step of the game clock that reaches
    /// `seconds` after the clock's time now; never from inside this call.
    /// `seconds` is taken as the decimal that the float writes (0.1f as
    /// 0.1, so that `wait 0.1` reaches it). The game clock moves only in
    /// steps: `wait SECONDS` at the console (a sixtieth of a second a step;
    /// refused in a line that plugin code runs through executeCommand),
    /// each headless frame of the overlay (a sixtieth of a second), each
    /// frame of `--window` (the wall clock's time since the last one, one
    /// step however long: a timer that sets itself again runs once in it). In
    /// a step, the Execute queue runs first, then what fell due, in the
    /// order of due time, then of setting. One set while that runs, even
    /// for 0 seconds, runs at a later step, never in the same one. A
    /// `seconds` below 0, or not a number, counts as 0; an infinite one
    /// never falls due. The pointer it gets is this plugin's game service.
    /// The host keeps its own copy of the callable until it ran or the
    /// plugin is unloaded; the callables of an unloaded plugin do not run.
    /// A throw is reported ("timer callable threw: ..."), fails the console
    /// line that stepped the clock, and the others still run.
    void ExecuteAfter(float seconds, std::function<void(GameWrapper*)> callback);

    /// The game clock's time, in seconds since the game started (the host's
    /// start; under `validate`, each load of the plugin's); it moves
    /// only in the steps that ExecuteAfter names.
    double GetSecondsElapsed();

    Ostrevin::HandleId handle() const { return handle_; }

private:
    Ostrevin::HandleId handle_;
};

/// Any object of the match.
class OSTREVIN_SDK_API ActorWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit ActorWrapper(Ostrevin::HandleId handle);
    ActorWrapper(const ActorWrapper& other);
    ActorWrapper(ActorWrapper&& other) noexcept;
    ActorWrapper& operator=(const ActorWrapper& other);
    ActorWrapper& operator=(ActorWrapper&& other) noexcept;
    ~ActorWrapper();

    /// False when the handle refers to nothing, or to an object that no
    /// longer exists.
    explicit operator bool() const;

    /// The team number: blue 0, orange 1, spectator 255, or any other byte.
    /// An object without a team (or none at all) gives 255.
    unsigned char GetTeamNum2();

    Ostrevin::HandleId handle() const { return handle_; }

private:
    Ostrevin::HandleId handle_;
};

/// An actor with a rigid body.
class OSTREVIN_SDK_API RBActorWrapper : public ActorWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit RBActorWrapper(Ostrevin::HandleId handle);

    /// Sets the body's mass.
    void SetMass(float mass);
};

/// A car. A new car has scale 1.0 and mass 180.0.
class OSTREVIN_SDK_API CarWrapper : public RBActorWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit CarWrapper(Ostrevin::HandleId handle);

    /// Sets the car's size factor; 1.0 is the normal size.
    void SetCarScale(float scale);
};

/// A player record of the match (a player, a bot or a spectator).
class OSTREVIN_SDK_API PriWrapper : public ActorWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit PriWrapper(Ostrevin::HandleId handle);

    /// The record's car; converts to false when it has none.
    CarWrapper GetCar();
};

template <typename T> class ArrayWrapper;

/// The player records of a match, in the game's order. The array is a live
/// view: Count() and Get() read the list as it stands at each call.
template <> class OSTREVIN_SDK_API ArrayWrapper<PriWrapper> {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit ArrayWrapper(Ostrevin::HandleId handle);
    ArrayWrapper(const ArrayWrapper& other);
    ArrayWrapper(ArrayWrapper&& other) noexcept;
    ArrayWrapper& operator=(const ArrayWrapper& other);
    ArrayWrapper& operator=(ArrayWrapper&& other) noexcept;
    ~ArrayWrapper();

    /// The number of records now.
    int Count() const;
    /// The record at `index`; converts to false when the index is out of range.
    PriWrapper Get(int index) const;

    Ostrevin::HandleId handle() const { return handle_; }

private:
    Ostrevin::HandleId handle_;
};

/// A match.
class OSTREVIN_SDK_API GameEventWrapper : public ActorWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit GameEventWrapper(Ostrevin::HandleId handle);

    /// The match's player records.
    ArrayWrapper<PriWrapper> GetPRIs();
};

/// A match that this game hosts as its server.
class OSTREVIN_SDK_API ServerWrapper : public GameEventWrapper {
public:
    /// Host use: adopts a handle that the host acquired for the caller.
    explicit ServerWrapper(Ostrevin::HandleId handle);
};
