#include "held_file.h"

#include "write_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrevin_host {

bool HeldFile::create(const std::string& path, int* error)
{
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // Nobody else can hold a file made just now: the lock is had at once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        *error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    fd_ = fd;
    return true;
}

bool HeldFile::append(const std::string& text, int* error)
{
    // One write, all but always; the rest of one cut short is written
    // after it, which tells why it was cut.
    return writeAll(fd_, text, error);
}

void HeldFile::close()
{
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    fd_ = -1;
}

bool heldByLiveProcess(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    int held;
    while ((held = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool live = held != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return live;
}

} // namespace ostrevin_host
