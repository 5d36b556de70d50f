/*
 * Implements the handle table and the journal. A handle is a slot index plus one, and released
 * slots are reused from a free list. Every acquire and release is reported to the shared journal
 * while it is active. The journal passes each entry to its observer and keeps it only while
 * recording, and text() renders entries as the lines that tests and tracing read.
 */
#include "journal.h"

#include "sdk_state.h"

namespace ostrevin_host {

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

std::string handleText(HandleKind kind, HandleId handle, const std::string& what)
{
    std::string text = std::string(kindName(kind)) + "#" + std::to_string(handle);
    if (!what.empty()) text += " " + what;
    return text;
}

std::string JournalEntry::text() const
{
    std::string line;
    // There are three forms: a call without a handle prints as "op(args)", an acquire or release
    // as "acquire CarWrapper#7 car:3", and any other call as "CarWrapper#7.op(args)".
    if (handle == 0 && op != "acquire" && op != "release") {
        line = op + "(" + args + ")";
    } else if (op == "acquire" || op == "release") {
        line = op + " " + handleText(kind, handle, args);
    } else {
        line = std::string(kindName(kind)) + "#" + std::to_string(handle) + "." + op + "(" + args + ")";
    }
    return line;
}

HandleId HandleTable::acquire(HandleKind kind, std::uint64_t target, OwnerId owner, const std::string& what)
{
    std::size_t slot;
    // The slot freed last is reused first, so releasing #3 and then acquiring gives #3 again; the
    // vector grows only when no slot is free.
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = slots_.size();
        slots_.emplace_back();
    }
    slots_[slot].entry = HandleEntry{kind, target, owner};
    slots_[slot].live = true;
    ++live_;
    // Ids start at 1, so 0 never names a live handle; find and release treat 0 as empty.
    const HandleId id = static_cast<HandleId>(slot) + 1;
    Journal& journal = sdk().journal;
    // The journal entry is built only while the journal is active, so an acquisition does no
    // string work otherwise.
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
    // The entry is copied before acquire, because acquire may grow slots_ and move the entry the
    // pointer points into.
    const HandleEntry e = *entry;
    return acquire(e.kind, e.target, e.owner,
                   sdk().journal.active() ? "copy of #" + std::to_string(source) : std::string());
}

void HandleTable::release(HandleId handle)
{
    // Zero, out-of-range and already released handles are ignored, so a second release neither
    // decrements live_ again nor puts the slot on the free list twice.
    if (handle == 0 || handle > slots_.size() || !slots_[handle - 1].live) return;
    Slot& slot = slots_[handle - 1];
    slot.live = false;
    --live_;
    free_.push_back(handle - 1);
    Journal& journal = sdk().journal;
    if (journal.active()) {
        JournalEntry j;
        // The slot keeps its entry after release, so the journal can still name the owner and
        // kind.
        j.owner = slot.entry.owner;
        j.op = "release";
        j.kind = slot.entry.kind;
        j.handle = handle;
        journal.add(std::move(j));
    }
}

const HandleEntry* HandleTable::find(HandleId handle) const
{
    if (handle == 0 || handle > slots_.size() || !slots_[handle - 1].live) return nullptr;
    return &slots_[handle - 1].entry;
}

std::vector<HandleId> HandleTable::liveHandles(OwnerId owner) const
{
    std::vector<HandleId> out;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].live && slots_[i].entry.owner == owner) out.push_back(static_cast<HandleId>(i + 1));
    return out;
}

std::size_t HandleTable::liveCount(OwnerId owner) const
{
    std::size_t n = 0;
    for (const Slot& s : slots_)
        if (s.live && s.entry.owner == owner) ++n;
    return n;
}

std::size_t HandleTable::liveCount(OwnerId owner, HandleKind kind) const
{
    std::size_t n = 0;
    for (const Slot& s : slots_)
        if (s.live && s.entry.owner == owner && s.entry.kind == kind) ++n;
    return n;
}

void Journal::add(JournalEntry entry)
{
    if (observer) observer(entry);
    if (recording_) entries_.push_back(std::move(entry));
}

} // namespace ostrevin_host
