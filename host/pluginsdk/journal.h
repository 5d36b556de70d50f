// The handle table and the journal of SDK calls.
//
// Every wrapper a plugin holds is one entry of the handle table: its kind,
// the object it names and the plugin it belongs to. The journal, when it is
// on, records every SDK call in the order it was made: acquisitions,
// releases, and every operation with its arguments. Tests read the journal
// to check order and balance; `ostrevin-host --trace` prints it.
#pragma once

#include <ostrevin/export.h>
#include <ostrevin/handle.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrevin_host {

using Ostrevin::HandleId;

/// What a handle is a handle to; also the wrapper class it was made for.
enum class HandleKind : std::uint8_t {
    CVarManager, Game, CVar, Actor, RBActor, Car, Pri, PriArray, GameEvent, Server
};

/// The wrapper class name of a kind, e.g. "CarWrapper".
OSTREVIN_SDK_API const char* kindName(HandleKind kind);
/// A handle as the host's reports name it: "CVarWrapper#3", with what it
/// names after a space when that is known ("CVarWrapper#3 cvar "scale"").
OSTREVIN_SDK_API std::string handleText(HandleKind kind, HandleId handle, const std::string& what);

/// Plugins are told apart by an owner number; 0 is the host itself.
typedef std::uint32_t OwnerId;

struct HandleEntry {
    HandleKind kind;
    std::uint64_t target;  ///< the object's id; 0 when the handle names nothing
    OwnerId owner;
};

/// One SDK call.
struct JournalEntry {
    OwnerId owner = 0;
    std::string op;        ///< "acquire", "release", or the operation's name
    HandleKind kind = HandleKind::Actor;
    HandleId handle = 0;
    std::string args;      ///< arguments as text, or what an acquire names

    /// One line: "acquire CarWrapper#7 car:3", "CarWrapper#7.SetCarScale(2.000000)".
    OSTREVIN_SDK_API std::string text() const;
};

class OSTREVIN_SDK_API HandleTable {
public:
    /// Hands out a new handle.
    HandleId acquire(HandleKind kind, std::uint64_t target, OwnerId owner, const std::string& what);
    /// A new handle to what `source` names (a copy of a wrapper).
    HandleId copy(HandleId source);
    void release(HandleId handle);

    /// The entry of a live handle, or nullptr.
    const HandleEntry* find(HandleId handle) const;

    std::size_t liveCount() const { return live_; }
    /// The live handles of `owner`, oldest slot first.
    std::vector<HandleId> liveHandles(OwnerId owner) const;
    std::size_t liveCount(OwnerId owner) const;
    std::size_t liveCount(OwnerId owner, HandleKind kind) const;

    /// Forgets every handle (a new session of the host).
    void clear()
    {
        slots_.clear();
        free_.clear();
        live_ = 0;
    }

private:
    // A handle is its slot's index plus one. A released slot is handed out
    // again: a handle lives only inside the one wrapper that holds it, so no
    // one can ask for it once it is released. Acquiring and releasing a
    // handle allocates nothing once the table has grown to its working size.
    struct Slot {
        HandleEntry entry;
        bool live = false;
    };
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;
    std::size_t live_ = 0;
};

class OSTREVIN_SDK_API Journal {
public:
    /// Records only while on; an observer sees every entry either way.
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

    /// Called for every entry as it is made (tracing, tests).
    std::function<void(const JournalEntry&)> observer;

    void add(JournalEntry entry);
    bool active() const { return recording_ || observer; }

    const std::vector<JournalEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    bool recording_ = false;
    std::vector<JournalEntry> entries_;
};

} // namespace ostrevin_host
