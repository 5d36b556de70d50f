/*
 * A background thread polls, about every 20 ms, the serial and start time of the call running in a
 * plugin, and writes one note to standard error once that call passes the limit. The constructor
 * starts the thread only for a positive limit; the destructor sets the stop flag under the mutex,
 * wakes the thread and joins it.
 */
#include "call_watch.h"

#include "numbers.h"
#include "running_call.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrevin_host {

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CallWatch::CallWatch(double seconds)
{
    if (seconds > 0) thread_ = std::thread([this, seconds] { watch(seconds); });
}

CallWatch::~CallWatch()
{
    // With no positive limit no thread was started, so there is nothing to stop or join.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CallWatch::watch(double seconds)
{
    // The limit in nanoseconds, to compare with steady clock readings: 1.5 seconds gives 1 500 000
    // 000.
    const auto limit = static_cast<std::int64_t>(seconds * 1e9);
    const float shown = static_cast<float>(seconds);
    const std::string unit = shown == 1.0f ? " second\n" : " seconds\n";
    const std::string after = " has run for more than " + formatShortest(shown) + unit;
    std::uint64_t noted = 0;  // the serial of the call noted last
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const std::uint64_t serial = runningCallSerial();
        const std::int64_t started = runningCallStartedNs();
        // A start of 0 is passed over, and a serial already noted is not noted again.
        if (started != 0 && serial != noted && nowNs() - started > limit) {
            char call[300];
            const std::size_t length = describeRunningCall(call, sizeof call);
            // Named as it still runs: a call that ended meanwhile is not
            // noted (the name may be of a call inside it).
            if (length && runningCallSerial() == serial) {
                std::fprintf(stderr, "note: %s%s", call, after.c_str());
                std::fflush(stderr);
            }
            noted = serial;
        }
        // The wait releases the mutex, so the destructor can set stop_ and wake the thread before
        // the 20 ms end.
        wake_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

} // namespace ostrevin_host
