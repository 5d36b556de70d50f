/*
 * Implements three per-plugin stores of deferred work: event hooks in an OwnedList, a first-in
 * first-out queue of Execute calls, and timers kept in order of due time and then setting number.
 * A mark taken before a pass lets the caller run only the work that existed at that moment.
 */
#include "events.h"

#include <algorithm>

namespace ostrevin_host {

std::uint64_t EventHooks::add(OwnerId owner, std::string eventName, std::function<void(std::string)> callback)
{
    EventHook hook;
    hook.owner = owner;
    hook.eventName = std::move(eventName);
    hook.callback = std::move(callback);
    return OwnedList::add(std::move(hook));
}

std::vector<std::string> EventHooks::eventsOf(OwnerId owner) const
{
    std::vector<std::string> names;
    for (const EventHook& h : entries())
        if (h.owner == owner) names.push_back(h.eventName);
    return names;
}

bool ExecuteQueue::pop(QueuedCall& call)
{
    if (calls_.empty()) return false;
    call = std::move(calls_.front());
    calls_.pop_front();
    return true;
}

bool ExecuteQueue::popOlderThan(std::uint64_t mark, QueuedCall& call)
{
    // Calls are popped from the front in push order, so once the front is not older than the mark,
    // nothing behind it is either. With mark 5 and queued numbers 4, 5, 6, only 4 is popped.
    if (calls_.empty() || calls_.front().number >= mark) return false;
    return pop(call);
}

std::size_t ExecuteQueue::dropOwner(OwnerId owner)
{
    std::size_t before = calls_.size();
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [owner](const QueuedCall& c) { return c.owner == owner; }),
                 calls_.end());
    return before - calls_.size();
}

std::size_t ExecuteQueue::count(OwnerId owner) const
{
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [owner](const QueuedCall& c) { return c.owner == owner; }));
}

void Timers::add(Timer timer)
{
    const Key key(timer.due, nextNumber_++);
    timers_.emplace(key, std::move(timer));
}

std::vector<Timers::Key> Timers::dueAt(double now, std::uint64_t mark) const
{
    std::vector<Key> due;
    for (const auto& kv : timers_) {
        // A timer set at or after the mark is skipped, but the scan goes on: an older timer may
        // follow it with a later due time.
        if (!(kv.first.first <= now)) break;  // the map runs by due time
        if (kv.first.second < mark) due.push_back(kv.first);
    }
    return due;
}

bool Timers::take(const Key& key, Timer& timer)
{
    auto it = timers_.find(key);
    if (it == timers_.end()) return false;
    timer = std::move(it->second);
    timers_.erase(it);
    return true;
}

std::size_t Timers::dropOwner(OwnerId owner)
{
    return dropOwned(timers_, owner);
}

std::size_t Timers::count(OwnerId owner) const
{
    return countOwned(timers_, owner);
}

} // namespace ostrevin_host
