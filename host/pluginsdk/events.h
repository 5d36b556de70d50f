// Game-event hooks, the Execute queue and the game clock's timers.
#pragma once

#include "journal.h"
#include "owned.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class GameWrapper;

namespace ostrevin_host {

struct EventHook {
    std::uint64_t id = 0;
    OwnerId owner = 0;
    std::string eventName;
    std::function<void(std::string)> callback;
};

/// The hooks, in the order they were made.
class OSTREVIN_SDK_API EventHooks : public OwnedList<EventHook, std::string, &EventHook::eventName> {
public:
    std::uint64_t add(OwnerId owner, std::string eventName, std::function<void(std::string)> callback);
    /// The ids of the hooks on exactly `eventName`, in the order they were made.
    std::vector<std::uint64_t> hooksOn(const std::string& eventName) const { return idsOn(eventName); }
    /// The event names `owner` hooked, in the order it hooked them.
    std::vector<std::string> eventsOf(OwnerId owner) const;
};

struct QueuedCall {
    OwnerId owner = 0;
    std::function<void(GameWrapper*)> callback;
    std::uint64_t number = 0;  ///< its place in the order of queueing; push() sets it
};

class OSTREVIN_SDK_API ExecuteQueue {
public:
    void push(QueuedCall call)
    {
        call.number = nextNumber_++;
        calls_.push_back(std::move(call));
    }
    /// Takes the oldest call off the queue; false when it is empty.
    bool pop(QueuedCall& call);
    /// The number the next call pushed gets: a call is older than a mark
    /// taken before it was pushed.
    std::uint64_t mark() const { return nextNumber_; }
    /// Takes the oldest call off the queue when it was pushed before `mark`;
    /// false when there is none.
    bool popOlderThan(std::uint64_t mark, QueuedCall& call);
    std::size_t dropOwner(OwnerId owner);
    std::size_t count(OwnerId owner) const;
    std::size_t size() const { return calls_.size(); }
    void clear() { calls_.clear(); }

private:
    std::deque<QueuedCall> calls_;
    std::uint64_t nextNumber_ = 1;
};

/// A callable of ExecuteAfter, waiting for the game clock to reach its time.
struct Timer {
    OwnerId owner = 0;
    double due = 0.0;  ///< the clock's time it falls due at; infinity for never
    std::function<void(GameWrapper*)> callback;
};

/// The timers in the order they run: by due time, then by the order they
/// were set.
class OSTREVIN_SDK_API Timers {
public:
    /// A timer's place in that order: its due time and its number of setting.
    typedef std::pair<double, std::uint64_t> Key;

    /// Keeps a timer; its number is the next of the order of setting.
    void add(Timer timer);
    /// The number the next timer set gets: a timer set before a mark was
    /// taken has a smaller one.
    std::uint64_t mark() const { return nextNumber_; }
    /// The timers due at `now` (due time <= now) that were set before
    /// `mark`, in the order they run.
    std::vector<Key> dueAt(double now, std::uint64_t mark) const;
    /// Takes a timer off; false when it is gone already (run by a step
    /// nested in the one that found it, or dropped with its plugin).
    bool take(const Key& key, Timer& timer);
    std::size_t dropOwner(OwnerId owner);
    std::size_t count(OwnerId owner) const;
    std::size_t size() const { return timers_.size(); }
    void clear() { timers_.clear(); }

private:
    std::map<Key, Timer> timers_;
    std::uint64_t nextNumber_ = 1;
};

} // namespace ostrevin_host
