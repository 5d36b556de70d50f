// Which plugin code runs now, readable at any moment: from the handler of
// a crash or of an ending signal (which may interrupt the host anywhere)
// and from a watching thread. SdkState::callPlugin marks every call into a
// plugin here, one inside another; nothing else writes the marks.
#pragma once

#include "journal.h"  // OSTREVIN_SDK_API

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrevin_host {

/// The deepest calls into plugins that are marked one inside another; a
/// call deeper still runs unmarked (the one around it stays named).
constexpr int kMarkedCalls = 16;

/// For the lifetime of the object: a call into `plugin`'s code, named as
/// `call` ("onLoad", "command \"tinker\""), is running. Only the host's one
/// thread makes them, strictly nested.
class OSTREVIN_SDK_API RunningCallMark {
public:
    RunningCallMark(const std::string& plugin, const char* call);
    ~RunningCallMark();
    RunningCallMark(const RunningCallMark&) = delete;
    RunningCallMark& operator=(const RunningCallMark&) = delete;
};

/// Writes the innermost call that runs now into `out` as "PLUGIN's CALL"
/// (at most `capacity` - 1 bytes and a NUL; the names' control bytes as
/// '?'), and returns its length: 0, with "" written, when no plugin code
/// runs. Async-signal-safe: no allocation, no locks; a signal handler may
/// call it. Read from another thread, the text may be torn while the
/// calls change (never beyond `out`).
OSTREVIN_SDK_API std::size_t describeRunningCall(char* out, std::size_t capacity);

/// How many calls into plugins run now, one inside another (0: only the
/// host's code). Async-signal-safe.
OSTREVIN_SDK_API int runningCallDepth();

/// A number that changes at every outermost call's start, and the
/// steady-clock time (nanoseconds) at which the outermost running call
/// began (0 when none runs): what a watching thread needs to tell that one
/// call has run too long. Safe to read from any thread.
OSTREVIN_SDK_API std::uint64_t runningCallSerial();
OSTREVIN_SDK_API std::int64_t runningCallStartedNs();

} // namespace ostrevin_host
