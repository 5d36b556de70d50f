// What plugins hand the host and the host keeps for them until they are
// unloaded: the lists and maps of their hooks, change callbacks, commands
// and timers, each entry with the owner that handed it over.
#pragma once

#include "journal.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ostrevin_host {

/// Drops the entries of `owner` from a map whose values have an `owner`;
/// returns how many.
template <typename Map> std::size_t dropOwned(Map& map, OwnerId owner)
{
    std::size_t n = 0;
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.owner == owner) {
            it = map.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

/// How many values of a map are `owner`'s.
template <typename Map> std::size_t countOwned(const Map& map, OwnerId owner)
{
    return static_cast<std::size_t>(
        std::count_if(map.begin(), map.end(), [owner](const auto& kv) { return kv.second.owner == owner; }));
}

/// Entries kept in the order they were handed over, each with an `id` (set
/// here), an `owner`, and the key it is kept on (`Entry::*on`: an event's
/// name, a variable's id).
template <typename Entry, typename Key, Key Entry::*on> class OwnedList {
public:
    /// Keeps an entry; returns its id.
    std::uint64_t add(Entry entry)
    {
        entry.id = nextId_++;
        entries_.push_back(std::move(entry));
        return entries_.back().id;
    }
    /// The ids of the entries on `key`, in the order they were handed over.
    std::vector<std::uint64_t> idsOn(const Key& key) const
    {
        std::vector<std::uint64_t> ids;
        for (const Entry& e : entries_)
            if (e.*on == key) ids.push_back(e.id);
        return ids;
    }
    /// An entry that is still there, or nullptr (one dropped while the
    /// entries on its key were running is not run).
    Entry* find(std::uint64_t id)
    {
        for (Entry& e : entries_)
            if (e.id == id) return &e;
        return nullptr;
    }
    std::size_t dropOwner(OwnerId owner)
    {
        const std::size_t before = entries_.size();
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.owner == owner; }),
                       entries_.end());
        return before - entries_.size();
    }
    std::size_t count(OwnerId owner) const
    {
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.owner == owner; }));
    }
    std::size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }

protected:
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

} // namespace ostrevin_host
