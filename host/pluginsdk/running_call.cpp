/*
 * Records, in fixed static buffers and atomics, which plugin call runs at each nesting depth, so
 * that a signal handler or a watching thread can read it without allocating or locking. A
 * RunningCallMark's constructor writes its depth's slot and then raises g_depth, and its
 * destructor lowers it. The outermost mark also changes g_serial and stamps a steady-clock start
 * time, which returns to 0 when that mark ends. describeRunningCall copies the innermost marked
 * slot; the other functions load the counters.
 */
#include "running_call.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace ostrevin_host {

namespace {

// Fixed buffers, so that a handler reads them without allocating. A mark
// is written whole before the depth that shows it is raised, and the
// depth lowered before its slot is written again.
constexpr std::size_t kMarkText = 256;
// Slot d holds the call entered at depth d, cut to 255 characters and a NUL.
char g_marks[kMarkedCalls][kMarkText];
std::atomic<int> g_depth{0};
std::atomic<std::uint64_t> g_serial{0};
// Nanoseconds on the steady clock at which the outermost call began; 0 while no plugin call runs.
std::atomic<std::int64_t> g_startedNs{0};

std::size_t put(char* to, std::size_t at, std::size_t cap, const char* text, std::size_t length)
{
    // Stopping one byte short of cap leaves room for the NUL; control bytes and DEL become '?' so
    // the name stays on one line.
    for (std::size_t i = 0; i < length && at + 1 < cap; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        to[at++] = c < 0x20 || c == 0x7f ? '?' : text[i];
    }
    return at;
}

std::size_t length(const char* text)
{
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

} // namespace

RunningCallMark::RunningCallMark(const std::string& plugin, const char* call)
{
    const int depth = g_depth.load(std::memory_order_relaxed);
    // Only the outermost call changes the serial and the start time, so a watcher sees one start
    // for a call and all the calls nested in it.
    if (depth == 0) {
        g_serial.fetch_add(1, std::memory_order_relaxed);
        g_startedNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count(),
                          std::memory_order_release);
    }
    // Past 16 deep nothing is written, but the depth still rises, so each destructor lowers it
    // back in step.
    if (depth < kMarkedCalls) {
        char* slot = g_marks[depth];
        std::size_t at = put(slot, 0, kMarkText, plugin.data(), plugin.size());
        at = put(slot, at, kMarkText, "'s ", 3);
        at = put(slot, at, kMarkText, call, length(call));
        slot[at] = '\0';
    }
    // The signal fence keeps the compiler from moving the slot writes past the depth store, since
    // a handler interrupting this thread reads the slot the new depth points to.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_depth.store(depth + 1, std::memory_order_release);
}

RunningCallMark::~RunningCallMark()
{
    const int depth = g_depth.load(std::memory_order_relaxed) - 1;
    g_depth.store(depth, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Back at depth 0, the start time becomes 0 to show that no call runs; the serial stays as it
    // is until the next outermost call.
    if (depth == 0) g_startedNs.store(0, std::memory_order_release);
}

std::size_t describeRunningCall(char* out, std::size_t capacity)
{
    if (!out || capacity == 0) return 0;
    int depth = g_depth.load(std::memory_order_acquire);
    // Deeper than 16, the innermost marked call, in slot 15, is the one reported.
    if (depth > kMarkedCalls) depth = kMarkedCalls;
    if (depth <= 0) {
        out[0] = '\0';
        return 0;
    }
    const char* mark = g_marks[depth - 1];
    std::size_t at = 0;
    // Both the slot size and capacity bound the copy: with capacity 8, "tool's onLoad" comes out
    // as "tool's " and 7 is returned.
    for (std::size_t i = 0; i < kMarkText && mark[i] && at + 1 < capacity; ++i) out[at++] = mark[i];
    out[at] = '\0';
    return at;
}

// Not clamped, so it may exceed kMarkedCalls.
int runningCallDepth() { return g_depth.load(std::memory_order_acquire); }

std::uint64_t runningCallSerial() { return g_serial.load(std::memory_order_acquire); }

std::int64_t runningCallStartedNs() { return g_startedNs.load(std::memory_order_acquire); }

} // namespace ostrevin_host
