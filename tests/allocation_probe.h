// What the test program's own operator new and delete saw of one object:
// with what size it was allocated and with what size it was freed. The
// module's deleting destructor frees an object with the size of the class it
// destroys it as, so a plugin object freed with the size it was made with
// was destroyed as its whole class (every base part included), and one freed
// with its OstrevinPlugin part's size was not.
//
// The program replaces the global operator new and delete (the module, a
// shared library of the same process, calls them too); they record nothing
// unless a test asks.
#pragma once

#include <cstddef>

namespace ostrevin_host {
namespace testing {
namespace allocations {

/// From now on, records each allocation (address and size), until stopped.
void startRecording();
void stopRecording();
/// The size of the last recorded allocation at `object`, or 0.
std::size_t sizeAllocatedAt(const void* object);

/// Watches `object` being freed: once it is, freedSize() gives the size it
/// was freed with (0 for an unsized delete) and freedAtJournalEntry() how
/// many entries the host's journal had then.
void watchFree(const void* object);
bool freed();
std::size_t freedSize();
std::size_t freedAtJournalEntry();

} // namespace allocations
} // namespace testing
} // namespace ostrevin_host
