// Writing files: the pieces of a save that differ between the systems
// (storage/atomic_file.cpp puts them together). Errors are errno values;
// the Windows side gives the nearest one (EACCES, EIO, ...).
#pragma once

#include <cstddef>
#include <string>

namespace ostrevin_host {

/// This process's id, for names that no other process makes.
unsigned long currentProcessId();

/// The file that `path` names once every symbolic link is followed (the
/// path itself when it is no link, or does not exist yet; on Windows, the
/// path as it is). False, with errno in `error`, on a link that cannot be
/// read or a loop (ELOOP).
bool followLinks(const std::string& path, std::string* target, int* error);

/// What is at a path that is about to be replaced.
struct SaveTarget {
    enum Kind {
        Missing,  ///< nothing yet
        Regular,  ///< a regular file, with `mode`
        Folder,   ///< a folder
        Other,    ///< a device, a FIFO, a socket: written in place (POSIX only)
        Failed,   ///< could not be examined (`error`)
    };
    Kind kind = Failed;
    unsigned mode = 0;  ///< its permission bits (POSIX)
    int error = 0;
};

/// Looks at `path` (links already followed).
SaveTarget examineSaveTarget(const std::string& path);

/// Writes `contents` to the device `path` where it is (SaveTarget::Other),
/// opened without waiting, so that a FIFO or a socket is refused at once:
/// then `what` says what it is ("a FIFO"). False, with errno in `error`,
/// on any other failure.
bool writeInPlace(const std::string& path, const std::string& contents, int* error, std::string* what);

/// Opens the device, FIFO or pipe `path` (SaveTarget::Other) for writing,
/// without waiting: a FIFO that nobody reads is refused at once (ENXIO).
/// Once open the descriptor blocks again, and no child process inherits
/// it; closeWritten closes it. -1, with errno in `error`, on failure.
int openInPlace(const std::string& path, int* error);

/// Holds an exclusive lock on a folder while it lives, against the saves
/// of other processes in it (on POSIX the folder itself is locked, on
/// Windows a hidden lock file in it).
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    /// Waits for the lock. False, with errno in `error`, when it cannot be had.
    bool lock(const std::string& folder, int* error);
    ~FolderLock();

private:
    void* handle_ = nullptr;  // the Windows lock file's handle
    int fd_ = -1;             // the POSIX folder's descriptor
};

/// Makes the file `path`, which must not exist yet, open for writing (not
/// inherited by child processes). `mode` is its permission bits before the
/// umask (POSIX). -1, with errno set (EEXIST when it exists), on failure.
int createNewFile(const std::string& path, unsigned mode);

/// Writes up to `size` bytes of `data` to `fd`: the count written, or -1
/// with errno set (EINTR when a signal came first).
long long writeSome(int fd, const char* data, std::size_t size);

/// Writes all of `contents` to `fd`, again after a signal. False, with
/// errno in `error` (ENOSPC when the system wrote nothing), on failure.
bool writeAll(int fd, const std::string& contents, int* error);

/// Gives the file `fd` the permission bits `mode` (POSIX; nothing on
/// Windows). False, with errno in `error`, on failure.
bool setFileMode(int fd, unsigned mode, int* error);

/// Flushes `fd`'s data to the disk. False, with errno in `error`, on failure.
bool syncFile(int fd, int* error);

/// Closes a descriptor that createNewFile gave. False, with errno in
/// `error`, when the close reported a failure (a delayed write error).
bool closeWritten(int fd, int* error);

/// Puts the file `from` in place of `to`, in one step: whoever opens `to`
/// finds the old file or the new one. False, with errno in `error`.
bool replaceFile(const std::string& from, const std::string& to, int* error);

/// Removes the file `path`, if it can.
void removeFile(const std::string& path);

/// Flushes `folder` to the disk, so that a rename in it lasts (POSIX; a
/// folder that cannot be opened, or a file system that does not flush
/// folders, is no failure). False, with errno in `error`, on failure.
bool syncFolder(const std::string& folder, int* error);

} // namespace ostrevin_host
