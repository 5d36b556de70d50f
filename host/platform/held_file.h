// A file that this process appends to while it runs, held so that other
// processes can tell a live writer's file from one that a process which
// has gone left behind (the settings journal beside config.cfg).
#pragma once

#include <cstddef>
#include <string>

namespace ostrevin_host {

/// One file open for appending, held until close() or the end of the
/// process, however the process ends: the system lets go of it then (on
/// POSIX a lock of the process's own on it, an fcntl lock, which a forked
/// child does not take along; on Windows the file kept open without
/// delete sharing). One thread uses it at a time.
///
/// On POSIX the file is mapped into memory and its room reserved on the
/// disk ahead, so that an append is a copy, no call into the system: what
/// is appended is the system's as soon as append() returns, and outlives
/// the process however it ends. The room not used yet reads as NUL bytes
/// at the file's end until close() cuts them off.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { close(); }

    /// Makes the file `path`, which must not exist yet, and holds it (not
    /// inherited by child processes that start another program). False,
    /// with errno in `error` (EEXIST when it exists), on failure.
    bool create(const std::string& path, int* error);
    /// Appends `text` at the file's end (one write on Windows; the rest of
    /// one that the system cut short follows in more), so that a process
    /// that dies just after it leaves all of it. False, with errno in
    /// `error` (EFBIG, ENOSPC, ...), when it could not: then part of `text`
    /// may be in the file.
    bool append(const std::string& text, int* error);
    /// Whether create() succeeded and close() has not been called.
    bool isOpen() const { return fd_ >= 0; }
    /// Closes the file and lets go of it. The file stays, with what was
    /// appended and nothing more.
    void close();

private:
    int fd_ = -1;
    char* map_ = nullptr;       // POSIX: the file's reserved room, mapped
    std::size_t used_ = 0;      // bytes appended
    std::size_t reserved_ = 0;  // bytes reserved and mapped
};

/// Whether a live process holds `path` through a HeldFile (this one
/// included). False for a file that nobody holds, or that is not there.
bool heldByLiveProcess(const std::string& path);

} // namespace ostrevin_host
