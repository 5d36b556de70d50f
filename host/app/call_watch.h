// --plugin-timeout: a thread that watches the calls into plugins and notes
// on standard error each one that runs longer than the limit, while it
// runs. It changes nothing else: the call goes on, the host waits for it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrevin_host {

/// For its lifetime: each outermost call into a plugin that runs longer
/// than `seconds` is noted once, as
///   note: PLUGIN's CALL has run for more than SECONDS seconds
/// (written by the watching thread, with stdio's lock, within about 20 ms
/// of the limit). `seconds` 0 watches nothing and starts no thread. The
/// destructor stops the thread and waits for it. The host's main thread
/// makes and ends it.
class CallWatch {
public:
    explicit CallWatch(double seconds);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

private:
    void watch(double seconds);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace ostrevin_host
