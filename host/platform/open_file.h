// Opening a file to read without waiting on it: a FIFO with no writer or a
// device is found out at once, before anything is read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrevin_host {

/// What openRegularFile found.
struct OpenedFile {
    enum Kind {
        Regular,  ///< a regular file, open in `fd`
        Missing,  ///< no such file
        Folder,   ///< a folder
        Other,    ///< a FIFO, a device, a socket: no file of data
        Failed,   ///< could not be opened or examined (`error`)
    };
    Kind kind = Failed;
    int fd = -1;      ///< open for reading (blocking again) when Regular
    int error = 0;    ///< errno when Failed
    std::uint64_t size = 0;    ///< its size in bytes when Regular
    std::uint64_t device = 0;  ///< with `inode`, which file it is: the same
    std::uint64_t inode = 0;   ///  pair for every link to it
    /// "a FIFO", "a character device", ... for an Other.
    std::string what;
};

/// Opens `path` to read it, without blocking, and keeps it open only when
/// it is a regular file.
OpenedFile openRegularFile(const std::string& path);

/// Reads what is left of `fd` into `text`, stopping once it holds more than
/// `limit` bytes. False, with errno in `error`, on a read error.
bool readAll(int fd, std::uint64_t limit, std::string* text, int* error);

/// Reads up to `size` bytes of `fd` into `buffer`: the count read, 0 at its
/// end, or -1 with errno set (EINTR when a signal came first).
long long readSome(int fd, char* buffer, std::size_t size);

/// Closes a descriptor that openRegularFile gave.
void closeFile(int fd);

/// Checks, on a descriptor open for writing, that it is a regular file or a
/// device (written in place), not a FIFO or a socket; `what` says which it is.
bool writableInPlace(int fd, std::string* what);

} // namespace ostrevin_host
