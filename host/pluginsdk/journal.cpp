#include "journal.h"

#include "sdk_state.h"

namespace ostrevin {

const char* kindName(HandleKind kind)
{
    switch (kind) {
    case HandleKind::CVarManager: return "CVarManagerWrapper";
    case HandleKind::Game: return "GameWrapper";
    case HandleKind::CVar: return "CVarWrapper";
    case HandleKind::Actor: return "ActorWrapper";
    case HandleKind::RBActor: return "RBActorWrapper";
    case HandleKind::Car: return "CarWrapper";
    case HandleKind::Pri: return "PriWrapper";
    case HandleKind::PriArray: return "ArrayWrapper<PriWrapper>";
    case HandleKind::GameEvent: return "GameEventWrapper";
    case HandleKind::Server: return "ServerWrapper";
    }
    return "?";
}

std::string JournalEntry::text() const
{
    std::string line;
    if (handle == 0 && op != "acquire" && op != "release") {
        line = op + "(" + args + ")";
    } else if (op == "acquire" || op == "release") {
        line = op + " " + kindName(kind) + "#" + std::to_string(handle);
        if (!args.empty()) line += " " + args;
    } else {
        line = std::string(kindName(kind)) + "#" + std::to_string(handle) + "." + op + "(" + args + ")";
    }
    return line;
}

HandleId HandleTable::acquire(HandleKind kind, std::uint64_t target, OwnerId owner, const std::string& what)
{
    HandleId id = next_++;
    live_[id] = HandleEntry{kind, target, owner};
    Journal& journal = sdk().journal;
    if (journal.active()) {
        JournalEntry e;
        e.owner = owner;
        e.op = "acquire";
        e.kind = kind;
        e.handle = id;
        e.args = what;
        journal.add(std::move(e));
    }
    return id;
}

HandleId HandleTable::copy(HandleId source)
{
    const HandleEntry* entry = find(source);
    if (!entry) return 0;  // a moved-from or dead wrapper copies to an empty one
    HandleEntry e = *entry;
    return acquire(e.kind, e.target, e.owner, "copy of #" + std::to_string(source));
}

void HandleTable::release(HandleId handle)
{
    auto it = live_.find(handle);
    if (it == live_.end()) return;
    HandleEntry e = it->second;
    live_.erase(it);
    Journal& journal = sdk().journal;
    if (journal.active()) {
        JournalEntry j;
        j.owner = e.owner;
        j.op = "release";
        j.kind = e.kind;
        j.handle = handle;
        journal.add(std::move(j));
    }
}

const HandleEntry* HandleTable::find(HandleId handle) const
{
    auto it = live_.find(handle);
    return it == live_.end() ? nullptr : &it->second;
}

std::size_t HandleTable::liveCount(OwnerId owner) const
{
    std::size_t n = 0;
    for (const auto& kv : live_)
        if (kv.second.owner == owner) ++n;
    return n;
}

std::size_t HandleTable::liveCount(OwnerId owner, HandleKind kind) const
{
    std::size_t n = 0;
    for (const auto& kv : live_)
        if (kv.second.owner == owner && kv.second.kind == kind) ++n;
    return n;
}

void Journal::add(JournalEntry entry)
{
    if (observer) observer(entry);
    if (recording_) entries_.push_back(std::move(entry));
}

} // namespace ostrevin
