/*
 * Opens a path without blocking, sorts what it finds into regular file, folder, missing or another
 * kind, and keeps only a regular file open. A FIFO with no writer opens at once under O_NONBLOCK
 * and fstat then turns it away; one that refuses the open with ENXIO is named through stat.
 */
#include "open_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrevin_host {

namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

} // namespace

OpenedFile openRegularFile(const std::string& path)
{
    OpenedFile file;
    // O_NONBLOCK: opening a FIFO with no writer returns at once.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // `error` keeps the open's errno even when ENXIO below makes the kind Other.
        file.kind = errno == ENOENT ? OpenedFile::Missing : OpenedFile::Failed;
        file.error = errno;
        if (errno == ENXIO) {  // a FIFO or socket that nobody serves
            file.kind = OpenedFile::Other;
            struct stat st;
            file.what = ::stat(path.c_str(), &st) == 0 ? kindOf(st.st_mode) : "no regular file";
        }
        return file;
    }
    struct stat st;
    // The kind is still Failed, its default.
    if (::fstat(fd, &st) != 0) {
        file.error = errno;
        ::close(fd);
        return file;
    }
    file.device = std::uint64_t(st.st_dev);
    file.inode = std::uint64_t(st.st_ino);
    if (S_ISDIR(st.st_mode)) file.kind = OpenedFile::Folder;
    else if (!S_ISREG(st.st_mode)) {
        file.kind = OpenedFile::Other;
        file.what = kindOf(st.st_mode);
    }
    if (file.kind == OpenedFile::Folder || file.kind == OpenedFile::Other) {
        ::close(fd);
        return file;
    }
    // Back to blocking, so later reads wait for data rather than failing with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.kind = OpenedFile::Regular;
    file.fd = fd;
    file.size = std::uint64_t(st.st_size);
    return file;
}

long long readSome(int fd, char* buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

void closeFile(int fd)
{
    if (fd >= 0) ::close(fd);
}

bool writableInPlace(int fd, std::string* what)
{
    struct stat st;
    // A descriptor that cannot be examined passes.
    if (::fstat(fd, &st) != 0) return true;  // the write will tell
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        *what = kindOf(st.st_mode);
        return false;
    }
    return true;
}

} // namespace ostrevin_host
