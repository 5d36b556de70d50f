#include "events.h"

#include <algorithm>

namespace ostrevin_host {

std::uint64_t EventHooks::add(OwnerId owner, std::string eventName, std::function<void(std::string)> callback)
{
    EventHook hook;
    hook.id = nextId_++;
    hook.owner = owner;
    hook.eventName = std::move(eventName);
    hook.callback = std::move(callback);
    hooks_.push_back(std::move(hook));
    return hooks_.back().id;
}

std::vector<std::uint64_t> EventHooks::hooksOn(const std::string& eventName) const
{
    std::vector<std::uint64_t> ids;
    for (const EventHook& h : hooks_)
        if (h.eventName == eventName) ids.push_back(h.id);
    return ids;
}

EventHook* EventHooks::find(std::uint64_t id)
{
    for (EventHook& h : hooks_)
        if (h.id == id) return &h;
    return nullptr;
}

std::size_t EventHooks::dropOwner(OwnerId owner)
{
    std::size_t before = hooks_.size();
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [owner](const EventHook& h) { return h.owner == owner; }),
                 hooks_.end());
    return before - hooks_.size();
}

std::size_t EventHooks::count(OwnerId owner) const
{
    return static_cast<std::size_t>(
        std::count_if(hooks_.begin(), hooks_.end(), [owner](const EventHook& h) { return h.owner == owner; }));
}

std::vector<std::string> EventHooks::eventsOf(OwnerId owner) const
{
    std::vector<std::string> names;
    for (const EventHook& h : hooks_)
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
    std::size_t n = 0;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.owner == owner) { it = timers_.erase(it); ++n; }
        else ++it;
    }
    return n;
}

std::size_t Timers::count(OwnerId owner) const
{
    return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                  [owner](const auto& kv) { return kv.second.owner == owner; }));
}

} // namespace ostrevin_host
