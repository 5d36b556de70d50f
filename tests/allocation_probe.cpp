/*
 * Replaces the global operator new and delete with malloc and free wrappers that keep two records
 * for the tests. While recording is on, each allocation's address and size go into a fixed ring.
 * On release, the size of one watched address is noted. A test starts recording before the plugin
 * object is made and looks its address up with sizeAllocatedAt. It then calls watchFree before the
 * unload, and freed, freedSize and freedAtJournalEntry report the outcome.
 */
#include "allocation_probe.h"

#include "sdk_state.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ostrevin_host {
namespace testing {
namespace allocations {
namespace {

struct Allocation {
    const void* at;
    std::size_t size;
};

// A ring of the latest allocations: enough for a plugin's load.
const std::size_t kRing = 1 << 14;
// Slot recorded % kRing: the 16385th allocation overwrites slot 0, so only the latest kRing are
// kept.
Allocation ring[kRing];
std::size_t recorded = 0;
std::atomic<bool> recording{false};

std::atomic<const void*> watched{nullptr};
bool wasFreed = false;
std::size_t sizeFreed = 0;
std::size_t journalAtFree = 0;

void* allocate(std::size_t size)
{
    // malloc(0) may return null, so a zero-size new asks for one byte rather than throwing
    // bad_alloc.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (recording.load(std::memory_order_relaxed)) ring[recorded++ % kRing] = Allocation{p, size};
    return p;
}

void release(void* p, std::size_t size)
{
    // The null test keeps a delete of null from matching while nothing is watched.
    if (p && p == watched.load(std::memory_order_relaxed)) {
        // Cleared first, so only the first free of the address counts; a later allocation reusing
        // it leaves the figures alone.
        watched = nullptr;
        wasFreed = true;
        sizeFreed = size;
        journalAtFree = sdk().journal.entries().size();  // reads, allocates nothing
    }
    std::free(p);
}

} // namespace

void startRecording()
{
    recorded = 0;
    recording = true;
}

void stopRecording() { recording = false; }

std::size_t sizeAllocatedAt(const void* object)
{
    // Scans newest first: after 20000 allocations kept is 16384 and i = 0 reads slot 19999 % 16384
    // = 3615, so the latest allocation at a reused address wins.
    const std::size_t kept = recorded < kRing ? recorded : kRing;
    for (std::size_t i = 0; i < kept; ++i) {
        const Allocation& a = ring[(recorded - 1 - i) % kRing];
        if (a.at == object) return a.size;
    }
    return 0;
}

void watchFree(const void* object)
{
    wasFreed = false;
    sizeFreed = 0;
    journalAtFree = 0;
    watched = object;
}

bool freed() { return wasFreed; }
std::size_t freedSize() { return sizeFreed; }
std::size_t freedAtJournalEntry() { return journalAtFree; }

} // namespace allocations
} // namespace testing
} // namespace ostrevin_host

// The program's own allocation functions; aligned and nothrow forms keep
// the library's, which end in these.
void* operator new(std::size_t size) { return ostrevin_host::testing::allocations::allocate(size); }
void* operator new[](std::size_t size) { return ostrevin_host::testing::allocations::allocate(size); }
// Unsized deletes pass 0, which freedSize() then reports.
void operator delete(void* p) noexcept { ostrevin_host::testing::allocations::release(p, 0); }
void operator delete[](void* p) noexcept { ostrevin_host::testing::allocations::release(p, 0); }
void operator delete(void* p, std::size_t size) noexcept { ostrevin_host::testing::allocations::release(p, size); }
void operator delete[](void* p, std::size_t size) noexcept { ostrevin_host::testing::allocations::release(p, size); }
